// Usage telemetry: command runs, failures and API requests as events, each
// appended to a local JSON-lines file and posted to a collector in the
// background. Nothing here ever reports a failure or slows a command down;
// while telemetry is off no event is built, written or sent.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/request_pass.h"
#include "telemetry/event.h"

namespace tarvo::telemetry {

// What one run records under: whether, where its events are posted and
// written, and who runs it.
struct Settings {
  bool enabled = false;
  std::string collector_url;
  std::string token;  // sent to the collector as credentials when not empty
  std::string version;
  std::string local_path;  // blank: DefaultLocalPath()
  std::string subject;     // hashed to identify the user
};

// $HOME/.tarvo/logs/telemetry.log (relative to the working directory when
// HOME is empty).
std::string DefaultLocalPath();

// The events of one run. Each run has its own, so runs side by side in one
// process (the calls of tarvo mcp) never mix their events; delivery to the
// collector is one background sender per process, shared by all of them.
// Safe to use from several threads (the full-screen UI's loaders).
class Recorder {
 public:
  // Records nothing.
  Recorder() = default;
  explicit Recorder(Settings settings);
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  bool enabled() const { return enabled_; }

  // Opens the run and emits "command_start", timed now but written (and
  // queued for delivery) when the command first waits: when its first
  // request is out, before a prompt (writeHeldEvents), or before any later
  // event. `channel` is what the run's requests are recorded under ("mcp");
  // empty, the command path tells ("tui" or "cli").
  void startCommand(std::string_view command, const std::vector<std::string>& args, std::string_view channel = {});

  // Writes the events held back so far. Before the program waits on a
  // person, and before the run ends, so that none is lost.
  void writeHeldEvents();

  // Closes the run with "command_success", or "command_error" after
  // markCommandError; nothing when no run is open.
  void endCommand();

  // Marks the run as failed and emits "error" with the error's class.
  void markCommandError(const Error& error);

  // Emits "api_request" for one pass of an API request.
  void trackApiRequest(const RequestPass& pass);

  // A request of the command is out and its answer awaited: the events held
  // back so far are written and the sender starts in that time, instead of
  // adding to the command's own.
  void requestIsOut();

 private:
  // An event built but not yet written: its time is kept as taken, and
  // formatted when it is written.
  struct Pending {
    Event event;
    std::chrono::system_clock::time_point when;
  };
  std::optional<Pending> build(std::string_view name, std::string run_id, EventData data) const;
  void emit(std::string_view name, std::string run_id, EventData data);
  void deliver(Pending pending) const;

  const bool enabled_ = false;
  const std::string endpoint_url_;
  const std::string token_;
  const std::string app_version_;
  const std::string local_path_;
  const std::string subject_hash_;

  std::mutex mu_;  // guards the open run
  std::string run_id_;
  std::string command_;
  std::string channel_;
  std::optional<std::chrono::steady_clock::time_point> started_;
  bool had_error_ = false;
  // Held back until the command first waits; see startCommand. Its mutex
  // is also held while they are written, so that none overtakes them.
  std::mutex held_mu_;
  std::vector<Pending> held_;
};

// Ends a collector request in flight and stops delivery for good; queued
// events are dropped. For an orderly return from main while telemetry is
// on; a process that ends with _Exit does not need it.
void StopDelivery();

}  // namespace tarvo::telemetry
