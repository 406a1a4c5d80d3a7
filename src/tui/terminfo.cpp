// Reads capabilities once and drops the description again; nothing else of
// the curses library is used, so its screen handling never mixes with ours.
// The terminfo library is opened here, on first use, rather than linked:
// every other command would otherwise pay for loading it at start-up.
#include "tui/terminfo.h"

#include <dlfcn.h>

#include <curses.h>
#include <term.h>

namespace tarvo::tui::terminfo {

namespace {

struct Library {
  decltype(&::setupterm) setupterm = nullptr;
  decltype(&::tigetstr) tigetstr = nullptr;
  decltype(&::set_curterm) set_curterm = nullptr;
  decltype(&::del_curterm) del_curterm = nullptr;

  bool complete() const { return setupterm && tigetstr && set_curterm && del_curterm; }
};

// The loaded library's functions; incomplete when it is not installed, and
// then the caller's built-in sequences serve.
Library load() {
  Library lib;
  void* handle = nullptr;
  for (const char* name : {"libtinfo.so.6", "libncursesw.so.6"})
    if ((handle = ::dlopen(name, RTLD_LAZY | RTLD_LOCAL)) != nullptr) break;
  if (handle == nullptr) return lib;
  lib.setupterm = reinterpret_cast<decltype(lib.setupterm)>(::dlsym(handle, "setupterm"));
  lib.tigetstr = reinterpret_cast<decltype(lib.tigetstr)>(::dlsym(handle, "tigetstr"));
  lib.set_curterm = reinterpret_cast<decltype(lib.set_curterm)>(::dlsym(handle, "set_curterm"));
  lib.del_curterm = reinterpret_cast<decltype(lib.del_curterm)>(::dlsym(handle, "del_curterm"));
  return lib;
}

}  // namespace

std::vector<std::optional<std::string>> strings(int fd, const std::vector<const char*>& names) {
  std::vector<std::optional<std::string>> values(names.size());
  Library lib = load();
  int error = 0;
  if (!lib.complete() || lib.setupterm(nullptr, fd, &error) != OK) return values;
  for (size_t i = 0; i < names.size(); ++i) {
    const char* value = lib.tigetstr(names[i]);
    if (value != nullptr && value != reinterpret_cast<const char*>(-1) && *value) values[i] = value;
  }
  lib.del_curterm(lib.set_curterm(nullptr));
  return values;
}

}  // namespace tarvo::tui::terminfo
