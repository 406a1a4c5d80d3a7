#include "redact/redact.h"

#include <array>

#include "common/strings.h"
#include "common/utf8.h"
#include "json/parse.h"

namespace tarvo::redact {

namespace {

constexpr std::array<std::string_view, 6> kSensitiveKeys = {"token",    "refresh_token",    "authorization",
                                                            "password", "current_password", "new_password"};

void numbersToDouble(nlohmann::json& value) {
  if (value.is_number()) {
    value = value.get<double>();
    return;
  }
  if (value.is_structured())
    for (auto& member : value) numbersToDouble(member);
}

constexpr std::string_view kBlanks = " \t\r\n";

// Just past the closing quote of the JSON string that opens at `open`, or
// the end of a text cut short inside it.
size_t stringEnd(std::string_view text, size_t open) {
  size_t i = open + 1;
  while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
  return std::min(i + 1, text.size());
}

// Just past the JSON value that starts at `start`: a string, a bracketed
// value with whatever it holds, or a bare word up to the next separator;
// the end of the text when it is cut short.
size_t valueEnd(std::string_view text, size_t start) {
  if (start >= text.size()) return text.size();
  if (text[start] == '"') return stringEnd(text, start);
  if (text[start] != '{' && text[start] != '[') return std::min(text.find_first_of(",}]\t\r\n ", start), text.size());
  int depth = 0;
  for (size_t i = start; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"')
      i = stringEnd(text, i) - 1;
    else if (c == '{' || c == '[')
      ++depth;
    else if ((c == '}' || c == ']') && --depth == 0)
      return i + 1;
  }
  return text.size();
}

// The text a JSON string literal (quotes included) stands for; the literal
// as it is when it does not decode.
std::string literalText(std::string_view literal) {
  if (literal.size() >= 2 && literal.find('\\') == std::string_view::npos)
    return std::string(literal.substr(1, literal.size() - 2));
  nlohmann::json decoded = nlohmann::json::parse(literal, nullptr, /*allow_exceptions=*/false);
  return decoded.is_string() ? decoded.get<std::string>() : std::string(literal);
}

// Reads back what the writer produced, as a generic value whose numbers are
// all double precision. Discarded when the text does not parse. The numbers
// are converted afterwards: a parse callback would make parsing quadratic.
nlohmann::json decodeGeneric(const std::string& text) {
  nlohmann::json decoded = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!decoded.is_discarded()) numbersToDouble(decoded);
  return decoded;
}

}  // namespace

bool isSensitiveKey(std::string_view name) {
  std::string normalised = strings::toLower(strings::trimSpace(name));
  for (std::string_view key : kSensitiveKeys)
    if (normalised == key) return true;
  return false;
}

std::string sanitizeString(std::string_view text) {
  std::string trimmed = strings::trimSpace(text);
  if (trimmed.empty()) return std::string(text);
  if (strings::toLower(trimmed).find("bearer ") != std::string::npos) return std::string(kRedacted);
  return trimmed;
}

namespace {

// sanitizeRecursive on the value itself, so a large answer is not held twice.
void sanitizeInPlace(nlohmann::json& value) {
  if (value.is_object()) {
    for (auto& [key, member] : value.items()) {
      if (isSensitiveKey(key))
        member = kRedacted;
      else
        sanitizeInPlace(member);
    }
  } else if (value.is_array()) {
    for (auto& element : value) sanitizeInPlace(element);
  } else if (value.is_string()) {
    value = sanitizeString(value.get_ref<const std::string&>());
  }
}

}  // namespace

nlohmann::json sanitizeRecursive(const nlohmann::json& value) {
  nlohmann::json out = value;
  sanitizeInPlace(out);
  return out;
}

namespace detail {

nlohmann::json sanitizeEncoded(const json::Writer& encoded) {
  nlohmann::json decoded = decodeGeneric(encoded.text());
  if (decoded.is_discarded()) return sanitizeString(encoded.text());
  sanitizeInPlace(decoded);
  // A value without a JSON form (a NaN somewhere) is kept as its plain text;
  // that text is taken after redaction so no secret rides along in it.
  if (!encoded.good()) return sanitizeString(json::toJson(decoded, json::Layout::Compact));
  return decoded;
}

}  // namespace detail

std::string maskUserInfo(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t scheme = text.find("://", i);
    if (scheme == std::string_view::npos) break;
    size_t authority = scheme + 3;
    size_t end = text.find_first_of("/?#\" \t\r\n", authority);
    if (end == std::string_view::npos) end = text.size();
    size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
    out.append(text.substr(i, authority - i));
    if (at != std::string_view::npos && at >= authority && at < end) {
      out.append(kRedacted);
      out.append(text.substr(at, end - at));
    } else {
      out.append(text.substr(authority, end - authority));
    }
    i = end;
  }
  out.append(text.substr(std::min(i, text.size())));
  return out;
}

std::string redactRawBody(const std::string& body) {
  nlohmann::json document;
  if (json::parse(body, document)) return redactMembersInText(body);
  if (!document.is_structured()) return body;
  sanitizeInPlace(document);
  return json::toJson(document, json::Layout::Compact);
}

std::string redactMembersInText(std::string_view text) {
  std::string out;
  size_t copied = 0;  // text before this is in `out`
  size_t i = text.find('"');
  while (i < text.size()) {
    size_t end = stringEnd(text, i);
    size_t colon = text.find_first_not_of(kBlanks, end);
    bool sensitive_name =
        colon < text.size() && text[colon] == ':' && isSensitiveKey(literalText(text.substr(i, end - i)));
    if (sensitive_name) {
      size_t value = std::min(text.find_first_not_of(kBlanks, colon + 1), text.size());
      out.append(text.substr(copied, value - copied)).append("\"").append(kRedacted).append("\"");
      copied = end = valueEnd(text, value);
    }
    i = text.find('"', end);
  }
  return out.append(text.substr(copied));
}

std::string quoteRawBody(std::string_view body) {
  std::string_view shown = utf8::cutBetweenCharacters(body, kQuotedBodyBytes);
  std::string quoted = redactMembersInText(shown);
  if (strings::toLower(quoted).find("bearer ") != std::string::npos) return std::string(kRedacted);
  if (shown.size() < body.size()) quoted += "... (" + std::to_string(body.size()) + " bytes)";
  return quoted;
}

}  // namespace tarvo::redact
