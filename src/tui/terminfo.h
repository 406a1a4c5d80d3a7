// Capability strings from the terminal description. Kept apart because the
// terminfo header defines many short macros.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvo::tui::terminfo {

// The string capabilities `names` of the terminal named by TERM, in order;
// an absent one (or all, when TERM has no description) is empty.
std::vector<std::optional<std::string>> strings(int fd, const std::vector<const char*>& names);

}  // namespace tarvo::tui::terminfo
