#include "json/parse.h"

#include "json/record.h"

namespace tarvo::json {

namespace {
// Deep enough for any real document; shallow enough that nothing walking
// the result recursively can exhaust the stack.
constexpr int kMaxDepth = 256;

struct TooDeep {};

std::string withoutExceptionTag(std::string message) {
  // "[json.exception.parse_error.101] parse error at ..." -> "parse error at ..."
  if (!message.empty() && message.front() == '[') {
    auto close = message.find("] ");
    if (close != std::string::npos) message.erase(0, close + 2);
  }
  return message;
}
}  // namespace

Status parse(std::string_view text, nlohmann::json& out) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
    return Error("unexpected end of JSON input");
  auto guard = [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
    if (depth > kMaxDepth) throw TooDeep{};
    return true;
  };
  try {
    out = nlohmann::json::parse(text.begin(), text.end(), guard);
    return ok();
  } catch (const TooDeep&) {
    return Error("exceeded max depth");
  } catch (const nlohmann::json::exception& e) {
    return Error(withoutExceptionTag(e.what()));
  }
}

namespace detail {

std::string kindOf(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::object: return "object";
    case nlohmann::json::value_t::array: return "list";
    case nlohmann::json::value_t::string: return "string";
    case nlohmann::json::value_t::boolean: return "boolean";
    case nlohmann::json::value_t::number_float: return "number " + formatNumber(v.get<double>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "number " + v.dump();
    default: return "null";
  }
}

Error typeMismatch(const nlohmann::json& v, const std::string& path, std::string_view wanted) {
  std::string where = path.empty() ? "" : " for \"" + path + "\"";
  return Error("json: cannot decode " + kindOf(v) + where + " into a value of type " + std::string(wanted));
}

}  // namespace detail
}  // namespace tarvo::json
