#include "telemetry/telemetry.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>

#include "common/log_file.h"
#include "common/strings.h"
#include "config/config.h"
#include "telemetry/classify.h"
#include "telemetry/delivery.h"
#include "telemetry/event.h"

namespace tarvo::telemetry {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr size_t kQueueCapacity = 256;
constexpr std::chrono::milliseconds kDeliveryLimit{2000};

DeliveryTarget currentTarget();

// An event built but not yet written: its time is kept as taken, and
// formatted when it is written.
struct Pending {
  Event event;
  std::chrono::system_clock::time_point when;
  std::string path;
};

struct State {
  bool enabled = false;
  std::string endpointURL;
  std::string token;
  std::string appVersion;
  std::string localLogPath;
  std::string subjectHash;
  Delivery delivery{kQueueCapacity, kDeliveryLimit, currentTarget};
  std::mutex mu;  // guards every other field; Delivery guards itself
  std::string currentRunID;
  std::string currentCmd;
  std::string current_channel;
  std::optional<SteadyClock::time_point> commandStart;
  bool commandHadErr = false;
  // Held back until the command first waits; see StartCommand.
  std::mutex heldMu;  // also held while they are written, so none overtakes them
  std::vector<Pending> held;
};

// Never destroyed: the delivery thread may still use it while the process
// exits.
State& global() {
  static State* state = new State;
  return *state;
}

DeliveryTarget currentTarget() {
  State& s = global();
  std::lock_guard lock(s.mu);
  return {s.enabled, s.endpointURL, s.token};
}

bool isEnabled() {
  State& s = global();
  std::lock_guard lock(s.mu);
  return s.enabled;
}

struct OpenRun {
  std::string run_id;
  std::string command;
  std::string channel;
};

OpenRun openRun() {
  State& s = global();
  std::lock_guard lock(s.mu);
  return {s.currentRunID, s.currentCmd, s.current_channel};
}

int64_t millisSince(SteadyClock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
}

std::string nanosSinceEpoch() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

std::optional<Pending> build(std::string_view name, std::string run_id, EventData data) {
  State& s = global();
  Pending pending{.when = std::chrono::system_clock::now()};
  {
    std::lock_guard lock(s.mu);
    if (!s.enabled) return std::nullopt;
    pending.event.SubjectHash = s.subjectHash;
    pending.event.AppVersion = s.appVersion;
    pending.path = s.localLogPath;
  }
  pending.event.EventName = name;
  pending.event.RunID = std::move(run_id);
  pending.event.Data = std::move(data);
  return pending;
}

// Writes the event to the local file and hands it to delivery.
void deliver(Pending pending) {
  Event& event = pending.event;
  event.Timestamp = logfile::formatTimestamp(pending.when);
  std::string line = json::toJson(event, json::Layout::Compact);
  if (!line.empty()) {
    logfile::appendLine(pending.path, line, config::MakeConfigDirFor);
  }
  global().delivery.offer(std::move(event));
}

// The held events go out first, so the file keeps the order of events.
void emit(std::string_view name, std::string run_id, EventData data) {
  WriteHeldEvents();
  if (std::optional<Pending> pending = build(name, std::move(run_id), std::move(data))) deliver(std::move(*pending));
}

}  // namespace

std::string DefaultLocalPath() {
  return (std::filesystem::path(config::ConfigDir()) / "logs" / "telemetry.log").string();
}

void Configure(bool enabled, std::string_view collector_url, std::string_view token, std::string_view version,
               std::string_view local_path, std::string_view subject) {
  // Events built under the old settings are written under them.
  WriteHeldEvents();
  std::string path = strings::trimSpace(local_path);
  if (path.empty()) path = DefaultLocalPath();
  State& s = global();
  {
    std::lock_guard lock(s.mu);
    s.enabled = enabled;
    s.endpointURL = strings::trimSpace(collector_url);
    s.token = strings::trimSpace(token);
    s.appVersion = strings::trimSpace(version);
    s.localLogPath = std::move(path);
    s.subjectHash = hashSubject(subject);
  }
}

void StartCommand(std::string_view command, const std::vector<std::string>& args, std::string_view channel) {
  if (!isEnabled()) return;
  std::string run_id = nanosSinceEpoch();
  State& s = global();
  {
    std::lock_guard lock(s.mu);
    s.currentRunID = run_id;
    s.currentCmd = command;
    s.current_channel = channel;
    s.commandStart = SteadyClock::now();
    s.commandHadErr = false;
  }
  // Written once the command first waits (its first request out, a prompt)
  // or ends: a command that goes straight to the shop would otherwise spend
  // its own time on a line that fits in the shop's.
  EventData data{{"command", command}, {"arg_count", static_cast<int64_t>(args.size())}, {"interactive", isTTY()}};
  std::optional<Pending> start = build(kCommandStart, run_id, std::move(data));
  if (!start) return;
  std::lock_guard lock(s.heldMu);
  s.held.push_back(std::move(*start));
}

void EndCommand() {
  if (!isEnabled()) return;
  State& s = global();
  OpenRun run;
  std::optional<SteadyClock::time_point> start;
  bool failed = false;
  {
    std::lock_guard lock(s.mu);
    run = {std::exchange(s.currentRunID, {}), std::exchange(s.currentCmd, {}), std::exchange(s.current_channel, {})};
    start = std::exchange(s.commandStart, std::nullopt);
    failed = std::exchange(s.commandHadErr, false);
  }
  if (run.run_id.empty() || run.command.empty() || !start) return;
  emit(failed ? kCommandError : kCommandSuccess, run.run_id,
       {{"command", run.command}, {"duration_ms", millisSince(*start)}});
  // A command that sent no request never loaded libcurl: what the process
  // has left of its time is all its events get.
  global().delivery.start();
}

void MarkCommandError(const Error& error) {
  if (!isEnabled()) return;
  State& s = global();
  OpenRun run;
  {
    std::lock_guard lock(s.mu);
    s.commandHadErr = true;
    run = {s.currentRunID, s.currentCmd, s.current_channel};
  }
  emit(kError, run.run_id, {{"command", run.command}, {"error_class", classifyError(error)}});
}

void TrackAPIRequest(const RequestPass& pass) {
  if (!isEnabled()) return;
  OpenRun run = openRun();
  std::string route = normalizeRoute(pass.endpoint);
  std::string method = strings::toUpper(strings::trimSpace(pass.method));
  std::string_view action = inferCommerceAction(method, route);
  std::string_view channel = run.channel.empty() ? inferChannel(run.command) : run.channel;
  EventData data{{"command", run.command},
                 {"channel", channel},
                 {"method", method},
                 {"route", route},
                 {"status_code", pass.status_code},
                 {"duration_ms", millisSince(pass.started)}};
  if (!action.empty()) data["action"] = action;
  if (pass.error) data["error_class"] = classifyError(pass.error);
  emit(kAPIRequest, std::move(run.run_id), std::move(data));
}

void WriteHeldEvents() {
  State& s = global();
  std::lock_guard lock(s.heldMu);
  for (Pending& pending : std::exchange(s.held, {})) deliver(std::move(pending));
}

void RequestIsOut() {
  if (!isEnabled()) return;
  WriteHeldEvents();
  global().delivery.start();
}

void StopDelivery() { global().delivery.stop(); }

}  // namespace tarvo::telemetry
