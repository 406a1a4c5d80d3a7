// One HTTP exchange over libcurl, with nothing added but the headers given.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "config/config.h"

namespace tarvo::http {

struct Request {
  std::string method;
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::optional<std::string> body;
  std::chrono::milliseconds time_limit{30000};
  // An answer body that grows past this many bytes ends the transfer: an
  // endless answer must not end the program instead.
  int64_t max_answer_bytes = config::kDefaultMaxAnswerBytes;
  // When set and true, the transfer is abandoned as soon as possible.
  const std::atomic<bool>* abort = nullptr;
  // Runs once on the transfer's thread when the request has gone out, while
  // the transfer waits for its answer: for work that can hide behind the
  // shop's time instead of adding to the caller's.
  std::function<void()> on_request_out;
};

struct Response {
  long status = 0;
  std::string body;
  // How long the shop asks to wait before asking again (its Retry-After
  // header, in seconds); 0 when it asks nothing.
  int64_t retry_after_seconds = 0;
};

// Sends the request. Failures carry the method and URL in double quotes and
// the reason; a time limit says "timeout" (kind Timeout), a refused
// connection says "connection refused", an answer over its limit says how
// large it may be (kind BadResponse).
Status send(const Request& request, Response& response);

}  // namespace tarvo::http
