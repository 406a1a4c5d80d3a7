// Checks shared by the profile and the shipping addresses. Each returns
// the problem in words, or nothing when the value is acceptable.
#pragma once

#include <optional>
#include <string>

#include "reference_data.h"

namespace tarvo::shop {

std::optional<std::string> check_phone(const char* field, const std::string& value);
std::optional<std::string> check_postal_code(const std::string& value);
std::optional<std::string> check_length(const char* field, const std::string& value, size_t max);
std::optional<std::string> check_email(const std::string& value);

// A province id given as text, such as "31".
const Province* province_from_text(const std::string& value);

}  // namespace tarvo::shop
