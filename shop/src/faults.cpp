/*
 * Keeps the fault settings behind one mutex, deals them out request by request and rewrites
 * finished responses. configure changes the settings, describe reports them, and take turns them
 * into the action for one request, using up at most one counted fault per call. pause and stop
 * share that mutex and a condition variable, so a stop ends waits early. spoil keeps no state and
 * edits the response it is given in place.
 */
#include "faults.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace tarvo::shop {
namespace {

constexpr int kMaxLatencyMs = 60000;
constexpr int kMaxHangMs = 600000;
constexpr int kMaxCount = 100000;

struct MalformedName {
  std::string_view name;
  Malformed fault;
};

constexpr std::array<MalformedName, 5> kMalformedNames = {{
    {"none", Malformed::none},
    {"plain_text", Malformed::plain_text},
    {"truncated_json", Malformed::truncated_json},
    {"wrong_types", Malformed::wrong_types},
    {"html_502", Malformed::html_502},
}};

std::string_view name_of(Malformed fault) {
  for (const auto& entry : kMalformedNames) {
    if (entry.fault == fault) return entry.name;
  }
  return "none";
}

// Reads an optional whole number within [0, max] into `out`.
std::optional<std::string> bounded(Fields& fields, const Json& settings, const char* key, int max,
                                   std::optional<int>& out) {
  // An absent key leaves `out` empty, which configure reads as "keep the current value".
  if (!settings.contains(key)) return std::nullopt;
  const int64_t value = fields.integer(key, -1);
  if (fields.error()) return fields.error();
  if (value < 0 || value > max) return std::string(key) + " must be between 0 and " + std::to_string(max);
  out = static_cast<int>(value);
  return std::nullopt;
}

// Every scalar but the envelope's `ok` changes its type, so a client that
// checks types has something to refuse.
Json retyped(const Json& value) {
  if (value.is_object() || value.is_array()) {
    Json copy = value;
    // Iterating a JSON object yields its values, so the keys survive and only what they hold is
    // changed, at any depth.
    for (auto& member : copy) member = retyped(member);
    return copy;
  }
  // 12 becomes "12", "abc" becomes its byte length 3, and true becomes "true"; null falls through
  // unchanged.
  if (value.is_number()) return value.dump();
  if (value.is_string()) return static_cast<int64_t>(value.get_ref<const std::string&>().size());
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  return value;
}

}  // namespace

std::optional<std::string> FaultInjector::configure(const Json& settings) {
  Fields fields(settings);
  std::optional<int> latency, hang, hang_ms, unauthorized, malformed_count;
  // Each tuple ties a key to its limit and to the local it fills. Values land in locals first, so
  // a refusal further down leaves the live settings untouched.
  for (auto [key, max, out] :
       {std::tuple{"latency_ms", kMaxLatencyMs, &latency}, std::tuple{"hang_requests", kMaxCount, &hang},
        std::tuple{"hang_ms", kMaxHangMs, &hang_ms}, std::tuple{"unauthorized_requests", kMaxCount, &unauthorized},
        std::tuple{"malformed_requests", kMaxCount, &malformed_count}}) {
    if (auto problem = bounded(fields, settings, key, max, *out)) return problem;
  }
  const std::string malformed_name = fields.text("malformed");
  const std::string endpoint = fields.text("endpoint");
  // Only a JSON true counts; 1 or "true" does not reset.
  const bool reset = settings.contains("reset") && settings["reset"] == true;
  if (fields.error()) return fields.error();
  const auto named = std::find_if(kMalformedNames.begin(), kMalformedNames.end(),
                                  [&](const MalformedName& m) { return m.name == malformed_name; });
  if (!malformed_name.empty() && named == kMalformedNames.end()) {
    return "malformed must be one of: none, plain_text, truncated_json, wrong_types, html_502";
  }

  std::lock_guard lock(mutex_);
  // The reset runs before the other fields apply, so {"reset": true, "latency_ms": 200} ends with
  // the defaults plus 200 ms of latency.
  if (reset) {
    latency_ms_ = hang_requests_ = unauthorized_requests_ = malformed_requests_ = 0;
    hang_ms_ = 40000;
    malformed_ = Malformed::none;
    endpoint_.clear();
  }
  latency_ms_ = latency.value_or(latency_ms_);
  hang_requests_ = hang.value_or(hang_requests_);
  // 0 passes the range check but is stored as 1.
  hang_ms_ = std::max(1, hang_ms.value_or(hang_ms_));
  unauthorized_requests_ = unauthorized.value_or(unauthorized_requests_);
  // Naming a fault without a count arms it for one request, and naming none sets the count to 0. A
  // count alone re-arms the kind set earlier.
  if (!malformed_name.empty()) {
    malformed_ = named->fault;
    malformed_requests_ = malformed_count.value_or(malformed_ == Malformed::none ? 0 : 1);
  } else if (malformed_count) {
    malformed_requests_ = *malformed_count;
  }
  // Tests for the key, not for text, so an explicit empty string brings back the default
  // targeting.
  if (settings.contains("endpoint")) endpoint_ = endpoint;
  return std::nullopt;
}

