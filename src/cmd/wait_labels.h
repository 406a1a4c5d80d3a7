// What the spinner says a command is waiting for.
#pragma once

#include <string>
#include <string_view>

namespace tarvo::cmd {

// The label of the waits of the command at `command_path` ("tarvo search"
// → "Loading search results"); a general one for a command the table does
// not name.
std::string waitLabel(std::string_view command_path);

}  // namespace tarvo::cmd
