// Reads capabilities once and drops the description again; nothing else of
// the curses library is used, so its screen handling never mixes with ours.
#include "tui/terminfo.h"

#include <curses.h>
#include <term.h>

namespace tarvo::tui::terminfo {

std::vector<std::optional<std::string>> strings(int fd, const std::vector<const char*>& names) {
  std::vector<std::optional<std::string>> values(names.size());
  int error = 0;
  if (setupterm(nullptr, fd, &error) != OK) return values;
  for (size_t i = 0; i < names.size(); ++i) {
    const char* value = tigetstr(names[i]);
    if (value != nullptr && value != reinterpret_cast<const char*>(-1) && *value) values[i] = value;
  }
  del_curterm(cur_term);
  return values;
}

}  // namespace tarvo::tui::terminfo
