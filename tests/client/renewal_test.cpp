// Token renewal under attack and under load: tokens that would inject
// headers are never sent or saved, and runs whose token expired together
// renew once between them.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "fake_shop.h"
#include "run_tarvo.h"

namespace tarvo::testing {
namespace {

const std::string kSearch = R"({"ok":true,"query":"x","page":1,"results":[]})";

bool anyRequestCarries(const FakeShop& shop, const std::string& header) {
  for (const auto& r : shop.requests())
    if (r.hasHeader(header)) return true;
  return false;
}

TEST(Renewal, TokensThatCouldEndTheirHeaderAreRefused) {
  FakeShop shop;
  shop.on("search.php", [](const Recorded& r, httplib::Response& res) {
    bool fresh = r.header("Authorization") == "Bearer fresh";
    res.status = fresh ? 200 : 401;
    res.set_content(fresh ? kSearch : R"({"ok":false,"error":"token expired"})", "application/json");
  });
  shop.reply("refresh.php", 200, R"({"ok":true,"token":"NEWTOK\r\nX-Injected: yes","refresh_token":"r2"})");

  TarvoHome renewing;
  renewing.pointAt(shop.baseUrl(), "stale", "r1");
  std::string before = renewing.readConfig();
  auto r = renewing.run({"search", "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("control characters or spaces"), std::string::npos) << r.err;
  EXPECT_EQ(renewing.readConfig(), before) << "the shop's bad token is not saved";
  EXPECT_EQ(shop.requests().size(), 2u) << "the request is not repeated with it";

  TarvoHome tampered;
  tampered.writeConfig(R"({"base_url":")" + shop.baseUrl() + R"(","token":"T\r\nX-Injected: yes"})");
  size_t sent = shop.requests().size();
  auto refused = tampered.run({"search", "x"}, "", {{"TARVO_TELEMETRY", "1"}});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("run 'tarvo login' again"), std::string::npos) << refused.err;
  EXPECT_EQ(shop.requests().size(), sent) << "nothing is sent with a token that holds CR LF";
  EXPECT_FALSE(anyRequestCarries(shop, "X-Injected"));
  for (const auto& body : shop.telemetryBodies()) EXPECT_EQ(body.find("X-Injected"), std::string::npos);
}

// A shop that rotates both tokens on every renewal and accepts each refresh
// token once, as a careful shop does.
class RotatingShop {
 public:
  RotatingShop() {
    shop.on("search.php", [this](const Recorded& r, httplib::Response& res) {
      std::lock_guard lock(mu_);
      bool current = r.header("Authorization") == "Bearer access-" + std::to_string(generation_);
      res.status = current ? 200 : 401;
      res.set_content(current ? kSearch : R"({"ok":false,"error":"token expired"})", "application/json");
    });
    shop.on("refresh.php", [this](const Recorded& r, httplib::Response& res) {
      std::lock_guard lock(mu_);
      if (nlohmann::json::parse(r.body).value("refresh_token", "") != "refresh-" + std::to_string(generation_)) {
        res.status = 401;
        res.set_content(R"({"ok":false,"error":"token expired"})", "application/json");
        return;
      }
      ++generation_;
      ++renewals;
      std::string g = std::to_string(generation_);
      res.set_content(R"({"ok":true,"token":"access-)" + g + R"(","refresh_token":"refresh-)" + g + "\"}",
                      "application/json");
    });
  }
  // Expires the access token: the next request needs a renewal.
  void expire() {
    std::lock_guard lock(mu_);
    ++generation_;
  }
  std::string refreshToken() {
    std::lock_guard lock(mu_);
    return "refresh-" + std::to_string(generation_);
  }
  FakeShop shop;
  std::atomic<int> renewals{0};

 private:
  std::mutex mu_;
  int generation_ = 0;
};

TEST(Renewal, ParallelRunsAfterExpiryRenewOnceAndAllSucceed) {
  RotatingShop rotating;
  TarvoHome home;
  // The saved refresh token stays valid; only the access token is stale.
  rotating.expire();
  home.pointAt(rotating.shop.baseUrl(), "access-0", rotating.refreshToken());

  constexpr int kRuns = 20;
  std::vector<RunResult> results(kRuns);
  std::vector<std::thread> runs;
  for (int i = 0; i < kRuns; ++i) runs.emplace_back([&, i] { results[i] = home.run({"search", "x"}); });
  for (auto& t : runs) t.join();

  for (const auto& r : results) EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(rotating.renewals.load(), 1);
  EXPECT_NE(home.readConfig().find("\"refresh_token\": \"refresh-2\""), std::string::npos) << home.readConfig();
}

}  // namespace
}  // namespace tarvo::testing
