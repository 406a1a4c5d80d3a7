// Reading the answers of prompts and --password-stdin from standard input.
#pragma once

#include <istream>
#include <optional>
#include <string>

namespace tarvo::cmd {

// std::getline, once the telemetry events held back so far are written: the
// program may now wait on a person for as long as they take.
std::istream& awaitLine(std::istream& input, std::string& line);

// One line of `input` without its line end ("\n" or "\r\n"); what was read
// before the end of input when no line end comes; none when nothing was left.
std::optional<std::string> readLine(std::istream& input);

}  // namespace tarvo::cmd
