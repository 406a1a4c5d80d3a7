#include "json/parse.h"

#include "json/record.h"

namespace tarvo::json {

namespace {
// Deep enough for any real document; shallow enough that nothing walking
// the result recursively can exhaust the stack.
constexpr int kMaxDepth = 256;

// Room for any message of the parser's own; a quoted number is cut there.
constexpr size_t kMaxMessageBytes = 200;

// The parser's message without its exception tag ("[json.exception.
// parse_error.101] parse error at ..." -> "parse error at ...") and without
// the text it last read, which quotes the document: a string of any length,
// perhaps a token, would otherwise ride along in the error. Other messages
// quote a number, cut short when it is absurdly long.
std::string parserMessage(std::string message) {
  if (!message.empty() && message.front() == '[') {
    auto close = message.find("] ");
    if (close != std::string::npos) message.erase(0, close + 2);
  }
  if (auto quote = message.find("; last read: "); quote != std::string::npos) message.erase(quote);
  if (message.size() > kMaxMessageBytes) message.replace(kMaxMessageBytes, std::string::npos, "...");
  return message;
}

// What the parser itself does not refuse: nesting deeper than kMaxDepth, and
// a NUL byte outside strings, which it takes for the end of the input (so
// "{}\0garbage" would pass). One pass over the bytes instead of a parse
// callback, which makes nlohmann's parser rescan every parent container and
// decoding quadratic. Unbalanced brackets are left to the parser to report.
Status checkStructure(std::string_view text) {
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
      case '"':
        // Skip the string: a backslash hides the character after it.
        for (++i; i < text.size() && text[i] != '"'; ++i)
          if (text[i] == '\\') ++i;
        break;
      case '[':
      case '{':
        if (++depth > kMaxDepth) return Error("exceeded max depth");
        break;
      case ']':
      case '}': --depth; break;
      case '\0': return Error("invalid character '\\x00' outside a string at byte " + std::to_string(i));
      default: break;
    }
  }
  return ok();
}
}  // namespace

Status parse(std::string_view text, nlohmann::json& out) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return Error("unexpected end of JSON input");
  if (auto err = checkStructure(text)) return err;
  try {
    out = nlohmann::json::parse(text.begin(), text.end());
    return ok();
  } catch (const nlohmann::json::exception& e) {
    return Error(parserMessage(e.what()));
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
