// The telemetry collector's store: the newest events only, each of bounded
// size, kept in memory apart from the database, so a command's telemetry
// neither waits behind the command's own requests nor holds them up.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "api.h"

namespace tarvo::shop {

class TelemetryLog {
 public:
  static constexpr size_t kKeptEvents = 1000;
  static constexpr size_t kMaxEventBytes = 4096;  // as compact JSON

  // Keeps the events in order; beyond kKeptEvents the oldest fall out.
  // Safe from any thread.
  void add(std::vector<std::string> events);
  // Every kept event, oldest first.
  Json events() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> events_;  // compact JSON
};

}  // namespace tarvo::shop
