#include "ui/input.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace tarvo::ui {

namespace {

// What the signal handlers need, prepared before echo goes off: the
// terminal's own settings, the same without echo, and its descriptor.
termios saved_terminal;
termios quiet_terminal;
int terminal_fd = -1;

void setHandler(int signal_number, void (*handler)(int), unsigned flags, struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = static_cast<int>(flags);
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, previous);
}

// An ending signal: echo back on, then the signal ends the process as it
// would have (the handler was reset on entry).
void restoreEchoAndReraise(int signal_number) {
  ::tcsetattr(terminal_fd, TCSANOW, &saved_terminal);
  ::raise(signal_number);
}

// A stop (ctrl+z): the shell gets the terminal back as it was, echo on;
// once continued, echo goes off again before the rest of the line is
// typed. The stop itself is the default action, unblocked and raised again
// (dropped in an orphaned process group, which cannot stop).
void stopWithEchoOn(int signal_number) {
  int saved_errno = errno;
  ::tcsetattr(terminal_fd, TCSANOW, &saved_terminal);
  setHandler(signal_number, SIG_DFL, 0, nullptr);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(signal_number);  // the process stops here until SIGCONT
  setHandler(signal_number, stopWithEchoOn, SA_RESTART, nullptr);
  ::tcsetattr(terminal_fd, TCSANOW, &quiet_terminal);
  errno = saved_errno;
}

// Continued after a stop that could not be caught (SIGSTOP), with whatever
// the shell set meanwhile: echo off again.
void echoOffAgain(int) {
  int saved_errno = errno;
  ::tcsetattr(terminal_fd, TCSANOW, &quiet_terminal);
  errno = saved_errno;
}

struct HandledSignal {
  int signal_number;
  void (*handler)(int);
  unsigned flags;
};
constexpr HandledSignal kHandledSignals[] = {
    {SIGINT, restoreEchoAndReraise, SA_RESETHAND},  {SIGTERM, restoreEchoAndReraise, SA_RESETHAND},
    {SIGQUIT, restoreEchoAndReraise, SA_RESETHAND}, {SIGHUP, restoreEchoAndReraise, SA_RESETHAND},
    {SIGTSTP, stopWithEchoOn, SA_RESTART},          {SIGCONT, echoOffAgain, SA_RESTART},
};

// Echo of the terminal `fd` off for its lifetime, back on at every way out
// (the end of the scope, a terminating signal) and while the process is
// stopped.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {
    active_ = ::tcgetattr(fd_, &saved_) == 0;
    if (!active_) return;
    saved_terminal = saved_;
    quiet_terminal = saved_;
    quiet_terminal.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet_terminal.c_lflag |= ICANON | ISIG;
    quiet_terminal.c_iflag |= ICRNL;
    terminal_fd = fd_;
    for (size_t i = 0; i < std::size(kHandledSignals); ++i)
      setHandler(kHandledSignals[i].signal_number, kHandledSignals[i].handler, kHandledSignals[i].flags, &previous_[i]);
    ::tcsetattr(fd_, TCSANOW, &quiet_terminal);
  }
  ~EchoOff() {
    if (!active_) return;
    ::tcsetattr(fd_, TCSANOW, &saved_);
    for (size_t i = 0; i < std::size(kHandledSignals); ++i)
      ::sigaction(kHandledSignals[i].signal_number, &previous_[i], nullptr);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int fd_;
  bool active_ = false;
  termios saved_{};
  struct sigaction previous_[std::size(kHandledSignals)]{};
};

// The line without its "\r", or nothing of it when it is longer than `limit`.
BoundedLine finished(BoundedLine line, size_t limit) {
  if (line.text.ends_with('\r')) line.text.pop_back();
  if (line.too_long || line.text.size() > limit) return {.too_long = true};
  return line;
}

}  // namespace

Input::Input(std::istream& in, int fd) : in_(in), fd_(fd), terminal_(fd >= 0 && ::isatty(fd) == 1) {}

std::optional<std::string> Input::readLine() {
  std::string line;
  if (!std::getline(in_, line)) return std::nullopt;
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

std::optional<BoundedLine> Input::readBoundedLine(size_t limit) {
  std::streambuf& source = *in_.rdbuf();
  BoundedLine line;
  bool read_any = false;
  for (int c; (c = source.sbumpc()) != std::char_traits<char>::eof();) {
    read_any = true;
    if (c == '\n') return finished(std::move(line), limit);
    // One byte past the bound is kept: it may yet be the "\r" of a "\r\n".
    if (line.text.size() <= limit)
      line.text.push_back(static_cast<char>(c));
    else
      line.too_long = true;
  }
  in_.setstate(std::ios::eofbit);
  if (!read_any) return std::nullopt;
  return finished(std::move(line), limit);
}

std::optional<std::string> Input::readHiddenLine() {
  if (!terminal_) return std::nullopt;
  EchoOff echo_off(fd_);
  return readLine();
}

std::vector<std::string> Input::readUnseenLines(size_t count) {
  std::optional<EchoOff> echo_off;
  if (terminal_) echo_off.emplace(fd_);
  std::vector<std::string> lines;
  while (lines.size() < count) {
    std::optional<std::string> line = readLine();
    if (!line) break;
    lines.push_back(std::move(*line));
  }
  return lines;
}

}  // namespace tarvo::ui
