// The real tarvo binary on a pseudo-terminal: a test types as a user would,
// reads what the terminal shows and watches the terminal's echo flag.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tarvo::testing {

// The terminal's size, as a terminal emulator gives one, and whether
// standard output goes to a pipe the test reads apart from the terminal
// (standard input and error stay on it).
struct TerminalShape {
  unsigned short rows = 30;
  unsigned short columns = 100;
  bool output_to_pipe = false;
};

class Terminal {
 public:
  // How the program holds its terminal.
  enum class Attach {
    // The session leader, the terminal its controlling one (ctrl+c there
    // interrupts it); a stop request to it is dropped by the kernel.
    session,
    // A job of the test's session in a process group of its own, as a
    // shell starts it: a stop request stops it.
    job,
  };

  using Shape = TerminalShape;

  // Starts tarvo with `args` and exactly the environment `env` ("NAME=value").
  Terminal(const std::vector<std::string>& args, std::vector<std::string> env, Attach attach = Attach::session,
           Shape shape = {});
  ~Terminal();  // a program still running is killed
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool started() const { return pid_ > 0; }
  // Reads until `text` has appeared; false when it does not come in time.
  bool readUntil(const std::string& text);
  void type(const std::string& keys);
  // Sends `signal_number` to the program, as another process would.
  void signal(int signal_number) const;
  bool echoOn() const;
  // Waits for the echo flag to reach `on`; false when it does not in time.
  bool echoBecomes(bool on) const;
  // Switches the echo flag, as a shell does for its own prompt.
  void setEcho(bool on) const;
  // Sends SIGTSTP (ctrl+z) and waits until the program has stopped; false
  // when it did not stop in time.
  bool stop();
  // Sends SIGCONT, as `fg` does.
  void resume() const;
  // Reads to the end of the program's output and returns its wait status.
  int finish();
  const std::string& screen() const { return screen_; }
  // What went to standard output when it was a pipe; whole once finish() returned.
  const std::string& output() const { return output_; }

 private:
  bool readSome();
  void readOutputToItsEnd();

  pid_t pid_ = -1;
  int master_ = -1;
  int output_pipe_ = -1;
  std::string screen_;
  std::string output_;
};

}  // namespace tarvo::testing
