// The real tarvo binary on a pseudo-terminal: a test types as a user would,
// reads what the terminal shows and watches the terminal's echo flag.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tarvo::testing {

class Terminal {
 public:
  // Starts tarvo with `args` and exactly the environment `env` ("NAME=value").
  Terminal(const std::vector<std::string>& args, std::vector<std::string> env);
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
  // Reads to the end of the program's output and returns its wait status.
  int finish();
  const std::string& screen() const { return screen_; }

 private:
  bool readSome();

  pid_t pid_ = -1;
  int master_ = -1;
  std::string screen_;
};

}  // namespace tarvo::testing
