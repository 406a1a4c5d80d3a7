// Errors are values: lower layers and command actions return them; the
// runner prints them once and picks the exit status.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tarvo {

// A simulated state-changing request; carried by an Error so that the
// command layer can recognise it without string matching.
struct DryRunDetails;

// What went wrong, for the program's own decisions: the runner picks the
// report and the exit status from it, the full-screen UI its banner. The
// text stays what the user reads; nothing decides on it.
enum class ErrorKind {
  Local,           // a file, the terminal or the machine
  Transport,       // the request could not be sent or its answer not read
  Timeout,         // the time limit of a request ran out
  Unauthorized,    // the shop refused the sign-in, or there is none to send
  Shop,            // the shop answered with ok false
  Throttled,       // the shop holds requests back for a while (HTTP 429), as after failed sign-ins
  BadResponse,     // the answer is no valid envelope or does not fit its record
  SimulatedWrite,  // --dry-run: the write was simulated, nothing was sent
  Configuration,   // the configuration file could not be read or used
  BadInput,        // a value the user gave was refused before anything was sent
  Usage,           // the command cannot run as given: reported with its usage
  Interrupted,     // the user interrupted the run (Ctrl-C) while it waited
  Cancelled,       // the user answered no to the question before a write: nothing was sent
  Declined,        // the person behind an agent's client said no to a write: nothing was sent
};

class Error {
 public:
  explicit Error(std::string text, ErrorKind kind = ErrorKind::Local) : text_(std::move(text)), kind_(kind) {}
  Error(std::string text, std::shared_ptr<const DryRunDetails> dry_run)
      : text_(std::move(text)), kind_(ErrorKind::SimulatedWrite), dry_run_(std::move(dry_run)) {}

  const std::string& text() const { return text_; }
  ErrorKind kind() const { return kind_; }
  const std::shared_ptr<const DryRunDetails>& dryRun() const { return dry_run_; }
  // What the user may do next, shown after the error (where to register,
  // how to get the usage); empty when there is nothing to add.
  const std::string& hint() const { return hint_; }

  // What a person at the terminal may do next (which question went
  // unanswered, say), shown after the error only there: scripts and pipes
  // keep the output they always had. Empty: the runner says what the
  // error's kind suggests, if anything.
  const std::string& nextStep() const { return next_step_; }

  // Whether the text is already what standard error shows, as it is: words
  // a --jq program chose (halt_error), or none at all when it is empty (a
  // reader that left); not an "Error: " line.
  bool isVerbatim() const { return verbatim_; }

  // The same error, shown verbatim.
  Error verbatim() const {
    Error shown = *this;
    shown.verbatim_ = true;
    return shown;
  }

  // The same error with `hint` to show after it.
  Error withHint(std::string hint) const {
    Error hinted = *this;
    hinted.hint_ = std::move(hint);
    return hinted;
  }

  // The same error with `step` for a person at the terminal.
  Error withNextStep(std::string step) const {
    Error stepped = *this;
    stepped.next_step_ = std::move(step);
    return stepped;
  }

  // The same error seen as another kind, where a lower layer's error means
  // something else to its caller (a parse error in the configuration file).
  Error as(ErrorKind kind) const { return Error(text_, kind).withHint(hint_).withNextStep(next_step_); }

  // The error told in the caller's words: its text after `prefix`, its kind
  // kept. A simulation is returned as it is: what was simulated is what the
  // dry-run report shows, not how the caller would have failed.
  Error wrapped(const std::string& prefix) const {
    if (kind_ == ErrorKind::SimulatedWrite) return *this;
    return Error(prefix + text_, kind_).withHint(hint_).withNextStep(next_step_);
  }

 private:
  std::string text_;
  ErrorKind kind_;
  std::shared_ptr<const DryRunDetails> dry_run_;
  std::string hint_;
  std::string next_step_;

  bool verbatim_ = false;
};

// The result of an operation that yields nothing but may fail.
using Status = std::optional<Error>;

inline Status ok() { return std::nullopt; }

// A value or the error that kept it from being made.
template <class T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}  // NOLINT: implicit on purpose, like a return value
  Result(Error error) : state_(std::move(error)) {}

  explicit operator bool() const { return std::holds_alternative<T>(state_); }
  T& operator*() { return std::get<T>(state_); }
  const T& operator*() const { return std::get<T>(state_); }
  T* operator->() { return &std::get<T>(state_); }
  const T* operator->() const { return &std::get<T>(state_); }
  const Error& error() const { return std::get<Error>(state_); }
  // The error as a Status: none when there is a value.
  Status status() const { return *this ? ok() : Status(error()); }

 private:
  std::variant<T, Error> state_;
};

}  // namespace tarvo
