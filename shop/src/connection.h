// The shop's HTTP server: a connection reaches a worker thread only once a
// whole request has arrived. One thread, the gate, waits on every open
// connection at once and keeps what each sends, so clients that trickle
// their bytes hold no worker however many they are, and each is dropped at
// its request deadline. The gate frames every request itself (see
// request_framing.h) and the worker hands the HTTP library exactly that
// request's bytes: the library never waits on a socket for a request and
// never reads past one into the next.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "request_framing.h"

namespace tarvo::shop {

struct ConnectionLimits {
  // A request must arrive whole within this time from its first byte, or
  // its connection is dropped without an answer.
  std::chrono::milliseconds request_deadline{5000};
  FramingLimits framing;
  size_t workers = 16;
};

class GatedServer : public httplib::Server {
 public:
  GatedServer();
  ~GatedServer() override;

  // Set before listening.
  void set_limits(const ConnectionLimits& limits) { limits_ = limits; }

  // Binds as the library does (port 0 picks a free one), with a listen
  // backlog for many clients connecting at once where the library's holds
  // five. Returns the port, or -1.
  int bind(const std::string& host, int port);

 private:
  class Gate;
  struct Connection;

  // The library hands every accepted socket over here; it goes to the gate.
  bool process_and_close_socket(socket_t sock) override;
  // On a worker: answers the request in the first `length` bytes of the
  // connection, all arrived. True when the connection stays open for its
  // next request; its bytes then start with what arrived of it.
  bool serve(Connection& connection, size_t length);

  ConnectionLimits limits_;
  Gate* gate_ = nullptr;  // owned by the library's accept loop while it runs
};

}  // namespace tarvo::shop
