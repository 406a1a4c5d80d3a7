// Reading the answers of prompts and --password-stdin from standard input.
#pragma once

#include <istream>
#include <optional>
#include <string>

namespace tarvo::cmd {

// One line of `input` without its line end ("\n" or "\r\n"); what was read
// before the end of input when no line end comes; none when nothing was left.
std::optional<std::string> readLine(std::istream& input);

}  // namespace tarvo::cmd
