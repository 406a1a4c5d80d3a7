// Background delivery of events to the collector: a bounded queue that never
// makes a producer wait, and one thread that posts each event on its own.
// Best effort throughout: a full queue, an unreachable collector or the end
// of the process loses events silently.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "telemetry/event.h"

namespace tarvo::telemetry {

// Where and whether to post an event: each run's own, so runs of one
// process side by side share the sender without sharing their settings.
struct DeliveryTarget {
  bool enabled = false;
  std::string url;
  std::string token;  // sent as "Authorization: Bearer <token>" when not empty
};

class Delivery {
 public:
  // `limit` bounds each request as a whole (connect, send, response).
  Delivery(size_t capacity, std::chrono::milliseconds limit);
  // Stops the thread; queued events are dropped.
  ~Delivery();
  Delivery(const Delivery&) = delete;
  Delivery& operator=(const Delivery&) = delete;

  // Queues the event for `target`; false (dropped) when `capacity` events
  // are waiting or after stop().
  bool offer(Event event, DeliveryTarget target);

  // Starts the sending thread on the first call; it is detached and runs
  // until stop().
  void start();

  // Ends a request in flight (within about 200 ms), drops what is queued and
  // lets the thread finish; true once it has (waits at most a second).
  bool stop();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace tarvo::telemetry
