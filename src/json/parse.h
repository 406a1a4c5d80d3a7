#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "common/error.h"

namespace tarvo::json {

// Parses a whole document. Never throws: a syntax error, invalid UTF-8 or
// absurd nesting comes back as the error, with the parser's message.
Status parse(std::string_view text, nlohmann::json& out);

}  // namespace tarvo::json
