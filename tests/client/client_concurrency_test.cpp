// One client shared by several threads, as the full-screen UI's loaders use
// it; and the transport's time limit.
#include <gtest/gtest.h>

#include <barrier>
#include <cstdlib>
#include <filesystem>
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
  auto client = api::NewClient(cfg, false);
  std::vector<std::thread> threads;
  std::vector<Status> results(kThreads);
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] { results[i] = client->Request("GET", "product.php?id=A"); });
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

TEST(Transport, RequestsToOneShopShareAKeptAliveConnection) {
  FakeShop shop;
  shop.reply("product.php", 200, R"({"ok":true})");
  config::Config cfg{.BaseURL = shop.baseUrl()};
  auto client = api::NewClient(cfg, false);
  auto other_client = api::NewClient(cfg, false);  // as the UI's loaders and telemetry share the process
  for (api::Client* c : {client.get(), other_client.get(), client.get()})
    EXPECT_FALSE(c->Request("GET", "product.php?id=A").has_value());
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
