// Errors are values: lower layers return them, commands print them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace tarvo {

// A simulated state-changing request; carried by an Error so that the
// command layer can recognise it without string matching.
struct DryRunDetails;

class Error {
 public:
  explicit Error(std::string text) : text_(std::move(text)) {}
  Error(std::string text, std::shared_ptr<const DryRunDetails> dry_run)
      : text_(std::move(text)), dry_run_(std::move(dry_run)) {}

  const std::string& text() const { return text_; }
  const std::shared_ptr<const DryRunDetails>& dryRun() const { return dry_run_; }

  // A new error whose text starts with `prefix`; deliberately drops any
  // dry-run identity, because a wrapped simulation is not a simulation.
  Error wrapped(const std::string& prefix) const { return Error(prefix + text_); }

 private:
  std::string text_;
  std::shared_ptr<const DryRunDetails> dry_run_;
};

// The result of an operation that yields nothing but may fail.
using Status = std::optional<Error>;

inline Status ok() { return std::nullopt; }

}  // namespace tarvo
