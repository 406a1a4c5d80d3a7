/*
 * Runs the binary on a pseudo-terminal and plays the user at its other end. The constructor starts
 * the program; after that the master side carries everything: typed keys go in, what the program
 * shows is gathered in screen_, and the echo flag is read and set there. Waits are bounded by
 * kPatience, so a program that hangs fails a test instead of blocking it. finish() comes last: it
 * collects the remaining output and the wait status and gives up the process, which the destructor
 * otherwise kills.
 */
#include "terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace tarvo::testing {

namespace {

using namespace std::chrono_literals;
constexpr auto kPatience = 10s;

}  // namespace

Terminal::Terminal(const std::vector<std::string>& args, std::vector<std::string> env, Attach attach, Shape shape) {
  // Everything the child needs is built before fork: other threads of this
  // process may hold the allocator's lock at that moment.
  std::vector<std::string> words{TARVO_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  // These point into the strings of words and env, so neither may change from here on.
  std::vector<char*> argv, envp;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int output[2] = {-1, -1};
  // Close-on-exec keeps the pipe's own descriptors out of the program; the copy that dup2 makes as
  // standard output stays open.
  if (shape.output_to_pipe && ::pipe2(output, O_CLOEXEC) != 0) return;
  // In the child, after the terminal took the three streams: the program it becomes.
  auto exec = [&] {
    if (output[1] >= 0) ::dup2(output[1], STDOUT_FILENO);
    ::execve(TARVO_BINARY, argv.data(), envp.data());
    ::_exit(127);
  };
  // The full-screen UI draws to it, tables fit it.
  winsize size{.ws_row = shape.rows, .ws_col = shape.columns, .ws_xpixel = 0, .ws_ypixel = 0};
  if (attach == Attach::session) {
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) exec();
  } else {
    // The child stays in the test's session but gets a process group of its own, which allows it
    // to be stopped and continued.
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, &size) == 0) {
      pid_ = ::fork();
      if (pid_ == 0) {
        ::setpgid(0, 0);
        for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(slave, stream);
        ::close(slave);
        ::close(master_);
        exec();
      }
      ::close(slave);
    }
  }
  // While this process held the writing end, reading the pipe would never reach its end.
  if (output[1] >= 0) ::close(output[1]);
  output_pipe_ = output[0];
}

Terminal::~Terminal() {
  // After finish() pid_ is -1, and kill with -1 would signal every process it may reach.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  for (int fd : {master_, output_pipe_})
    if (fd >= 0) ::close(fd);
}

bool Terminal::readSome() {
  pollfd fd{master_, POLLIN, 0};
  if (::poll(&fd, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) <= 0) return false;
  char buf[4096];
  ssize_t n = ::read(master_, buf, sizeof buf);  // EIO once the program has closed the terminal
  if (n <= 0) return false;
  screen_.append(buf, static_cast<size_t>(n));
  return true;
}

// Searches everything shown since the start, so a text that appeared earlier matches at once.
bool Terminal::readUntil(const std::string& text) {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (screen_.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline || !readSome()) return false;
  }
  return true;
}

void Terminal::type(const std::string& keys) {
  size_t written = 0;
  while (written < keys.size()) {
    ssize_t n = ::write(master_, keys.data() + written, keys.size() - written);
    if (n <= 0) return;
    written += static_cast<size_t>(n);
  }
}

void Terminal::signal(int signal_number) const { ::kill(pid_, signal_number); }

bool Terminal::echoOn() const {
  termios settings{};
  return ::tcgetattr(master_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}

bool Terminal::echoBecomes(bool on) const {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (echoOn() != on) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

void Terminal::setEcho(bool on) const {
  termios settings{};
  if (::tcgetattr(master_, &settings) != 0) return;
  if (on)
    settings.c_lflag |= ECHO;
  else
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  ::tcsetattr(master_, TCSANOW, &settings);
}

bool Terminal::stop() {
  if (::kill(pid_, SIGTSTP) != 0) return false;
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    // WUNTRACED makes a stop reportable, and WNOHANG keeps the deadline in force. A program that
    // ended instead gives false.
    if (::waitpid(pid_, &status, WUNTRACED | WNOHANG) == pid_) return WIFSTOPPED(status);
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

void Terminal::resume() const { ::kill(pid_, SIGCONT); }

// Once the terminal is closed: the program has ended, and so has what it
// writes to the pipe.
void Terminal::readOutputToItsEnd() {
  pollfd fd{output_pipe_, POLLIN, 0};
  char buf[4096];
  while (output_pipe_ >= 0 && ::poll(&fd, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) > 0) {
    ssize_t n = ::read(output_pipe_, buf, sizeof buf);
    if (n <= 0) return;
    output_.append(buf, static_cast<size_t>(n));
  }
}

int Terminal::finish() {
  // Reading comes before waiting: a program blocked on a full terminal buffer would never exit.
  while (readSome()) {
  }
  readOutputToItsEnd();
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);  // taken to hang
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  pid_ = -1;
  // A wait status, to be taken apart with WIFEXITED and its kin; after a timeout it tells of
  // SIGKILL.
  return status;
}

}  // namespace tarvo::testing
