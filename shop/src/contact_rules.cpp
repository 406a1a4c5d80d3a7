/*
 * Checks contact details by their shape alone, such as permitted characters and lengths, and keeps
 * no state between calls. Only the province goes further: its text is parsed to a number and
 * looked up in the reference data.
 */
#include "contact_rules.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tarvo::shop {

// Separators are allowed but not counted: "+62 812-3456" has 9 digits and passes. An empty value
// fails for having no digits.
std::optional<std::string> check_phone(const char* field, const std::string& value) {
  const bool allowed = std::all_of(value.begin(), value.end(), [](unsigned char c) {
    return std::isdigit(c) || c == '+' || c == '-' || c == ' ' || c == '(' || c == ')';
  });
  const auto digits = std::count_if(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
  if (!allowed || digits < 6 || digits > 15) {
    return std::string(field) + " must be a phone number of 6 to 15 digits";
  }
  return std::nullopt;
}

std::optional<std::string> check_postal_code(const std::string& value) {
  const bool five_digits = value.size() == 5 && std::all_of(value.begin(), value.end(),
                                                            [](unsigned char c) { return std::isdigit(c) != 0; });
  if (!five_digits) return "postal_code must have 5 digits";
  return std::nullopt;
}

std::optional<std::string> check_length(const char* field, const std::string& value, size_t max) {
  if (value.size() > max) return std::string(field) + " must be at most " + std::to_string(max) + " characters";
  return std::nullopt;
}

std::optional<std::string> check_email(const std::string& value) {
  const size_t at = value.find('@');
  // The order of the tests matters: `back()` needs a non-empty value, which finding an '@' has
  // already established.
  const bool shaped =
      at != std::string::npos && at > 0 && value.find('@', at + 1) == std::string::npos &&
      value.find('.', at) != std::string::npos && value.back() != '.' && value.size() <= 254 &&
      std::none_of(value.begin(), value.end(), [](unsigned char c) { return std::isspace(c) || std::iscntrl(c); });
  if (!shaped) return "new_email is not a valid e-mail address";
  return std::nullopt;
}

const Province* province_from_text(const std::string& value) {
  int id = 0;
  const char* end = value.data() + value.size();
  auto [at, ec] = std::from_chars(value.data(), end, id);
  // The whole text must be the number: "31a" stops before its end, while empty or overflowing text
  // sets `ec`.
  if (ec != std::errc() || at != end) return nullptr;
  return find_province(id);
}

}  // namespace tarvo::shop
