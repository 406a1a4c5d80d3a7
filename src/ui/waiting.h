// What a person sees and can do while a command waits on the shop: after a
// short delay, a one-line spinner on standard error naming what is awaited;
// and Ctrl-C abandoning the wait, so that the program can put the line
// right and say how it ended instead of dying mid-line.
#pragma once

#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "ui/output.h"

namespace tarvo::ui {

class Waiting {
 public:
  static constexpr std::chrono::milliseconds kSpinnerDelay{300};

  // A spinner reading "`label`…" is drawn on `out`'s standard error when
  // `spinner` is true, once a wait has lasted `delay`. Clears the
  // interruption of any earlier run.
  Waiting(Printer& out, bool spinner, std::string label, std::chrono::milliseconds delay = kSpinnerDelay);
  ~Waiting();
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;

  // A wait begins and ends. Waits may overlap, from several threads: from
  // the first begin to the last end, Ctrl-C is caught and the spinner may
  // show. end() returns once the spinner's line is cleared.
  void begin();
  void end();

  // Raised by Ctrl-C during a wait: transfers watch it to abandon theirs.
  const std::atomic<bool>* interruptFlag() const;
  bool interrupted() const;

 private:
  void spin(uint64_t round);
  void catchInterrupt();
  void releaseInterrupt();

  Printer& out_;
  const bool spinner_on_;
  const std::string label_;
  const std::chrono::milliseconds delay_;
  std::mutex mu_;
  std::condition_variable wake_;
  int open_waits_ = 0;     // guarded by mu_
  uint64_t round_ = 0;     // guarded by mu_: moves on when the last wait ends
  std::thread spinner_;    // guarded by mu_
  bool catching_ = false;  // guarded by mu_
  struct sigaction previous_ {};
};

}  // namespace tarvo::ui
