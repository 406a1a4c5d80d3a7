// Terminal ownership. Everything a signal handler needs to give the
// terminal back is prepared before the terminal is changed and kept in
// plain static storage, so the handlers use only write(2), tcsetattr(3),
// sigaction(2), pthread_sigmask(3) and raise(3).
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

void onLoopSignal(int signal_number);
void onStop(int signal_number);
void onFatalSignal(int signal_number);

// The signals handled while the UI runs. Loop signals reach the event loop
// through the pipe: the orderly endings, the resize, and SIGCONT (take the
// terminal again). A stop request hands the terminal back before the
// process stops. Fatal ones restore at once.
struct HandledSignal {
  int signal_number;
  void (*handler)(int);
};
constexpr std::array<HandledSignal, 12> kHandledSignals{{
    {SIGWINCH, onLoopSignal},
    {SIGCONT, onLoopSignal},
    {SIGTERM, onLoopSignal},
    {SIGHUP, onLoopSignal},
    {SIGINT, onLoopSignal},
    {SIGTSTP, onStop},
    {SIGSEGV, onFatalSignal},
    {SIGABRT, onFatalSignal},
    {SIGBUS, onFatalSignal},
    {SIGFPE, onFatalSignal},
    {SIGILL, onFatalSignal},
    {SIGQUIT, onFatalSignal},
}};

struct RestoreState {
  std::atomic<bool> active{false};
  int input_fd = -1;
  int output_fd = -1;
  termios saved{};
  char bytes[256]{};
  size_t length = 0;
  int signal_pipe[2]{-1, -1};
  std::array<struct sigaction, kHandledSignals.size()> previous{};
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

void tellLoop(int signal_number) {
  int saved_errno = errno;
  auto byte = static_cast<unsigned char>(signal_number);
  [[maybe_unused]] ssize_t ignored = ::write(g_state.signal_pipe[1], &byte, 1);
  errno = saved_errno;
}

void onLoopSignal(int signal_number) {
  bool ending = signal_number != SIGWINCH && signal_number != SIGCONT;
  if (ending && g_state.endings.fetch_add(1) > 0) {
    onFatalSignal(signal_number);
    return;
  }
  tellLoop(signal_number);
}

void setHandler(int signal_number, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, previous);
}

// The shell takes the terminal back while the job is stopped, so the
// terminal is handed over in the shell's mode first; the stop itself is
// the default action, unblocked and raised again. Once continued, the loop
// takes the terminal again: told here too, because a stop request to an
// orphaned process group is dropped and no SIGCONT follows.
void onStop(int signal_number) {
  int saved_errno = errno;
  restoreTerminalNow();
  setHandler(signal_number, SIG_DFL, nullptr);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  raise(signal_number);  // the process stops here until SIGCONT
  setHandler(signal_number, onStop, nullptr);
  tellLoop(SIGCONT);
  errno = saved_errno;
}

void onTerminate() {
  restoreTerminalNow();
  if (g_state.previous_terminate) g_state.previous_terminate();
  std::abort();
}

void installHandlers() {
  for (size_t i = 0; i < kHandledSignals.size(); ++i)
    setHandler(kHandledSignals[i].signal_number, kHandledSignals[i].handler, &g_state.previous[i]);
  g_state.previous_terminate = std::set_terminate(onTerminate);
}

void removeHandlers() {
  for (size_t i = 0; i < kHandledSignals.size(); ++i)
    sigaction(kHandledSignals[i].signal_number, &g_state.previous[i], nullptr);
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
  active_ = true;
  input_fd_ = input_fd;
  output_fd_ = output_fd;
  raw_ = saved;
  cfmakeraw(&raw_);
  raw_.c_cc[VMIN] = 1;
  raw_.c_cc[VTIME] = 0;
  enter_ = caps.enter_alt + "\x1b[2J\x1b[H" + caps.hide_cursor + "\x1b[?2004h";
  Status entered = enter();
  if (entered) restore();
  return entered;
}

Status Terminal::resume() { return active_ ? enter() : ok(); }

bool Terminal::held() const { return active_ && g_state.active.load(); }

// Marked active first: a signal that arrives halfway through finds a
// terminal to restore.
Status Terminal::enter() {
  g_state.active = true;
  if (tcsetattr(input_fd_, TCSANOW, &raw_) != 0)
    return Error(std::string("cannot switch the terminal to raw mode: ") + std::strerror(errno));
  return write(enter_);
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
