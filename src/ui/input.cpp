#include "ui/input.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <iterator>

namespace tarvo::ui {

namespace {

// The terminal settings a signal handler puts back before the signal ends
// the process, so an interrupted hidden read never leaves echo off.
termios saved_terminal;
int saved_fd = -1;

void restoreTerminalAndReraise(int signo) {
  ::tcsetattr(saved_fd, TCSANOW, &saved_terminal);
  ::raise(signo);  // the handler was reset on entry: this ends the process as the signal would have
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};

// Echo of the terminal `fd` off for its lifetime, back on at every way out:
// the end of the scope or a terminating signal.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {
    active_ = ::tcgetattr(fd_, &saved_) == 0;
    if (!active_) return;
    saved_terminal = saved_;
    saved_fd = fd_;
    struct sigaction restore {};
    restore.sa_handler = restoreTerminalAndReraise;
    restore.sa_flags = SA_RESETHAND;
    sigemptyset(&restore.sa_mask);
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) ::sigaction(kEndingSignals[i], &restore, &previous_[i]);
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ICANON | ISIG;
    quiet.c_iflag |= ICRNL;
    ::tcsetattr(fd_, TCSANOW, &quiet);
  }
  ~EchoOff() {
    if (!active_) return;
    ::tcsetattr(fd_, TCSANOW, &saved_);
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int fd_;
  bool active_ = false;
  termios saved_{};
  struct sigaction previous_[std::size(kEndingSignals)]{};
};

}  // namespace

Input::Input(std::istream& in, int fd) : in_(in), fd_(fd), terminal_(fd >= 0 && ::isatty(fd) == 1) {}

std::optional<std::string> Input::readLine() {
  std::string line;
  if (!std::getline(in_, line)) return std::nullopt;
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

std::optional<std::string> Input::readHiddenLine() {
  if (!terminal_) return std::nullopt;
  EchoOff echo_off(fd_);
  return readLine();
}

}  // namespace tarvo::ui
