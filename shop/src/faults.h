// Test-only fault injection: latency, hanging requests, forced 401 answers
// and malformed bodies, switched by the admin endpoint when the server was
// started with faults enabled.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "api.h"

namespace tarvo::shop {

enum class Malformed { none, plain_text, truncated_json, wrong_types, html_502 };

// What to do to one request.
struct FaultAction {
  int latency_ms = 0;
  bool hang = false;
  bool unauthorized = false;
  Malformed malformed = Malformed::none;
};

struct RawResponse {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
};

class FaultInjector {
 public:
  // Applies settings from the admin endpoint's body; returns the problem
  // when the body is refused, in which case nothing changes.
  std::optional<std::string> configure(const Json& settings);
  Json describe() const;

  // The faults for one request to `endpoint`, using up the counted ones.
  FaultAction take(std::string_view endpoint);

  // Waits for the given time; false when cut short because the server stops.
  bool pause(std::chrono::milliseconds duration);
  std::chrono::milliseconds hang_duration() const;

  // Releases every waiting request; later pauses return at once.
  void stop();

 private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  int latency_ms_ = 0;
  int hang_requests_ = 0;
  int hang_ms_ = 40000;
  int unauthorized_requests_ = 0;
  Malformed malformed_ = Malformed::none;
  int malformed_requests_ = 0;
  std::string endpoint_;  // empty: every endpoint but the telemetry collector
};

// Spoils a finished response the way the fault asks.
void spoil(Malformed fault, RawResponse& response);

}  // namespace tarvo::shop
