// The terminal while the full-screen UI owns it: raw mode, the alternate
// screen, a hidden cursor, bracketed paste, and the signal handlers that
// hand the terminal back on every way out (quit, SIGTERM, SIGHUP, SIGINT, a
// crash, std::terminate) and for a stop (SIGTSTP), taking it again on
// SIGCONT. SIGTERM, SIGHUP and SIGINT reach the event loop
// through a pipe; should a second one arrive before the loop acted on the
// first (a model stuck in Update), the handler restores the terminal and
// lets the signal kill the process.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "tui/keys.h"

namespace tarvo::tui {

class Terminal {
 public:
  Terminal() = default;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal() { restore(); }

  // Takes over the terminal on `input_fd`/`output_fd`. Fails, touching
  // nothing, when either is not a terminal or another session is active.
  Status start(int input_fd, int output_fd);
  // Hands the terminal back: main screen, cursor, cooked mode with echo,
  // previous signal handlers. Safe to call more than once.
  void restore();
  // Takes the terminal again after the process was stopped and continued
  // (the shell had it meanwhile): raw mode, alternate screen cleared, cursor
  // hidden, bracketed paste. Whatever was drawn must be drawn again.
  Status resume();
  // The UI owns the terminal now: started, and not handed back for a stop.
  bool held() const;

  ResizeMsg size() const;
  // Writes all of `bytes`, retrying short writes.
  Status write(std::string_view bytes) const;
  // Readable when a signal has arrived; `takeSignals` drains it.
  int signalFd() const;
  std::vector<int> takeSignals() const;
  // Key sequences the terminal description names, for the decoder.
  void addKeySequences(KeyDecoder& decoder) const;

 private:
  Status enter();

  bool active_ = false;
  int input_fd_ = -1;
  int output_fd_ = -1;
  termios raw_{};
  // What puts the screen in the UI's state, at start and on every resume.
  std::string enter_;
  std::vector<std::pair<std::string, std::string>> key_sequences_;
};

}  // namespace tarvo::tui
