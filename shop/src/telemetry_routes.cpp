#include "telemetry_log.h"

namespace tarvo::shop {
namespace {

constexpr size_t kMaxEventsPerPost = 100;

// Keeps the events as they arrived, within the store's bounds; the
// collector's answer is not read by the program, so it only says how many
// were stored. An event over the size cap refuses the whole post.
Reply collect(ShopContext& context, const ApiRequest& request) {
  const auto events = request.body.find("events");
  if (events == request.body.end() || !events->is_array()) {
    return failure(400, "body must hold an 'events' array");
  }
  if (events->size() > kMaxEventsPerPost) return failure(400, "at most 100 events per request");
  std::vector<std::string> texts;
  for (const Json& event : *events) {
    if (!event.is_object()) return failure(400, "every event must be a JSON object");
    texts.push_back(event.dump(-1, ' ', false, Json::error_handler_t::replace));
    if (texts.back().size() > TelemetryLog::kMaxEventBytes) {
      return failure(413, "event " + std::to_string(texts.size()) + " is over 4096 bytes");
    }
  }
  context.telemetry.add(std::move(texts));
  return success({{"stored", events->size()}});
}

constexpr Route kRoutes[] = {
    {"POST", "telemetry.php", Access::anyone, collect, Lock::none},
};

}  // namespace

std::span<const Route> telemetry_routes() { return kRoutes; }

void TelemetryLog::add(std::vector<std::string> events) {
  std::lock_guard lock(mutex_);
  for (std::string& event : events) events_.push_back(std::move(event));
  while (events_.size() > kKeptEvents) events_.pop_front();
}

Json TelemetryLog::events() const {
  std::lock_guard lock(mutex_);
  Json events = Json::array();
  for (const std::string& event : events_) events.push_back(Json::parse(event, nullptr, false));
  return events;
}

}  // namespace tarvo::shop
