// Token renewal under attack and under load: tokens that would inject
// headers are never sent or saved, runs whose token expired together renew
// once between them, a sign-out is never undone, and a renewal that cannot
// be saved is said.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

#include "config/config.h"
#include "fake_shop.h"
#include "in_process.h"
#include "rotating_tokens.h"
#include "run_tarvo.h"
#include "scratch_home.h"

namespace tarvo::testing {
namespace {

const std::string kSearch = R"({"ok":true,"query":"x","page":1,"results":[]})";

bool anyRequestCarries(const FakeShop& shop, const std::string& header) {
  for (const auto& r : shop.requests())
    if (r.hasHeader(header)) return true;
  return false;
}

// A shop where only the token "fresh" is accepted and refresh.php answers
// `refresh_answer`.
void acceptOnlyFreshToken(FakeShop& shop, const std::string& refresh_answer) {
  shop.on("search.php", [](const Recorded& r, httplib::Response& res) {
    bool fresh = r.header("Authorization") == "Bearer fresh";
    res.status = fresh ? 200 : 401;
    res.set_content(fresh ? kSearch : R"({"ok":false,"error":"token expired"})", "application/json");
  });
  shop.reply("refresh.php", 200, refresh_answer);
}

TEST(Renewal, TokensThatCouldEndTheirHeaderAreRefused) {
  FakeShop shop;
  acceptOnlyFreshToken(shop, R"({"ok":true,"token":"NEWTOK\r\nX-Injected: yes","refresh_token":"r2"})");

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
struct RotatingShop {
  RotatingShop() {
    shop.on("search.php", tokens.answering(kSearch));
    tokens.serveRenewals(shop);
  }

  RotatingTokens tokens;
  FakeShop shop;
};

TEST(Renewal, ParallelRunsAfterExpiryRenewOnceAndAllSucceed) {
  RotatingShop rotating;
  TarvoHome home;
  // The saved refresh token stays valid; only the access token is stale.
  rotating.tokens.expire();
  home.pointAt(rotating.shop.baseUrl(), "access-0", rotating.tokens.token("refresh-"));

  constexpr int kRuns = 20;
  std::vector<RunResult> results(kRuns);
  std::vector<std::thread> runs;
  for (int i = 0; i < kRuns; ++i) runs.emplace_back([&, i] { results[i] = home.run({"search", "x"}); });
  for (auto& t : runs) t.join();

  for (const auto& r : results) EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(rotating.tokens.renewals(), 1);
  EXPECT_NE(home.readConfig().find("\"refresh_token\": \"refresh-2\""), std::string::npos) << home.readConfig();
}

// A command that outlasts its sign-in: while it waits for the shop, the
// configuration is signed out (by a real `tarvo logout`) or pointed at
// another shop, and the shop then refuses its token. It renews nothing,
// saves nothing and fails as signed out.
TEST(Renewal, ACommandOutlastingItsSignInDoesNotSignBackIn) {
  struct Case {
    const char* name;
    std::function<void(const TarvoHome&, const std::string& base_url)> meanwhile;
  };
  const Case cases[] = {
      {"signed out",
       [](const TarvoHome& home, const std::string&) {
         auto logout = home.run({"logout"});
         EXPECT_EQ(logout.status, 0) << logout.err;
       }},
      {"pointed at another shop",
       [](const TarvoHome& home, const std::string& base_url) { home.pointAt(base_url + "/v2", "t9", "r9"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeShop shop;
    TarvoHome home;
    home.pointAt(shop.baseUrl(), "t1", "r1");
    shop.replyIfAsked("revoke.php", 200, R"({"ok":true})");
    shop.replyIfAsked("refresh.php", 200, R"({"ok":true,"token":"t2","refresh_token":"r2"})");
    std::mutex mu;
    std::string left_meanwhile;  // the configuration as the sign-out left it
    shop.on("cart/index.php", [&](const Recorded&, httplib::Response& res) {
      c.meanwhile(home, shop.baseUrl());
      std::lock_guard lock(mu);
      left_meanwhile = home.readConfig();
      res.status = 401;
      res.set_content(R"({"ok":false,"error":"token revoked"})", "application/json");
    });
    auto r = home.run({"cart", "view"});
    EXPECT_EQ(r.status, 4) << "signed out";
    EXPECT_EQ(r.err, "\33[31mError: API error: token revoked\33[0m\n");
    EXPECT_TRUE(shop.requestsTo("refresh.php").empty());
    EXPECT_EQ(shop.requestsTo("cart/index.php").size(), 1u);
    std::lock_guard lock(mu);
    EXPECT_EQ(home.readConfig(), left_meanwhile);
  }
}

// Ctrl-C while the shop answers a renewal: by then the shop has spent the
// old refresh token, so the renewal runs to its end and its tokens are
// saved before the run ends as interrupted; otherwise the next run would
// find a sign-in the shop no longer takes.
TEST(Renewal, AnInterruptDuringTheRenewalStillSavesTheNewTokens) {
  FakeShop shop;
  shop.reply("search.php", 401, R"({"ok":false,"error":"token expired"})");
  std::atomic<pid_t> running{0};
  shop.on("refresh.php", [&running](const Recorded&, httplib::Response& res) {
    while (running.load() == 0) std::this_thread::yield();
    ::kill(running.load(), SIGINT);
    // A slow answer: the client sees the interrupt while it waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    res.set_content(R"({"ok":true,"token":"fresh","refresh_token":"r2"})", "application/json");
  });
  TarvoHome home;
  home.pointAt(shop.baseUrl(), "stale", "r1");
  auto r = home.run({"search", "x"}, "", {}, [&running](pid_t pid) { running = pid; });
  EXPECT_EQ(r.status, 130) << r.err;
  auto saved = nlohmann::json::parse(home.readConfig());
  EXPECT_EQ(saved["token"], "fresh");
  EXPECT_EQ(saved["refresh_token"], "r2");
  EXPECT_EQ(shop.requestsTo("search.php").size(), 1u) << "the interrupted request is not sent again";
}

// Root may write anywhere, so the save is made to fail by a file size limit
// of nothing (with SIGXFSZ ignored, the write fails with EFBIG instead).
class NoFileGrows {
 public:
  NoFileGrows() {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit none{0, saved_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &none);
  }
  ~NoFileGrows() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  NoFileGrows(const NoFileGrows&) = delete;
  NoFileGrows& operator=(const NoFileGrows&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = SIG_DFL;
};

// A renewal that cannot be saved still serves the run, and the user hears
// that the next run will find the old sign-in.
TEST(Renewal, ARenewedSignInThatCannotBeSavedIsUsedAndWarnedAbout) {
  FakeShop shop;
  acceptOnlyFreshToken(shop, R"({"ok":true,"token":"fresh","refresh_token":"r2"})");
  const config::Config signed_in{.BaseURL = shop.baseUrl(), .Token = "stale", .RefreshToken = "r1"};
  ASSERT_FALSE(signed_in.Save());

  InProcessRun r;
  {
    NoFileGrows no_writes;
    r = runInProcess({"search", "x", "--no-telemetry", "--no-audit-log"}, "", config::Loaded{.config = signed_in});
  }
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.rfind("Warning: the renewed sign-in could not be saved: ", 0), 0u) << r.err;
  auto saved = config::Load();
  ASSERT_FALSE(saved.error) << saved.error->text();
  EXPECT_EQ(saved.config.Token, "stale");
}

}  // namespace
}  // namespace tarvo::testing
