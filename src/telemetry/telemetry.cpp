#include "telemetry/telemetry.h"

#include <atomic>
#include <filesystem>
#include <utility>

#include "common/log_file.h"
#include "common/strings.h"
#include "config/config.h"
#include "telemetry/classify.h"
#include "telemetry/delivery.h"

namespace tarvo::telemetry {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr size_t kQueueCapacity = 256;
constexpr std::chrono::milliseconds kDeliveryLimit{2000};

// The one sender of the process, shared by every run. Never destroyed: its
// thread may still use it while the process exits.
Delivery& delivery() {
  static Delivery* sender = new Delivery(kQueueCapacity, kDeliveryLimit);
  return *sender;
}

int64_t millisSince(SteadyClock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
}

// The nanoseconds since the epoch, one more than the last id handed out
// when two runs start within the same nanosecond: runs side by side in
// one process still get ids of their own.
std::string newRunId() {
  static std::atomic<int64_t> last{0};
  auto since = std::chrono::system_clock::now().time_since_epoch();
  int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  int64_t previous = last.load();
  int64_t id = now;
  do {
    id = std::max(now, previous + 1);
  } while (!last.compare_exchange_weak(previous, id));
  return std::to_string(id);
}

std::string chosenLocalPath(std::string_view path) {
  std::string chosen = strings::trimSpace(path);
  return chosen.empty() ? DefaultLocalPath() : chosen;
}

}  // namespace

std::string DefaultLocalPath() {
  return (std::filesystem::path(config::ConfigDir()) / "logs" / "telemetry.log").string();
}

Recorder::Recorder(Settings settings)
    : enabled_(settings.enabled),
      endpoint_url_(strings::trimSpace(settings.collector_url)),
      token_(strings::trimSpace(settings.token)),
      app_version_(strings::trimSpace(settings.version)),
      local_path_(settings.enabled ? chosenLocalPath(settings.local_path) : std::string()),
      subject_hash_(settings.enabled ? hashSubject(settings.subject) : std::string()) {}

std::optional<Recorder::Pending> Recorder::build(std::string_view name, std::string run_id, EventData data) const {
  if (!enabled_) return std::nullopt;
  Pending pending{.when = std::chrono::system_clock::now()};
  pending.event.SubjectHash = subject_hash_;
  pending.event.AppVersion = app_version_;
  pending.event.EventName = name;
  pending.event.RunID = std::move(run_id);
  pending.event.Data = std::move(data);
  return pending;
}

// Writes the event to the local file and hands it to delivery.
void Recorder::deliver(Pending pending) const {
  Event& event = pending.event;
  event.Timestamp = logfile::formatTimestamp(pending.when);
  std::string line = json::toJson(event, json::Layout::Compact);
  if (!line.empty()) logfile::appendLine(local_path_, line, config::MakeConfigDirFor);
  delivery().offer(std::move(event), {enabled_, endpoint_url_, token_});
}

// The held events go out first, so the file keeps the order of events.
void Recorder::emit(std::string_view name, std::string run_id, EventData data) {
  writeHeldEvents();
  if (std::optional<Pending> pending = build(name, std::move(run_id), std::move(data))) deliver(std::move(*pending));
}

void Recorder::startCommand(std::string_view command, const std::vector<std::string>& args, std::string_view channel) {
  if (!enabled_) return;
  std::string run_id = newRunId();
  {
    std::lock_guard lock(mu_);
    run_id_ = run_id;
    command_ = command;
    channel_ = channel;
    started_ = SteadyClock::now();
    had_error_ = false;
  }
  // Written once the command first waits (its first request out, a prompt)
  // or ends: a command that goes straight to the shop would otherwise spend
  // its own time on a line that fits in the shop's.
  EventData data{{"command", command}, {"arg_count", static_cast<int64_t>(args.size())}, {"interactive", isTTY()}};
  std::optional<Pending> start = build(kCommandStart, run_id, std::move(data));
  if (!start) return;
  std::lock_guard lock(held_mu_);
  held_.push_back(std::move(*start));
}

void Recorder::endCommand() {
  if (!enabled_) return;
  std::string run_id, command;
  std::optional<SteadyClock::time_point> start;
  bool failed = false;
  {
    std::lock_guard lock(mu_);
    run_id = std::exchange(run_id_, {});
    command = std::exchange(command_, {});
    channel_.clear();
    start = std::exchange(started_, std::nullopt);
    failed = std::exchange(had_error_, false);
  }
  if (run_id.empty() || command.empty() || !start) return;
  emit(failed ? kCommandError : kCommandSuccess, run_id, {{"command", command}, {"duration_ms", millisSince(*start)}});
  // A command that sent no request never loaded libcurl: what the process
  // has left of its time is all its events get.
  delivery().start();
}

void Recorder::markCommandError(const Error& error) {
  if (!enabled_) return;
  std::string run_id, command;
  {
    std::lock_guard lock(mu_);
    had_error_ = true;
    run_id = run_id_;
    command = command_;
  }
  emit(kError, std::move(run_id), {{"command", command}, {"error_class", classifyError(error)}});
}

void Recorder::trackApiRequest(const RequestPass& pass) {
  if (!enabled_) return;
  std::string run_id, command, channel;
  {
    std::lock_guard lock(mu_);
    run_id = run_id_;
    command = command_;
    channel = channel_;
  }
  std::string route = normalizeRoute(pass.endpoint);
  std::string method = strings::toUpper(strings::trimSpace(pass.method));
  std::string_view action = inferCommerceAction(method, route);
  EventData data{{"command", command},
                 {"channel", channel.empty() ? inferChannel(command) : std::string_view(channel)},
                 {"method", method},
                 {"route", route},
                 {"status_code", pass.status_code},
                 {"duration_ms", millisSince(pass.started)}};
  if (!action.empty()) data["action"] = action;
  if (pass.error) data["error_class"] = classifyError(pass.error);
  emit(kAPIRequest, std::move(run_id), std::move(data));
}

void Recorder::writeHeldEvents() {
  std::lock_guard lock(held_mu_);
  for (Pending& pending : std::exchange(held_, {})) deliver(std::move(pending));
}

void Recorder::requestIsOut() {
  if (!enabled_) return;
  writeHeldEvents();
  delivery().start();
}

void StopDelivery() { delivery().stop(); }

}  // namespace tarvo::telemetry
