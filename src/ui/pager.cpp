#include "ui/pager.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "ui/output.h"

extern char** environ;

namespace tarvo::ui {

namespace {

// A positive whole number from the environment, 0 when there is none.
size_t sizeFromEnvironment(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr) return 0;
  size_t value = 0;
  std::string_view digits(text);
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc() && end == digits.data() + digits.size() ? value : 0;
}

// `line` without its escape sequences: a CSI sequence runs from ESC [ to
// its final byte, any other takes the byte after ESC.
std::string withoutEscapes(std::string_view line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\33') {
      out += line[i];
      continue;
    }
    if (i + 1 < line.size() && line[i + 1] == '[') {
      i += 2;
      while (i < line.size() && (line[i] < 0x40 || line[i] > 0x7E)) ++i;
    } else {
      ++i;
    }
  }
  return out;
}

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  while (true) {
    size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    if (::access(((dir.empty() ? "." : dir) + "/" + program).c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    dirs.remove_prefix(colon + 1);
  }
}

// The program's environment for the pager, with LESS set as the default
// pager is started (quit within one screen, colours kept, no clearing)
// when the person has not set it.
std::vector<std::string> pagerEnvironment() {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) env.emplace_back(*entry);
  if (std::getenv("LESS") == nullptr) env.emplace_back("LESS=FRX");
  return env;
}

// Writes all of `text` to `fd`; stops early when the reader has gone.
void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // EPIPE: the pager was quit before the end
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// The exit status /bin/sh gives a command it cannot find.
constexpr int kNotFound = 127;

// Ctrl-C and Ctrl-\ while the pager shows belong to it, as they do to a
// command a shell waits for: the program ignores both until it has ended,
// and a pager quit early is a closed pipe, not a reason to die.
class PagerSignals {
 public:
  PagerSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (size_t i = 0; i < kCount; ++i) ::sigaction(kSignals[i], &ignore, &old_[i]);
  }
  ~PagerSignals() {
    for (size_t i = 0; i < kCount; ++i) ::sigaction(kSignals[i], &old_[i], nullptr);
  }
  PagerSignals(const PagerSignals&) = delete;
  PagerSignals& operator=(const PagerSignals&) = delete;

  static constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGPIPE};
  static constexpr size_t kCount = std::size(kSignals);

 private:
  struct sigaction old_[kCount] {};
};

// Starts `/bin/sh -c pager` reading from `in_fd` and writing to `out_fd`,
// with the default handling of the signals this program ignores; -1 when
// it could not.
pid_t spawnPager(const std::string& pager, int in_fd, int out_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_fd, STDIN_FILENO);
  if (out_fd != STDOUT_FILENO) posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int signal_number : PagerSignals::kSignals) sigaddset(&defaults, signal_number);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> env = pagerEnvironment();
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string shell = "sh", option = "-c", command = pager;
  char* argv[] = {shell.data(), option.data(), command.data(), nullptr};
  pid_t pid = -1;
  int spawned = ::posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

}  // namespace

Screen screenOf(int fd) {
  Screen screen;
  winsize size{};
  bool known = ::ioctl(fd, TIOCGWINSZ, &size) == 0;
  if (known && size.ws_col > 0)
    screen.columns = size.ws_col;
  else if (size_t columns = sizeFromEnvironment("COLUMNS"); columns > 0)
    screen.columns = columns;
  if (known && size.ws_row > 0)
    screen.rows = size.ws_row;
  else if (size_t rows = sizeFromEnvironment("LINES"); rows > 0)
    screen.rows = rows;
  return screen;
}

size_t rowsTaken(std::string_view text, size_t columns) {
  size_t rows = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    size_t width = displayWidth(withoutEscapes(text.substr(0, end)));
    rows += width == 0 ? 1 : (width + columns - 1) / columns;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return rows;
}

std::string chosenPager() {
  if (const char* own = std::getenv("TARVO_PAGER")) return own;
  if (const char* pager = std::getenv("PAGER"); pager != nullptr && *pager != '\0') return pager;
  return onPath("less") ? "less -FRX" : "";
}

bool showThroughPager(const std::string& pager, std::string_view text, int out_fd) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  PagerSignals signals;
  pid_t pid = spawnPager(pager, pipe_fds[0], out_fd);
  ::close(pipe_fds[0]);
  if (pid < 0) {
    ::close(pipe_fds[1]);
    return false;
  }
  writeAll(pipe_fds[1], text);
  ::close(pipe_fds[1]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A pager the shell could not find showed nothing.
  return !(WIFEXITED(status) && WEXITSTATUS(status) == kNotFound);
}

}  // namespace tarvo::ui
