// The non-template machinery of the runtime: the pool that runs tasks and
// the pipe that wakes the UI thread when a result arrives.
#pragma once

#include <functional>
#include <memory>

namespace tarvo::tui {

// Runs jobs on up to `workers` background threads, started when needed.
// The threads are detached and share the queue by reference count, so
// destroying the pool never waits: a job blocked on a stuck shop keeps only
// its own thread alive, and queued jobs that have not started are dropped.
class TaskPool {
 public:
  explicit TaskPool(size_t workers);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void submit(std::function<void()> job);

 private:
  struct State;
  static void work(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
};

// A non-blocking pipe: `wake` from any thread makes `readFd` readable until
// `drain` on the UI thread.
class WakePipe {
 public:
  WakePipe();
  ~WakePipe();
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;

  int readFd() const { return fds_[0]; }
  void wake() const;
  void drain() const;

 private:
  int fds_[2]{-1, -1};
};

}  // namespace tarvo::tui
