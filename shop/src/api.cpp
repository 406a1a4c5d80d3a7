/*
 * Holds the helpers that endpoint handlers share: parsing a body, reading its members with type
 * checks, building replies and formatting text. A raw body goes through parse_object, which checks
 * nesting before it parses; handlers then read the object through Fields and answer with success
 * or failure. Fields remembers the first problem, so a handler can read several members and test
 * error once.
 */
#include "api.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

#include "sqlite_db.h"

namespace tarvo::shop {
namespace {

// Deeper documents than this are refused before parsing, so no request can
// drive the recursive parts of the JSON library into the stack limit.
constexpr int kMaxNesting = 32;

// Counts open brackets without parsing, skipping those inside strings; the escape flag keeps \"
// from ending a string early. It does not check that the text is well formed, which is left to the
// parser.
bool nesting_within_limit(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"')
      in_string = true;
    else if (c == '{' || c == '[') {
      // The 32nd open level passes and the 33rd is refused.
      if (++depth > kMaxNesting) return false;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return true;
}

// Accepts the text only if the whole of it is a number in range: "12abc", "+5", an empty string
// and a value too large for 64 bits all give nothing.
std::optional<int64_t> parse_integer(std::string_view text) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || at != end) return std::nullopt;
  return value;
}

}  // namespace

Reply success(Json payload) {
  // Built afresh because the ordered JSON type keeps insertion order, which puts ok first. A
  // payload member also named ok would overwrite the true set here.
  Json body = Json::object();
  body["ok"] = true;
  for (auto& [key, value] : payload.items()) body[key] = std::move(value);
  return {200, std::move(body)};
}

Reply failure(int status, std::string_view message) {
  return {status, Json{{"ok", false}, {"error", std::string(message)}}};
}

bool Preparation::read(const std::function<void(ShopContext&)>& look_up) {
  // Held until the error has been taken, so a failure is not mixed up with another request's
  // statements. The mutex is not recursive, so look_up must not call read again.
  std::lock_guard lock(database_lock_);
  look_up(context_);
  return !context_.db.take_error();
}

std::string ApiRequest::param(const std::string& name) const {
  const auto it = query.find(name);
  return it == query.end() ? std::string() : it->second;
}

std::optional<Json> parse_object(std::string_view text, std::string& error) {
  if (!nesting_within_limit(text)) {
    error = "request body is nested too deeply";
    return std::nullopt;
  }
  // With exceptions turned off, malformed text comes back as a discarded value, which the next
  // test catches.
  Json parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded()) {
    error = "request body is not valid JSON";
    return std::nullopt;
  }
  if (!parsed.is_object()) {
    error = "request body must be a JSON object";
    return std::nullopt;
  }
  return parsed;
}

// Gives nullptr once an error is recorded, which is what makes later reads return empty. The
// pointer leads into the body, which must outlive this object.
const Json* Fields::member(const char* key) {
  if (error_) return nullptr;
  const auto it = body_.find(key);
  if (it == body_.end() || it->is_null()) return nullptr;
  return &*it;
}

void Fields::fail(std::string message) {
  if (!error_) error_ = std::move(message);
}

std::string Fields::text(const char* key) {
  const Json* value = member(key);
  if (!value) return {};
  if (!value->is_string()) {
    fail(std::string("field '") + key + "' must be a string");
    return {};
  }
  return value->get<std::string>();
}

std::string Fields::required_text(const char* key) {
  const bool present = member(key) != nullptr;
  std::string value = text(key);
  // A value of the wrong type has already failed in text, and the error_ test keeps that message
  // from being taken for a missing field. The value is returned untrimmed.
  if (!error_ && (!present || trim(value).empty())) fail(std::string("missing required field '") + key + "'");
  return value;
}

int64_t Fields::integer(const char* key, int64_t fallback) {
  const Json* value = member(key);
  if (!value) return fallback;
  // The parser stores non-negative numbers as unsigned, so 9223372036854775808 would count as an
  // integer yet not fit in int64_t. Fractions such as 1.5 and quoted numbers are refused as well.
  const bool fits = value->is_number_integer() &&
                    !(value->is_number_unsigned() &&
                      value->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()));
  if (!fits) {
    fail(std::string("field '") + key + "' must be a whole number");
    return fallback;
  }
  return value->get<int64_t>();
}

int64_t Fields::required_integer(const char* key) {
  if (!error_ && !member(key)) fail(std::string("missing required field '") + key + "'");
  return integer(key);
}

std::optional<int64_t> query_integer(const ApiRequest& request, const std::string& name, int64_t fallback) {
  const std::string value = trim(request.param(name));
  if (value.empty()) return fallback;
  return parse_integer(value);
}

std::string trim(std::string_view text) {
  // The cast matters because isspace is undefined for negative char values, which bytes above 127
  // can be.
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

std::string rupiah_text(int64_t amount) {
  const bool negative = amount < 0;
  std::string digits = std::to_string(negative ? -amount : amount);
  // Works from the right so that earlier positions stay valid: 1250000 becomes 1250.000 and then
  // 1.250.000. Stopping at 0 keeps 100 from gaining a leading dot.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ".");
  return (negative ? "-Rp " : "Rp ") + digits;
}

}  // namespace tarvo::shop
