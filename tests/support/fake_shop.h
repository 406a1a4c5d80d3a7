// A loopback HTTP server whose answers each test scripts, recording every
// request it receives. A stub that no request reached fails the test when
// the shop goes: a test that scripts an answer expects it to be asked for.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace tarvo::testing {

struct Recorded {
  std::string method;
  std::string target;  // path and query exactly as sent
  std::string path;    // relative to the API base, query removed
  std::string body;
  httplib::Headers headers;

  bool hasHeader(const std::string& name) const { return headers.count(name) != 0; }
  std::string header(const std::string& name) const;
  // "METHOD endpoint?query", the target relative to the API base.
  std::string line() const;
};

class FakeShop {
 public:
  using Handler = std::function<void(const Recorded&, httplib::Response&)>;

  FakeShop();
  ~FakeShop();
  FakeShop(const FakeShop&) = delete;
  FakeShop& operator=(const FakeShop&) = delete;

  // Answers requests for `endpoint` (relative to the API base, no query);
  // at least one must come before the shop goes.
  void on(const std::string& endpoint, Handler handler);
  // As on(), for an answer a test keeps ready without requiring it (a
  // command that must not get as far as this request, say).
  void onIfAsked(const std::string& endpoint, Handler handler);
  void reply(const std::string& endpoint, int status, std::string body, std::string content_type = "application/json");
  // As reply(), kept ready without requiring it: a fixture's answers for a
  // whole family, or an answer a command must not get as far as.
  void replyIfAsked(const std::string& endpoint, int status, std::string body,
                    std::string content_type = "application/json");

  std::string baseUrl() const;
  // Requests so far, telemetry posts left out.
  std::vector<Recorded> requests() const;
  // The requests so far for `endpoint` (relative to the API base, no query).
  std::vector<Recorded> requestsTo(const std::string& endpoint) const;
  // Bodies of the posts to the telemetry collector, in arrival order.
  std::vector<std::string> telemetryBodies() const;

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mu_;
  std::map<std::string, Handler> handlers_;
  std::set<std::string> required_;   // stubs that must be requested
  std::set<std::string> requested_;  // endpoints that were
  std::vector<Recorded> requests_;
  std::vector<std::string> telemetry_bodies_;
};

}  // namespace tarvo::testing
