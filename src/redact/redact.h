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
// body is kept as it is but for the values of sensitive members in it
// (redactMembersInText).
std::string redactRawBody(const std::string& body);

// `text` read as JSON as far as it goes (cut short, malformed, or inside
// other text) with the value after every sensitive member name replaced by
// "[redacted]"; everything else is kept byte for byte.
std::string redactMembersInText(std::string_view text);

// How much of a raw response body an error text quotes.
inline constexpr size_t kQuotedBodyBytes = 300;

// A raw response body as an error text quotes it: its first
// kQuotedBodyBytes (cut between characters, the full size said after it),
// the values of sensitive members redacted, or "[redacted]" alone when it
// names a bearer credential.
std::string quoteRawBody(std::string_view body);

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
