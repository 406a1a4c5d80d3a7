#include "telemetry/delivery.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "http/http.h"

namespace tarvo::telemetry {

struct Delivery::Shared {
  Shared(size_t capacity, std::chrono::milliseconds limit) : capacity(capacity), limit(limit) {}

  struct Addressed {
    Event event;
    DeliveryTarget target;
  };

  // The next event, or none once stopping.
  std::optional<Addressed> next();
  void send(Addressed addressed);
  void finish();
  static void run(std::shared_ptr<Shared> self);

  const size_t capacity;
  const std::chrono::milliseconds limit;

  std::mutex m;
  std::condition_variable arrived;   // an event was queued, or stopping was set
  std::condition_variable finished;  // the thread is done
  std::deque<Addressed> queue;
  bool running = false;
  // Also read by the transfer's progress callback, without the mutex.
  std::atomic<bool> stopping{false};
  std::once_flag started;
};

namespace {

void post(const DeliveryTarget& target, std::string body, std::chrono::milliseconds limit,
          const std::atomic<bool>& stopping) {
  http::Request request{.method = "POST", .url = target.url, .headers = {"Content-Type: application/json"}};
  if (!target.token.empty()) request.headers.push_back("Authorization: Bearer " + target.token);
  request.body = std::move(body);
  request.time_limit = limit;
  request.abort = &stopping;
  http::Response ignored;
  (void)http::send(request, ignored);  // every failure just loses the event
}

}  // namespace

std::optional<Delivery::Shared::Addressed> Delivery::Shared::next() {
  std::unique_lock lock(m);
  arrived.wait(lock, [&] { return stopping || !queue.empty(); });
  if (stopping) return std::nullopt;
  Addressed addressed = std::move(queue.front());
  queue.pop_front();
  return addressed;
}

void Delivery::Shared::send(Addressed addressed) {
  const DeliveryTarget& where = addressed.target;
  if (!where.enabled || where.url.empty()) return;
  Batch batch;
  batch.events.push_back(std::move(addressed.event));
  std::string body = json::toJson(batch, json::Layout::Compact);
  if (body.empty()) return;
  post(where, std::move(body), limit, stopping);
}

void Delivery::Shared::finish() {
  std::lock_guard lock(m);
  running = false;
  finished.notify_all();
}

void Delivery::Shared::run(std::shared_ptr<Shared> self) {
  // Delivery is background work: on a busy machine the command itself
  // should get the processor first. Linux applies nice values per thread.
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
  try {
    while (std::optional<Addressed> addressed = self->next()) self->send(std::move(*addressed));
  } catch (...) {
    // Telemetry never takes the process down; the thread just ends.
  }
  self->finish();
}

Delivery::Delivery(size_t capacity, std::chrono::milliseconds limit)
    : shared_(std::make_shared<Shared>(capacity, limit)) {}

Delivery::~Delivery() { stop(); }

bool Delivery::offer(Event event, DeliveryTarget target) {
  std::lock_guard lock(shared_->m);
  if (shared_->stopping || shared_->queue.size() >= shared_->capacity) return false;
  shared_->queue.push_back({std::move(event), std::move(target)});
  shared_->arrived.notify_one();
  return true;
}

void Delivery::start() {
  std::call_once(shared_->started, [this] {
    std::lock_guard lock(shared_->m);
    try {
      // The thread keeps its own reference to the shared part: it is never
      // joined and may outlive this object.
      std::thread(&Shared::run, shared_).detach();
      shared_->running = true;
    } catch (const std::system_error&) {
      // No thread, no delivery; events just stay queued until dropped.
    }
  });
}

bool Delivery::stop() {
  std::unique_lock lock(shared_->m);
  shared_->stopping = true;
  shared_->queue.clear();
  shared_->arrived.notify_all();
  return shared_->finished.wait_for(lock, std::chrono::seconds(1), [&] { return !shared_->running; });
}

}  // namespace tarvo::telemetry
