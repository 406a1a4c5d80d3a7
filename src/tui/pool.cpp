// Worker threads and the wake pipe.
#include "tui/pool.h"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tarvo::tui {

// Queues jobs for detached worker threads, and wraps a pipe whose readable end signals that
// something happened. submit adds a job and may start a thread running work, which takes jobs in
// order until closed is set. Every field here is read and written under mu.
struct TaskPool::State {
  std::mutex mu;
  std::condition_variable ready;
  std::deque<std::function<void()>> jobs;
  size_t workers = 0;
  size_t idle = 0;
  size_t limit = 1;
  bool closed = false;
};

void TaskPool::work(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mu);
  for (;;) {
    ++state->idle;
    state->ready.wait(lock, [&] { return state->closed || !state->jobs.empty(); });
    --state->idle;
    if (state->closed) break;
    auto job = std::move(state->jobs.front());
    state->jobs.pop_front();
    // The job runs unlocked, so other workers and submit can go on meanwhile.
    lock.unlock();
    job();
    lock.lock();
  }
  --state->workers;
}

TaskPool::TaskPool(size_t workers) : state_(std::make_shared<State>()) { state_->limit = workers ? workers : 1; }

TaskPool::~TaskPool() {
  std::lock_guard lock(state_->mu);
  state_->closed = true;
  state_->jobs.clear();
  state_->ready.notify_all();
}

void TaskPool::submit(std::function<void()> job) {
  std::lock_guard lock(state_->mu);
  state_->jobs.push_back(std::move(job));
  // Idle workers still waking up are matched by their jobs still queued, so a thread starts only
  // when jobs outnumber idle workers.
  if (state_->jobs.size() > state_->idle && state_->workers < state_->limit) {
    std::thread([state = state_] { work(state); }).detach();
    ++state_->workers;
  }
  state_->ready.notify_one();
}

WakePipe::WakePipe() {
  if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
}

WakePipe::~WakePipe() {
  for (int fd : fds_)
    if (fd >= 0) close(fd);
}

void WakePipe::wake() const {
  char byte = 1;
  // A full pipe refuses the byte, but it is readable already, so the result can be ignored.
  [[maybe_unused]] ssize_t ignored = write(fds_[1], &byte, 1);
}

void WakePipe::drain() const {
  char buffer[64];
  while (read(fds_[0], buffer, sizeof buffer) > 0) {
  }
}

}  // namespace tarvo::tui
