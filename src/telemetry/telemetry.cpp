#include "telemetry/telemetry.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>

#include "api/http.h"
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
  std::optional<SteadyClock::time_point> commandStart;
  bool commandHadErr = false;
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
  std::string runID;
  std::string command;
};

OpenRun openRun() {
  State& s = global();
  std::lock_guard lock(s.mu);
  return {s.currentRunID, s.currentCmd};
}

int64_t millisSince(SteadyClock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
}

std::string nanosSinceEpoch() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

// Writes the event to the local file and hands it to delivery.
void emit(std::string_view name, std::string runID, EventData data) {
  State& s = global();
  Event event;
  std::string path;
  {
    std::lock_guard lock(s.mu);
    if (!s.enabled) return;
    event.SubjectHash = s.subjectHash;
    event.AppVersion = s.appVersion;
    path = s.localLogPath;
  }
  event.EventName = name;
  event.Timestamp = logfile::formatTimestamp(std::chrono::system_clock::now());
  event.RunID = std::move(runID);
  event.Data = std::move(data);
  std::string line = json::toJson(event, json::Layout::Compact);
  if (!line.empty()) {
    logfile::appendLine(path, line, config::MakeConfigDirFor);
  }
  s.delivery.offer(std::move(event));
}

void startDelivery() { global().delivery.start(); }

}  // namespace

std::string DefaultLocalPath() {
  return (std::filesystem::path(config::ConfigDir()) / "logs" / "telemetry.log").string();
}

void Configure(bool enabled, std::string_view collector_url, std::string_view token, std::string_view version,
               std::string_view local_path, std::string_view subject) {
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
  // The sender starts while the command's first request waits for its
  // answer, and posts alongside it.
  if (enabled) api::whenARequestIsOut(startDelivery);
}

void StartCommand(std::string_view command, const std::vector<std::string>& args) {
  if (!isEnabled()) return;
  std::string runID = nanosSinceEpoch();
  State& s = global();
  {
    std::lock_guard lock(s.mu);
    s.currentRunID = runID;
    s.currentCmd = command;
    s.commandStart = SteadyClock::now();
    s.commandHadErr = false;
  }
  emit(kCommandStart, runID,
       {{"command", command}, {"arg_count", static_cast<int64_t>(args.size())}, {"interactive", isTTY()}});
}

void EndCommand() {
  if (!isEnabled()) return;
  State& s = global();
  OpenRun run;
  std::optional<SteadyClock::time_point> start;
  bool failed = false;
  {
    std::lock_guard lock(s.mu);
    run = {std::exchange(s.currentRunID, {}), std::exchange(s.currentCmd, {})};
    start = std::exchange(s.commandStart, std::nullopt);
    failed = std::exchange(s.commandHadErr, false);
  }
  if (run.runID.empty() || run.command.empty() || !start) return;
  emit(failed ? kCommandError : kCommandSuccess, run.runID,
       {{"command", run.command}, {"duration_ms", millisSince(*start)}});
  // A command that sent no request never loaded libcurl: what the process
  // has left of its time is all its events get.
  startDelivery();
}

void MarkCommandError(const Error& error) {
  if (!isEnabled()) return;
  State& s = global();
  OpenRun run;
  {
    std::lock_guard lock(s.mu);
    s.commandHadErr = true;
    run = {s.currentRunID, s.currentCmd};
  }
  emit(kError, run.runID, {{"command", run.command}, {"error_class", classifyError(error)}});
}

void TrackAPIRequest(const RequestPass& pass) {
  if (!isEnabled()) return;
  OpenRun run = openRun();
  std::string route = normalizeRoute(pass.endpoint);
  std::string method = strings::toUpper(strings::trimSpace(pass.method));
  std::string_view action = inferCommerceAction(method, route);
  EventData data{{"command", run.command},
                 {"channel", inferChannel(run.command)},
                 {"method", method},
                 {"route", route},
                 {"status_code", pass.status_code},
                 {"duration_ms", millisSince(pass.started)}};
  if (!action.empty()) data["action"] = action;
  if (pass.error) data["error_class"] = classifyError(pass.error);
  emit(kAPIRequest, std::move(run.runID), std::move(data));
}

void StopDelivery() { global().delivery.stop(); }

}  // namespace tarvo::telemetry
