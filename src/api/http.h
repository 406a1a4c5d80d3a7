// One HTTP exchange over libcurl, with nothing added but the headers given.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"

namespace tarvo::api {

struct HttpRequest {
  std::string method;
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::optional<std::string> body;
  std::chrono::milliseconds time_limit{30000};
  // When set and true, the transfer is abandoned as soon as possible.
  const std::atomic<bool>* abort = nullptr;
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

// Sends the request. Failures carry the method and URL in double quotes and
// the reason; a time limit says "timeout", a refused connection says
// "connection refused".
Status send(const HttpRequest& request, HttpResponse& response);

// Runs `then` on the thread of each transfer whose request has gone out,
// while that transfer waits for its answer: for work that can hide behind
// the shop's time instead of adding to the command's. Also keeps such work
// away from libcurl's load, which a second live thread makes ~0.2 ms slower.
// The last hook given wins; nullptr removes it.
void onEachRequestOut(void (*then)());

}  // namespace tarvo::api
