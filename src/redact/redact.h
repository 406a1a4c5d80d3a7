// Passwords, tokens and bearer credentials are replaced by "[redacted]"
// before a request body, a response or an error text is stored or shown.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/record.h"

namespace tarvo::redact {

inline constexpr std::string_view kRedacted = "[redacted]";

// Member names whose values are never stored, compared after trimming and
// lower-casing; exact names only, so "access_token_ttl" stays.
bool isSensitiveKey(std::string_view name);

// The text trimmed, or "[redacted]" when it carries "bearer " in any case.
// White space alone is returned unchanged.
std::string sanitizeString(std::string_view text);

// Sensitive members replaced whole (whatever their value), every string
// passed through sanitizeString, everything else unchanged.
nlohmann::json sanitizeRecursive(const nlohmann::json& value);

// `text` with the user information (user and password before "@") of every
// http:// and https:// address replaced by "[redacted]".
std::string maskUserInfo(std::string_view text);

// A raw response body as it may be stored: a body that parses as JSON has
// its sensitive members redacted (and is written back compactly); any other
// body is kept as it is.
std::string redactRawBody(const std::string& body);

namespace detail {
nlohmann::json sanitizeEncoded(const json::Writer& encoded);
}

// Any value the JSON layer can encode (a generic value, a record, a string,
// an optional...) as its redacted generic JSON form: null stays null, object
// members come out in ascending key order and numbers pass through double
// precision, exactly as if the value had been written and read back.
template <class T>
nlohmann::json SanitizeValue(const T& value) {
  json::Writer encoded(json::Layout::Compact);
  json::encodeValue(encoded, value);
  return detail::sanitizeEncoded(encoded);
}

}  // namespace tarvo::redact
