// The shop's HTTP server with a deadline per request: cpp-httplib's own read
// timeout restarts with every byte, so a client sending one header byte
// every few seconds held a worker thread for as long as it liked, and twenty
// of them starved everyone else.
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>

namespace tarvo::shop {

class DeadlineServer : public httplib::Server {
 public:
  // Each request must arrive whole, from its first byte to its last, within
  // `limit`, or its connection is dropped. Set before listening.
  void set_request_deadline(std::chrono::milliseconds limit) { per_request_ = limit; }

 private:
  // Replaces the library's connection loop (which reads through its own
  // stream) with the same keep-alive loop over a stream that knows the
  // deadline; the library still parses and routes every request.
  bool process_and_close_socket(socket_t sock) override;

  std::chrono::milliseconds per_request_{5000};
};

// Why a request's Content-Length headers cannot be trusted, or empty: more
// than one differing value (also within one comma-separated header), or a
// value that is not a plain decimal number. Two readers of such a request
// can disagree about where its body ends.
std::string content_length_problem(const httplib::Request& request);

}  // namespace tarvo::shop
