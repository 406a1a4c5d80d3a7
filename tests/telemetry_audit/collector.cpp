/*
 * Serves HTTP on a thread of its own and records each POST before answering it, so a test can see
 * a request that is still held; one mutex and one condition variable serve both arrivals and
 * release.
 */
#include "collector.h"

namespace tarvo::test_support {

Collector::Collector(Answer answer) : answer_(answer) {
  server_.set_keep_alive_timeout(1);
  server_.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
    std::unique_lock lock(m_);
    received_.push_back({request.path, request.body, request.headers, std::chrono::steady_clock::now()});
    changed_.notify_all();
    // Waiting gives up the mutex, so other handlers and the test can go on.
    if (answer_ == Answer::Hang) changed_.wait(lock, [&] { return released_; });
    response.status = answer_ == Answer::ServerError ? 500 : 200;
    response.set_content(R"({"ok":true})", "application/json");
  });
  // Binding before the thread starts means url() has its port once the constructor returns.
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
}

Collector::~Collector() {
  // A handler still held would keep the join below waiting forever.
  release();
  server_.stop();
  thread_.join();
}

std::string Collector::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<Received> Collector::waitFor(size_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(m_);
  changed_.wait_for(lock, limit, [&] { return received_.size() >= count; });
  return received_;
}

std::vector<Received> Collector::received() {
  std::lock_guard lock(m_);
  return received_;
}

void Collector::release() {
  std::lock_guard lock(m_);
  released_ = true;
  changed_.notify_all();
}

}  // namespace tarvo::test_support
