// A shop's sign-in that rotates both tokens on every renewal and takes each
// refresh token once, as a careful shop does: generation N's pair is
// access-N and refresh-N, and refresh-N buys the pair N+1. Guarded: the
// fake shop answers on several threads.
#pragma once

#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "fake_shop.h"

namespace tarvo::testing {

class RotatingTokens {
 public:
  explicit RotatingTokens(int generation = 0) : generation_(generation) {}

  // Serves refresh.php on `shop`, which must not outlive this.
  void serveRenewals(FakeShop& shop) {
    shop.on("refresh.php", [this](const Recorded& r, httplib::Response& res) {
      std::lock_guard lock(mu_);
      if (nlohmann::json::parse(r.body).value("refresh_token", "") != "refresh-" + std::to_string(generation_)) {
        res.status = 401;
        res.set_content(kExpired, "application/json");
        return;
      }
      ++generation_;
      ++renewals_;
      std::string g = std::to_string(generation_);
      res.set_content(R"({"ok":true,"token":"access-)" + g + R"(","refresh_token":"refresh-)" + g + "\"}",
                      "application/json");
    });
  }

  // A handler that answers `answer` to a request carrying the current
  // access token, and refuses any other.
  FakeShop::Handler answering(std::string answer) {
    return [this, answer = std::move(answer)](const Recorded& r, httplib::Response& res) {
      bool current = r.header("Authorization") == "Bearer " + token("access-");
      res.status = current ? 200 : 401;
      res.set_content(current ? answer : kExpired, "application/json");
    };
  }

  // Expires the access token: the next request needs a renewal.
  void expire() {
    std::lock_guard lock(mu_);
    ++generation_;
  }

  // The current token of a kind: "access-" or "refresh-".
  std::string token(const std::string& prefix) {
    std::lock_guard lock(mu_);
    return prefix + std::to_string(generation_);
  }

  int renewals() {
    std::lock_guard lock(mu_);
    return renewals_;
  }

 private:
  static constexpr const char* kExpired = R"({"ok":false,"error":"token expired"})";
  std::mutex mu_;
  int generation_;
  int renewals_ = 0;
};

}  // namespace tarvo::testing
