// Terminal ownership. Everything a signal handler needs to give the
// terminal back is prepared before the terminal is changed and kept in
// plain static storage, so the handlers use only write(2), tcsetattr(3),
// sigaction(2) and raise(3).
#include "tui/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>

#include "tui/terminfo.h"

namespace tarvo::tui {
namespace {

// Signals that end the UI in an orderly way (through the event loop) and
// the resize signal; and the fatal ones, whose handler restores at once.
constexpr std::array kLoopSignals{SIGWINCH, SIGTERM, SIGHUP, SIGINT};
constexpr std::array kFatalSignals{SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT};

struct RestoreState {
  std::atomic<bool> active{false};
  int input_fd = -1;
  int output_fd = -1;
  termios saved{};
  char bytes[256]{};
  size_t length = 0;
  int signal_pipe[2]{-1, -1};
  std::array<struct sigaction, kLoopSignals.size()> previous_loop{};
  std::array<struct sigaction, kFatalSignals.size()> previous_fatal{};
  std::terminate_handler previous_terminate = nullptr;
  // Ending signals not yet acted on; a second one means the UI thread is
  // not getting to them.
  std::atomic<int> endings{0};
};

RestoreState g_state;

void restoreTerminalNow() {
  if (!g_state.active.exchange(false)) return;
  size_t done = 0;
  while (done < g_state.length) {
    ssize_t n = ::write(g_state.output_fd, g_state.bytes + done, g_state.length - done);
    if (n <= 0 && errno != EINTR) break;
    if (n > 0) done += static_cast<size_t>(n);
  }
  tcsetattr(g_state.input_fd, TCSANOW, &g_state.saved);
}

void onFatalSignal(int signal_number) {
  restoreTerminalNow();
  signal(signal_number, SIG_DFL);
  raise(signal_number);  // delivered with the default action once this handler returns
}

void onLoopSignal(int signal_number) {
  if (signal_number != SIGWINCH && g_state.endings.fetch_add(1) > 0) {
    onFatalSignal(signal_number);
    return;
  }
  int saved_errno = errno;
  auto byte = static_cast<unsigned char>(signal_number);
  [[maybe_unused]] ssize_t ignored = ::write(g_state.signal_pipe[1], &byte, 1);
  errno = saved_errno;
}

void onTerminate() {
  restoreTerminalNow();
  if (g_state.previous_terminate) g_state.previous_terminate();
  std::abort();
}

void install(int signal_number, void (*handler)(int), struct sigaction& previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, &previous);
}

void installHandlers() {
  for (size_t i = 0; i < kLoopSignals.size(); ++i) install(kLoopSignals[i], onLoopSignal, g_state.previous_loop[i]);
  for (size_t i = 0; i < kFatalSignals.size(); ++i) install(kFatalSignals[i], onFatalSignal, g_state.previous_fatal[i]);
  g_state.previous_terminate = std::set_terminate(onTerminate);
}

void removeHandlers() {
  for (size_t i = 0; i < kLoopSignals.size(); ++i) sigaction(kLoopSignals[i], &g_state.previous_loop[i], nullptr);
  for (size_t i = 0; i < kFatalSignals.size(); ++i) sigaction(kFatalSignals[i], &g_state.previous_fatal[i], nullptr);
  std::set_terminate(g_state.previous_terminate);
}

Status openSignalPipe() {
  if (g_state.signal_pipe[0] >= 0) return ok();
  if (pipe2(g_state.signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    return Error(std::string("cannot create the signal pipe: ") + std::strerror(errno));
  return ok();
}

// Capabilities the screen handling uses, each with the sequence xterm-like
// terminals understand when the description lacks it.
struct Capabilities {
  std::string enter_alt = "\x1b[?1049h";
  std::string leave_alt = "\x1b[?1049l";
  std::string hide_cursor = "\x1b[?25l";
  std::string show_cursor = "\x1b[?25h";
};

const std::array<std::pair<const char*, const char*>, 11> kKeyCapabilities{{
    {"kcuu1", "up"},
    {"kcud1", "down"},
    {"kcuf1", "right"},
    {"kcub1", "left"},
    {"khome", "home"},
    {"kend", "end"},
    {"kpp", "pgup"},
    {"knp", "pgdown"},
    {"kcbt", "shift+tab"},
    {"kdch1", "delete"},
    {"kich1", "insert"},
}};

Capabilities readCapabilities(int fd, std::vector<std::pair<std::string, std::string>>& keys) {
  std::vector<const char*> names{"smcup", "rmcup", "civis", "cnorm"};
  for (const auto& [cap, key] : kKeyCapabilities) names.push_back(cap);
  auto values = terminfo::strings(fd, names);
  Capabilities caps;
  std::array<std::string*, 4> screen{&caps.enter_alt, &caps.leave_alt, &caps.hide_cursor, &caps.show_cursor};
  for (size_t i = 0; i < screen.size(); ++i)
    if (values[i]) *screen[i] = *values[i];
  for (size_t i = 0; i < kKeyCapabilities.size(); ++i)
    if (values[screen.size() + i]) keys.emplace_back(*values[screen.size() + i], kKeyCapabilities[i].second);
  return caps;
}

}  // namespace

Status Terminal::start(int input_fd, int output_fd) {
  if (!isatty(input_fd) || !isatty(output_fd))
    return Error("the terminal UI needs a terminal: standard input and output must both be terminals");
  if (g_state.active.load()) return Error("the terminal UI is already running");
  if (Status pipe_status = openSignalPipe()) return pipe_status;
  termios saved{};
  if (tcgetattr(input_fd, &saved) != 0)
    return Error(std::string("cannot read the terminal mode: ") + std::strerror(errno));

  Capabilities caps = readCapabilities(output_fd, key_sequences_);
  std::string leave = "\x1b[0m\x1b[?2004l" + caps.show_cursor + caps.leave_alt;
  if (leave.size() > sizeof(g_state.bytes)) leave = "\x1b[0m\x1b[?2004l\x1b[?25h\x1b[?1049l";
  std::memcpy(g_state.bytes, leave.data(), leave.size());
  g_state.length = leave.size();
  g_state.saved = saved;
  g_state.input_fd = input_fd;
  g_state.output_fd = output_fd;

  g_state.endings = 0;
  installHandlers();
  g_state.active = true;
  active_ = true;
  input_fd_ = input_fd;
  output_fd_ = output_fd;

  termios raw = saved;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(input_fd, TCSANOW, &raw) != 0) {
    Error error(std::string("cannot switch the terminal to raw mode: ") + std::strerror(errno));
    restore();
    return error;
  }
  Status shown = write(caps.enter_alt + "\x1b[2J\x1b[H" + caps.hide_cursor + "\x1b[?2004h");
  if (shown) restore();
  return shown;
}

void Terminal::restore() {
  if (!active_) return;
  active_ = false;
  restoreTerminalNow();
  removeHandlers();
  takeSignals();
}

ResizeMsg Terminal::size() const {
  winsize ws{};
  if (ioctl(output_fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return ResizeMsg{80, 24};
  return ResizeMsg{ws.ws_col, ws.ws_row};
}

Status Terminal::write(std::string_view bytes) const {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(output_fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (errno == EAGAIN) {
      // Someone shares the terminal in non-blocking mode: wait until it drains.
      pollfd writable{output_fd_, POLLOUT, 0};
      poll(&writable, 1, 100);
    } else if (errno != EINTR) {
      return Error(std::string("cannot write to the terminal: ") + std::strerror(errno));
    }
  }
  return ok();
}

int Terminal::signalFd() const { return g_state.signal_pipe[0]; }

std::vector<int> Terminal::takeSignals() const {
  std::vector<int> signals;
  unsigned char buffer[64];
  ssize_t n = 0;
  while ((n = ::read(g_state.signal_pipe[0], buffer, sizeof buffer)) > 0)
    signals.insert(signals.end(), buffer, buffer + n);
  return signals;
}

void Terminal::addKeySequences(KeyDecoder& decoder) const {
  for (const auto& [sequence, name] : key_sequences_) decoder.addSequence(sequence, name);
}

}  // namespace tarvo::tui
