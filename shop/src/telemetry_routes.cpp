#include "api.h"
#include "sqlite_db.h"

namespace tarvo::shop {
namespace {

constexpr size_t kMaxEventsPerPost = 100;

// Keeps every event as it arrived; the collector's answer is not read by
// the program, so it only says how many were stored.
Reply collect(ShopContext& context, const ApiRequest& request) {
  const auto events = request.body.find("events");
  if (events == request.body.end() || !events->is_array()) {
    return failure(400, "body must hold an 'events' array");
  }
  if (events->size() > kMaxEventsPerPost) return failure(400, "at most 100 events per request");
  for (const Json& event : *events) {
    if (!event.is_object()) return failure(400, "every event must be a JSON object");
  }
  for (const Json& event : *events) {
    const auto name = event.find("event_name");
    const std::string event_name = name != event.end() && name->is_string() ? name->get<std::string>() : "";
    context.db.run("INSERT INTO telemetry_events(received_at, event_name, body) VALUES (?1, ?2, ?3)", context.now(),
                   event_name, event.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  return success({{"stored", events->size()}});
}

constexpr Route kRoutes[] = {
    {"POST", "telemetry.php", Access::anyone, collect},
};

}  // namespace

std::span<const Route> telemetry_routes() { return kRoutes; }

// Every stored event, oldest first, for the test-only admin endpoint.
Json stored_telemetry(Database& db) {
  Statement rows = db.query("SELECT body FROM telemetry_events ORDER BY id");
  Json events = Json::array();
  while (rows.next()) {
    Json event = Json::parse(rows.text(0), nullptr, false);
    if (!event.is_discarded()) events.push_back(std::move(event));
  }
  return events;
}

}  // namespace tarvo::shop