// Reports none once the count is used up, although malformed_ still remembers the last kind.
Json FaultInjector::describe() const {
  std::lock_guard lock(mutex_);
  return {{"latency_ms", latency_ms_},
          {"hang_requests", hang_requests_},
          {"hang_ms", hang_ms_},
          {"unauthorized_requests", unauthorized_requests_},
          {"malformed", name_of(malformed_requests_ > 0 ? malformed_ : Malformed::none)},
          {"malformed_requests", malformed_requests_},
          {"endpoint", endpoint_}};
}

FaultAction FaultInjector::take(std::string_view endpoint) {
  std::lock_guard lock(mutex_);
  const bool targeted = endpoint_.empty() ? endpoint != "telemetry.php" : endpoint == endpoint_;
  if (!targeted) return {};
  FaultAction action;
  action.latency_ms = latency_ms_;
  // One counted fault per request, in this order: with one hang and two 401s armed, the first
  // request hangs and the next two are unauthorized. Latency is not counted and comes on top.
  if (hang_requests_ > 0) {
    --hang_requests_;
    action.hang = true;
  } else if (unauthorized_requests_ > 0) {
    --unauthorized_requests_;
    action.unauthorized = true;
  } else if (malformed_requests_ > 0 && malformed_ != Malformed::none) {
    --malformed_requests_;
    action.malformed = malformed_;
  }
  return action;
}

bool FaultInjector::pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  // wait_for gives back the predicate's value, hence the negation. The predicate also covers
  // spurious wakeups and a stop that came before the wait, and the mutex is free while waiting.
  return !wake_.wait_for(lock, duration, [this] { return stopping_; });
}

std::chrono::milliseconds FaultInjector::hang_duration() const {
  std::lock_guard lock(mutex_);
  return std::chrono::milliseconds(hang_ms_);
}

void FaultInjector::stop() {
  {
    // Setting the flag under the mutex keeps a waiter from missing the notification between its
    // test and its sleep.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
}

void spoil(Malformed fault, RawResponse& response) {
  switch (fault) {
    case Malformed::none: return;
    case Malformed::plain_text:
      response = {200, "Service temporarily unavailable, please try again later.\n", "text/plain"};
      return;
    // A 101-byte body keeps its first 50 bytes; status and content type stay as they were.
    case Malformed::truncated_json: response.body.resize(response.body.size() / 2); return;
    case Malformed::wrong_types: {
      Json parsed = Json::parse(response.body, nullptr, false);
      // A body that is not JSON is left as it is.
      if (parsed.is_discarded()) return;
      Json spoiled = retyped(parsed);
      // retyped changed `ok` as well, so the original value is put back.
      if (parsed.contains("ok")) spoiled["ok"] = parsed["ok"];
      response.body = spoiled.dump(-1, ' ', false, Json::error_handler_t::replace);
      return;
    }
    case Malformed::html_502:
      response = {502,
                  "<html>\n<head><title>502 Bad Gateway</title></head>\n<body>\n"
                  "<center><h1>502 Bad Gateway</h1></center>\n</body>\n</html>\n",
                  "text/html"};
      return;
  }
}

}  // namespace tarvo::shop
