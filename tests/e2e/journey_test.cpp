// A customer's journey through the catalogue on the real binary against the
// bundled local shop: browsing, an expired sign-in renewed on the way, and
// the shop misbehaving on purpose.
#include "journey_fixture.h"

namespace tarvo::testing {
namespace {

using nlohmann::json;

class Journey : public JourneyTest {
 protected:
  void SetUp() override {
    // Has to precede the first run. Several runs below call home.run directly, which passes no
    // extra environment and keeps nothing in `printed`.
    run_environment.clear();  // this customer never turned telemetry on
    shop::ServerOptions options;
    options.enable_faults = true;
    options.token_ttl_seconds = 600;
    // The shop reads its time from `now`, so adding to `now` ages tokens without waiting.
    options.clock = [this] { return now.load(); };
    startShop(options);
  }

  void fault(const json& settings) {
    auto answer = http().Post("/__admin/fault", settings.dump(), "application/json");
    ASSERT_TRUE(answer && answer->status == 200);
  }
};

TEST_F(Journey, FindsProductsThroughEveryCatalogueRoute) {
  auto top = home.run({"categories"});
  ASSERT_EQ(top.status, 0) << top.err;
  EXPECT_EQ(top.out.rfind("Top-level categories\n\n+", 0), 0u);
  EXPECT_NE(top.out.find("| TOL "), std::string::npos);

  json children = runJson({"category", "children", "TOL"});
  EXPECT_EQ(children["parent"]["kat"], "TOL");
  ASSERT_FALSE(children["items"].empty());
  // The subcategory is taken from the answer, so the test names only the top-level TOL.
  std::string sub = children["items"][0]["kat"];

  json page = runJson({"browse", "--kat", sub, "--sort", "price_asc", "--per-page", "5"});
  ASSERT_EQ(page["results"].size(), 5u);
  EXPECT_EQ(page["per_page"], 5);
  // Compares each price with the one before it; equal prices are in order too.
  for (size_t i = 1; i < page["results"].size(); ++i)
    EXPECT_LE(page["results"][i - 1]["price"].get<double>(), page["results"][i]["price"].get<double>());
  // 100 is asked for and 50 reported, so oversized pages are capped, not refused.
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
  signIn(home);
  json old = json::parse(home.readConfig());
  now += 3600;  // past the access token's lifetime: the catalogue still serves anonymous readers
  EXPECT_EQ(home.run({"search", "bor"}).status, 0);
  // An hour exceeds the 600-second lifetime, yet the search succeeds and the saved configuration
  // stays the same: age alone does not cause a renewal.
  EXPECT_EQ(json::parse(home.readConfig()), old);

  // Makes the shop refuse one request. The run must still succeed, which takes a renewal and a
  // second attempt, and must save both new tokens.
  fault({{"unauthorized_requests", 1}});
  auto r = home.run({"search", "bor"});
  EXPECT_EQ(r.status, 0) << r.err;
  json saved = json::parse(home.readConfig());
  EXPECT_NE(saved["token"], old["token"]);
  EXPECT_NE(saved["refresh_token"], old["refresh_token"]) << "the shop rotates refresh tokens";

  const std::string entries = log("audit.log");
  EXPECT_FALSE(entries.empty());
  // Old and new tokens are both searched for, since the renewal handles the two pairs.
  for (const auto& token : {saved["token"], saved["refresh_token"], old["token"], old["refresh_token"]})
    EXPECT_EQ(entries.find(token.get<std::string>()), std::string::npos);
}

TEST_F(Journey, EveryKindOfBrokenAnswerIsReportedNotCrashedOn) {
  // Each fault is paired with the start of its message: text that is not JSON fails to parse,
  // while valid JSON with the wrong types fails later, in decoding.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain_text", "failed to parse response: "},
      {"truncated_json", "failed to parse response: "},
      {"wrong_types", "json: cannot decode "},
      {"html_502", "HTTP 502: "},
  };
  for (const auto& [kind, start] : cases) {
    SCOPED_TRACE(kind);
    // The reset clears the previous case's fault, so each case meets only its own.
    fault({{"reset", true}, {"malformed", kind}});
    auto r = home.run({"search", "bor"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("\33[31mError: " + start, 0), 0u) << r.err;
  }
  // With the faults gone the same search works, so the broken answers left nothing harmful behind
  // in `home`.
  fault({{"reset", true}});
  EXPECT_EQ(home.run({"search", "bor"}).status, 0);
}

}  // namespace
}  // namespace tarvo::testing
