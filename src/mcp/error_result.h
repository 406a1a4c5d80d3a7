// The answer of a tools/call that failed, in a form an agent can act on
// without reading prose.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/error.h"

namespace tarvo::mcp {

// An error may quote what the shop sent, whole: past this many bytes, the
// rest is left out, so that a broken answer of megabytes stays a readable
// result.
inline constexpr size_t kErrorTextLimit = 2000;

// `text` cut at a character's start past kErrorTextLimit, saying how much
// was left out.
std::string bounded(std::string text);

// A result marked as an error: `text` (the readable message) as its one
// text content, and as structured content
// {"error": {"kind": ..., "message": ..., "hint": ...}}: the kind's name
// ("unauthorized", "bad_input", ...), the error's own text as a person
// reads it (bounded), and `hint`, what to do next, or null when there is nothing to
// add.
nlohmann::json errorResult(const Error& error, const std::string& text, std::string_view hint);

// What errorResult's structured content holds, as a tool's outputSchema
// admits it: clients check a failed call's structured content against that
// schema too. Kept to the least (the list is read whole by every agent);
// the server's instructions describe the members.
nlohmann::json errorSchema();

// As above, the readable message being the error's own text.
nlohmann::json errorResult(const Error& error, std::string_view hint = {});

}  // namespace tarvo::mcp
