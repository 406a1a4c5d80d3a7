// The colour sequences every command writes around its lines, as the
// tests expect them.
#pragma once

#include <string>

namespace tarvo::testing {

// A success line: green, then a line end.
inline std::string green(const std::string& text) { return "\33[32m" + text + "\33[0m\n"; }
// An error line: red "Error: " and the text, then a line end.
inline std::string red(const std::string& text) { return "\33[31mError: " + text + "\33[0m\n"; }

}  // namespace tarvo::testing
