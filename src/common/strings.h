#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvo::strings {

// Trims ASCII white space (space, \t, \n, \v, \f, \r) from both ends.
std::string trimSpace(std::string_view text);
std::string toLower(std::string_view text);
std::string toUpper(std::string_view text);
std::vector<std::string> splitLines(std::string_view text);
// The text in double quotes, with quotes and backslashes escaped.
std::string quoted(std::string_view text);
// The words with `separator` between each two.
std::string join(const std::vector<std::string>& words, std::string_view separator);

}  // namespace tarvo::strings
