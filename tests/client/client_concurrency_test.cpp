// One client shared by several threads, as the full-screen UI's loaders use
// it, beside other processes renewing the same sign-in; and the
// transport's time limit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>

#include "api/client.h"
#include "config/config.h"
#include "fake_shop.h"
#include "http/http.h"

namespace tarvo::testing {
namespace {

class TempHomeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvo-client-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    ::setenv("HOME", dir_.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

 private:
  std::string dir_;
};
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new TempHomeEnvironment);

TEST(SharedClient, SimultaneousExpiryCausesOneRefresh) {
  constexpr int kThreads = 4;
  FakeShop shop;
  std::barrier all_arrived(kThreads);
  shop.on("product.php", [&](const Recorded& r, httplib::Response& res) {
    bool fresh = r.header("Authorization") == "Bearer fresh";
    if (!fresh) all_arrived.arrive_and_wait();  // every thread holds a stale token at once
    res.status = fresh ? 200 : 401;
    res.set_content(fresh ? R"({"ok":true})" : R"({"ok":false,"error":"expired"})", "application/json");
  });
  shop.reply("refresh.php", 200, R"({"ok":true,"token":"fresh","refresh_token":"r2"})");

  config::Config cfg{.BaseURL = shop.baseUrl(), .Token = "stale", .RefreshToken = "r1"};
  ASSERT_FALSE(cfg.Save());  // the renewal is of the session saved there
  auto client = api::NewClient(cfg, false);
  std::vector<std::thread> threads;
  std::vector<Status> results(kThreads);
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] { results[i] = client->Request(api::kGet, "product.php?id=A"); });
  for (auto& t : threads) t.join();

  for (const auto& status : results) EXPECT_FALSE(status.has_value()) << status->text();
  int refreshes = 0;
  for (const auto& r : shop.requests()) refreshes += r.path == "refresh.php";
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(client->Token(), "fresh");
  EXPECT_EQ(client->RefreshToken(), "r2");
  auto saved = config::Load();
  ASSERT_FALSE(saved.error) << saved.error->text();
  EXPECT_EQ(saved.config.Token, "fresh");
  EXPECT_EQ(saved.config.RefreshToken, "r2");
}

// Another process holding the sign-in lock while it renews (here this
// test, on a descriptor of its own): it lets go after `hold`, having saved
// `renewed` when that is set.
class RenewalElsewhere {
 public:
  RenewalElsewhere(std::chrono::milliseconds hold, std::optional<config::Config> renewed) {
    std::string path = config::ConfigDir() + "/config.lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
    holder_ = std::thread([this, hold, renewed] {
      std::this_thread::sleep_for(hold);
      if (renewed) EXPECT_FALSE(renewed->Save());
      ::close(fd_);
    });
  }
  ~RenewalElsewhere() { holder_.join(); }
  RenewalElsewhere(const RenewalElsewhere&) = delete;
  RenewalElsewhere& operator=(const RenewalElsewhere&) = delete;

 private:
  int fd_ = -1;
  std::thread holder_;
};

// The wait for another process's renewal counts against the time limit of
// the request that needs it and ends at the user's interrupt; a renewal
// the other process saves in time is taken as it is.
TEST(SharedClient, WaitingForAnotherProcesssRenewalIsBounded) {
  using std::chrono::milliseconds;
  FakeShop shop;
  shop.on("product.php", [](const Recorded& r, httplib::Response& res) {
    bool fresh = r.header("Authorization") == "Bearer fresh";
    res.status = fresh ? 200 : 401;
    res.set_content(fresh ? R"({"ok":true})" : R"({"ok":false,"error":"expired"})", "application/json");
  });
  shop.replyIfAsked("refresh.php", 200, R"({"ok":true,"token":"fresh","refresh_token":"r2"})");
  const config::Config stale{.BaseURL = shop.baseUrl(), .Token = "stale", .RefreshToken = "r1"};
  config::Config renewed = stale;
  renewed.Token = "fresh";
  renewed.RefreshToken = "r2";
  struct Case {
    const char* name;
    milliseconds hold;
    std::optional<config::Config> saved_meanwhile;
    std::optional<ErrorKind> failure;
    std::optional<milliseconds> interrupted_after;
    milliseconds time_limit = milliseconds(1000);
  };
  const Case cases[] = {
      {"saved in time: taken", milliseconds(300), renewed, std::nullopt, std::nullopt},
      // Without a bound the client would wait and then renew itself.
      {"held past the limit: a timeout", milliseconds(2500), std::nullopt, ErrorKind::Timeout, std::nullopt},
      // Long before its time limit, and before the holder lets go.
      {"interrupted meanwhile", milliseconds(2500), std::nullopt, ErrorKind::Interrupted, milliseconds(200),
       milliseconds(20000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(stale.Save());
    std::atomic<bool> interrupt{false};
    auto client = api::NewClient(stale, false, {.abort = &interrupt}, c.time_limit);
    auto started = std::chrono::steady_clock::now();
    Status status;
    {
      RenewalElsewhere elsewhere(c.hold, c.saved_meanwhile);
      std::jthread user;
      if (c.interrupted_after)
        user = std::jthread([&interrupt, after = *c.interrupted_after] {
          std::this_thread::sleep_for(after);
          interrupt = true;
        });
      status = client->Request(api::kGet, "product.php?id=A");
      EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(2000));
    }
    ASSERT_EQ(status.has_value(), c.failure.has_value()) << (status ? status->text() : "no error");
    if (status) {
      EXPECT_EQ(status->kind(), *c.failure);
      EXPECT_NE(status->text().find("another tarvo process"), std::string::npos) << status->text();
    }
  }
  EXPECT_TRUE(shop.requestsTo("refresh.php").empty()) << "the other process's renewal is never repeated";
}

TEST(Transport, RequestsToOneShopShareAKeptAliveConnection) {
  FakeShop shop;
  shop.reply("product.php", 200, R"({"ok":true})");
  config::Config cfg{.BaseURL = shop.baseUrl()};
  auto client = api::NewClient(cfg, false);
  auto other_client = api::NewClient(cfg, false);  // as the UI's loaders and telemetry share the process
  for (api::Client* c : {client.get(), other_client.get(), client.get()})
    EXPECT_FALSE(c->Request(api::kGet, "product.php?id=A").has_value());
  std::set<std::string> connections;
  for (const auto& r : shop.requests()) connections.insert(r.header("REMOTE_PORT"));
  EXPECT_EQ(shop.requests().size(), 3u);
  EXPECT_EQ(connections.size(), 1u) << "one connection for the three requests";
}

TEST(Transport, TimeLimitEndsAStalledRequest) {
  FakeShop shop;
  shop.on("slow.php", [](const Recorded&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    res.set_content("{}", "application/json");
  });
  http::Request request{.method = "GET", .url = shop.baseUrl() + "/slow.php"};
  request.time_limit = std::chrono::milliseconds(200);
  http::Response response;
  auto err = http::send(request, response);
  ASSERT_TRUE(err.has_value());
  EXPECT_NE(err->text().find("timeout"), std::string::npos) << err->text();
  EXPECT_EQ(err->text().rfind("GET \"" + request.url + "\": ", 0), 0u);
}

}  // namespace
}  // namespace tarvo::testing
