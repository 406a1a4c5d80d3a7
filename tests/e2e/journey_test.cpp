// A customer's journey through the catalogue on the real binary against the
// bundled local shop: browsing, an expired sign-in renewed on the way, and
// the shop misbehaving on purpose.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "run_tarvo.h"
#include "tarvo_shop/server.h"

namespace tarvo::testing {
namespace {

using nlohmann::json;

class Journey : public ::testing::Test {
 protected:
  void SetUp() override {
    shop::ServerOptions options;
    options.enable_faults = true;
    options.password_iterations = 1000;
    options.token_ttl_seconds = 600;
    options.clock = [this] { return now.load(); };
    std::string error;
    server = shop::Server::start(options, error);
    ASSERT_TRUE(server) << error;
    home.pointAt(server->base_url());
  }

  httplib::Client http() const { return httplib::Client("127.0.0.1", server->port()); }

  // Signs the demo account in over the wire and stores the tokens as a
  // signed-in user's configuration holds them.
  void signIn() {
    auto client = http();
    auto session = client.Get((std::string(shop::kApiPath) + "/session.php").c_str());
    ASSERT_TRUE(session);
    std::string token = json::parse(session->body)["token"];
    httplib::Headers bearer = {{"Authorization", "Bearer " + token}};
    json credentials = {{"email", shop::kDefaultDemoEmail}, {"password", shop::kDefaultDemoPassword}};
    auto login = client.Post((std::string(shop::kApiPath) + "/login.php").c_str(), bearer, credentials.dump(),
                             "application/json");
    ASSERT_TRUE(login);
    json answer = json::parse(login->body);
    ASSERT_TRUE(answer["ok"].get<bool>()) << login->body;
    home.pointAt(server->base_url(), token, answer["refresh_token"]);
  }

  void fault(const json& settings) {
    auto answer = http().Post("/__admin/fault", settings.dump(), "application/json");
    ASSERT_TRUE(answer && answer->status == 200);
  }

  json runJson(const std::vector<std::string>& args) {
    std::vector<std::string> with_json = args;
    with_json.push_back("--json");
    auto r = home.run(with_json);
    EXPECT_EQ(r.status, 0) << r.err;
    return json::parse(r.out);
  }

  std::atomic<int64_t> now{1'800'000'000};
  std::unique_ptr<shop::Server> server;
  TarvoHome home;
};

TEST_F(Journey, FindsProductsThroughEveryCatalogueRoute) {
  auto top = home.run({"categories"});
  ASSERT_EQ(top.status, 0) << top.err;
  EXPECT_EQ(top.out.rfind("Top-level categories\n\n+", 0), 0u);
  EXPECT_NE(top.out.find("| TOL "), std::string::npos);

  json children = runJson({"category", "children", "TOL"});
  EXPECT_EQ(children["parent"]["kat"], "TOL");
  ASSERT_FALSE(children["items"].empty());
  std::string sub = children["items"][0]["kat"];

  json page = runJson({"browse", "--kat", sub, "--sort", "price_asc", "--per-page", "5"});
  ASSERT_EQ(page["results"].size(), 5u);
  EXPECT_EQ(page["per_page"], 5);
  for (size_t i = 1; i < page["results"].size(); ++i)
    EXPECT_LE(page["results"][i - 1]["price"].get<double>(), page["results"][i]["price"].get<double>());
  EXPECT_EQ(runJson({"discover", "--per-page", "100"})["per_page"], 50);

  json found = runJson({"search", "pompa air"});
  ASSERT_FALSE(found["results"].empty());
  std::string code = found["results"][0]["id"];
  auto detail = home.run({"product", code});
  EXPECT_EQ(detail.status, 0);
  EXPECT_NE(detail.out.find("ID: " + code), std::string::npos);
  EXPECT_NE(detail.out.find("\nSpecifications:\n+"), std::string::npos);

  auto missing = home.run({"product", "ZZ999"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err.rfind("\33[31mError: API error: ", 0), 0u) << missing.err;
}

TEST_F(Journey, ARefusedTokenIsRenewedOnTheWay) {
  signIn();
  json old = json::parse(home.readConfig());
  now += 3600;  // past the access token's lifetime: the catalogue still serves anonymous readers
  EXPECT_EQ(home.run({"search", "bor"}).status, 0);
  EXPECT_EQ(json::parse(home.readConfig()), old);

  fault({{"unauthorized_requests", 1}});
  auto r = home.run({"search", "bor"});
  EXPECT_EQ(r.status, 0) << r.err;
  json saved = json::parse(home.readConfig());
  EXPECT_NE(saved["token"], old["token"]);
  EXPECT_NE(saved["refresh_token"], old["refresh_token"]) << "the shop rotates refresh tokens";

  std::ifstream audit(home.dir() + "/.tarvo/logs/audit.log");
  std::string entries((std::istreambuf_iterator<char>(audit)), {});
  EXPECT_FALSE(entries.empty());
  for (const auto& token : {saved["token"], saved["refresh_token"], old["token"], old["refresh_token"]})
    EXPECT_EQ(entries.find(token.get<std::string>()), std::string::npos);
}

TEST_F(Journey, EveryKindOfBrokenAnswerIsReportedNotCrashedOn) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain_text", "failed to parse response: "},
      {"truncated_json", "failed to parse response: "},
      {"wrong_types", "json: cannot decode "},
      {"html_502", "HTTP 502: "},
  };
  for (const auto& [kind, start] : cases) {
    SCOPED_TRACE(kind);
    fault({{"reset", true}, {"malformed", kind}});
    auto r = home.run({"search", "bor"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("\33[31mError: " + start, 0), 0u) << r.err;
  }
  fault({{"reset", true}});
  EXPECT_EQ(home.run({"search", "bor"}).status, 0);
}

}  // namespace
}  // namespace tarvo::testing
