#include "redact/redact.h"

#include <array>

#include "common/strings.h"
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

nlohmann::json sanitizeRecursive(const nlohmann::json& value) {
  if (value.is_object()) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, member] : value.items())
      out[key] = isSensitiveKey(key) ? nlohmann::json(kRedacted) : sanitizeRecursive(member);
    return out;
  }
  if (value.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& element : value) out.push_back(sanitizeRecursive(element));
    return out;
  }
  if (value.is_string()) return sanitizeString(value.get_ref<const std::string&>());
  return value;
}

namespace detail {

nlohmann::json sanitizeEncoded(const json::Writer& encoded) {
  nlohmann::json decoded = decodeGeneric(encoded.text());
  if (decoded.is_discarded()) return sanitizeString(encoded.text());
  nlohmann::json clean = sanitizeRecursive(decoded);
  // A value without a JSON form (a NaN somewhere) is kept as its plain text;
  // that text is taken after redaction so no secret rides along in it.
  if (!encoded.good()) return sanitizeString(json::toJson(clean, json::Layout::Compact));
  return clean;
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
  if (json::parse(body, document) || !document.is_structured()) return body;
  return json::toJson(sanitizeRecursive(document), json::Layout::Compact);
}

}  // namespace tarvo::redact
