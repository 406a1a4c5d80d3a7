/*
 * Serves scripted answers on a loopback port from a thread of its own and records what it is
 * asked. One dispatch function handles the registered methods: it records the request, looks up
 * the handler by endpoint and runs it. The test thread scripts and inspects while server threads
 * dispatch, so mu_ guards the maps and records they share. The destructor stops the server before
 * it checks that each required endpoint was requested.
 */
#include "fake_shop.h"

#include <chrono>

#include <gtest/gtest.h>

namespace tarvo::testing {

namespace {
const std::string kApiPrefix = "/api/v1/cli/";
}

std::string Recorded::header(const std::string& name) const {
  // A header sent more than once gives only one of its values here.
  auto it = headers.find(name);
  return it == headers.end() ? "" : it->second;
}

std::string Recorded::line() const {
  // rfind() from position 0 tests for a prefix: "/api/v1/cli/product.php?id=1" fetched with GET
  // gives "GET product.php?id=1". A target outside the API base stays whole.
  std::string relative = target.rfind(kApiPrefix, 0) == 0 ? target.substr(kApiPrefix.size()) : target;
  return method + " " + relative;
}

FakeShop::FakeShop() {
  server_.set_tcp_nodelay(true);
  server_.set_keep_alive_timeout(1);
  // Registered per method rather than before routing: only then has the
  // server read the request body.
  auto dispatch = [this](const httplib::Request& req, httplib::Response& res) {
    Recorded r{req.method, req.target, req.path, req.body, req.headers};
    if (r.path.rfind(kApiPrefix, 0) == 0) r.path.erase(0, kApiPrefix.size());
    // The handler is copied under the lock but called after its release, so a slow one does not
    // hold up other requests, and one that calls requests() does not deadlock.
    Handler handler;
    {
      std::lock_guard lock(mu_);
      if (r.path == "telemetry.php")
        telemetry_bodies_.push_back(r.body);
      else
        requests_.push_back(r);
      auto it = handlers_.find(r.path);
      if (it != handlers_.end()) handler = it->second;
      // Counts as asked for even without a handler, so a stub scripted after the request is
      // satisfied too.
      requested_.insert(r.path);
    }
    if (handler) {
      handler(r, res);
    } else {
      res.status = 404;
      res.set_content(R"({"ok":false,"error":"no such endpoint"})", "application/json");
    }
  };
  server_.Get(".*", dispatch);
  server_.Post(".*", dispatch);
  server_.Put(".*", dispatch);
  server_.Delete(".*", dispatch);
  server_.Patch(".*", dispatch);
  server_.Options(".*", dispatch);
  // Binding happens before the thread starts, so the port is known when the constructor returns. A
  // failed bind gives a port below zero, which also skips the wait below.
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // stop() does nothing to a server whose loop has not started yet, which
  // then blocks in accept for good: a fixture made and dropped without a
  // request would hang its destructor. Wait (bounded) for the loop.
  for (int i = 0; port_ > 0 && !server_.is_running() && i < 5000; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeShop::~FakeShop() {
  server_.stop();
  thread_.join();
  // Read without the lock, which is fine only because the join above has ended the server's loop.
  for (const std::string& endpoint : required_)
    if (requested_.count(endpoint) == 0)
      ADD_FAILURE() << "the scripted answer of " << endpoint << " was never asked for";
}

void FakeShop::on(const std::string& endpoint, Handler handler) {
  // onIfAsked() takes and releases mu_ itself. Locking before this call would deadlock, as the
  // mutex is not recursive.
  onIfAsked(endpoint, std::move(handler));
  std::lock_guard lock(mu_);
  required_.insert(endpoint);
}

void FakeShop::onIfAsked(const std::string& endpoint, Handler handler) {
  std::lock_guard lock(mu_);
  // Scripting an endpoint again replaces its earlier answer, so a test can override what its
  // fixture set.
  handlers_[endpoint] = std::move(handler);
}

namespace {
FakeShop::Handler answer(int status, std::string body, std::string content_type) {
  // Captures by value because the handler outlives this call and may run many times.
  return [=](const Recorded&, httplib::Response& res) {
    res.status = status;
    res.set_content(body, content_type);
  };
}
}  // namespace

void FakeShop::reply(const std::string& endpoint, int status, std::string body, std::string content_type) {
  on(endpoint, answer(status, std::move(body), std::move(content_type)));
}

void FakeShop::replyIfAsked(const std::string& endpoint, int status, std::string body, std::string content_type) {
  onIfAsked(endpoint, answer(status, std::move(body), std::move(content_type)));
}

std::string FakeShop::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/v1/cli"; }

std::vector<Recorded> FakeShop::requests() const {
  // Returns a copy made under the lock, so a test can walk through it while more requests arrive.
  std::lock_guard lock(mu_);
  return requests_;
}

std::vector<Recorded> FakeShop::requestsTo(const std::string& endpoint) const {
  std::vector<Recorded> matching;
  for (const auto& r : requests())
    if (r.path == endpoint) matching.push_back(r);
  return matching;
}

}  // namespace tarvo::testing

namespace tarvo::testing {

std::vector<std::string> FakeShop::telemetryBodies() const {
  std::lock_guard lock(mu_);
  return telemetry_bodies_;
}

}  // namespace tarvo::testing
