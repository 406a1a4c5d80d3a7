// A collector on the loopback interface that records what is posted to it.
// It answers at once, or with `hang` holds every request until release().
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::test_support {

struct Received {
  std::string path;
  std::string body;
  httplib::Headers headers;
  std::chrono::steady_clock::time_point at;
};

class Collector {
 public:
  enum class Answer { Now, Hang, ServerError };

  explicit Collector(Answer answer = Answer::Now);
  ~Collector();

  std::string url(std::string_view path = "/api/v1/cli/telemetry.php") const;
  // Waits up to `limit` until `count` requests have arrived; returns them all.
  std::vector<Received> waitFor(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10));
  std::vector<Received> received();
  // Lets held requests (and later ones) be answered.
  void release();

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  Answer answer_;
  std::mutex m_;
  std::condition_variable changed_;
  std::vector<Received> received_;
  bool released_ = false;
};

}  // namespace tarvo::test_support
