/*
 * Drives the shop's admin fault switch over HTTP and checks how ordinary requests answer
 * afterwards: forced refusals, spoiled bodies, delays and hangs. A test first posts its settings
 * with set_faults(), then sends requests whose order matters, because a fault is used up by the
 * requests it hits. The telemetry tests post events and read them back through an admin path. Each
 * test runs against a server of its own, so a fault left over in one cannot reach the next.
 */
#include <chrono>
#include <thread>

#include "shop_fixture.h"

namespace tarvo::shop::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

using DefaultServerTest = ShopFixture;

TEST_F(DefaultServerTest, FaultInjectionIsOffByDefault) {
  expect_refused(post_path("/__admin/fault", {{"unauthorized_requests", 5}}), 404);
  expect_refused(get_path("/__admin/telemetry"), 404);
  EXPECT_EQ(get("categories.php").status, 200);
}

class FaultTest : public ShopFixture {
 protected:
  // SetUp calls this before it starts the server, so the admin paths that answer 404 in the test
  // above exist from the first request.
  void adjust(ServerOptions& options) override { options.enable_faults = true; }
  void set_faults(const Json& settings) {
    const Answer answer = post_path("/__admin/fault", settings);
    ASSERT_EQ(answer.status, 200) << answer.raw;
  }
};

TEST_F(FaultTest, ForcedUnauthorizedAnswersCountDown) {
  // Sign in before setting the fault: sign_in() makes two requests of its own, which would use up
  // both refusals.
  const std::string token = sign_in().token;
  set_faults({{"unauthorized_requests", 2}});
  // The count is shared between endpoints: the cart takes the first refusal, the categories the
  // second, and the third request goes through. The same token then works again, so a forced 401
  // does not end the session.
  expect_refused(get("cart/index.php", token), 401);
  expect_refused(get("categories.php"), 401);
  EXPECT_EQ(get("cart/index.php", token).status, 200);
}

TEST_F(FaultTest, MalformedBodiesTakeEachRequestedShape) {
  struct Case {
    const char* mode;
    int status;
    bool json_object;
  };
  // Only wrong_types still parses to an object. The others reach the test as a discarded value,
  // for which is_object() is false.
  const Case cases[] = {
      {"plain_text", 200, false},
      {"truncated_json", 200, false},
      {"html_502", 502, false},
      {"wrong_types", 200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    set_faults({{"malformed", c.mode}});
    const Answer spoiled = get("product.php?id=TM279");
    EXPECT_EQ(spoiled.status, c.status);
    EXPECT_EQ(spoiled.body.is_object(), c.json_object) << spoiled.raw;
    // A shape set without a count spoils one answer, so the second request for the same product
    // must be normal again.
    EXPECT_EQ(get("product.php?id=TM279").body["product"]["price"].is_number(), true) << "fault outlived its count";
  }
  set_faults({{"malformed", "wrong_types"}});
  const Json retyped = get("product.php?id=TM279").body;
  EXPECT_EQ(retyped["ok"], true);
  EXPECT_TRUE(retyped["product"]["price"].is_string());
  EXPECT_TRUE(retyped["product"]["name"].is_number());
}

TEST_F(FaultTest, FaultsCanTargetOneEndpointAndBeReset) {
  // The categories do not match the endpoint and pass. The first browse.php request uses one of
  // the three refusals, so without the reset the next one would get a 401 too.
  set_faults({{"unauthorized_requests", 3}, {"endpoint", "browse.php"}});
  EXPECT_EQ(get("categories.php").status, 200);
  expect_refused(get("browse.php"), 401);
  set_faults({{"reset", true}});
  EXPECT_EQ(get("browse.php").status, 200);
  expect_refused(post_path("/__admin/fault", {{"malformed", "sometimes"}}), 400);
  expect_refused(post_path("/__admin/fault", {{"latency_ms", -1}}), 400);
}

TEST_F(FaultTest, LatencyAndBoundedHangDelayTheAnswer) {
  set_faults({{"latency_ms", 200}});
  auto started = steady_clock::now();
  EXPECT_EQ(get("categories.php").status, 200);
  // Only a lower bound is checked: a busy machine can make the answer later, but not earlier.
  EXPECT_GE(steady_clock::now() - started, milliseconds(200));

  // The reset and the new fault travel in one body, so the reset must clear the old settings
  // without wiping the hang that comes with it.
  set_faults({{"reset", true}, {"hang_requests", 1}, {"hang_ms", 300}});
  started = steady_clock::now();
  expect_refused(get("categories.php"), 504);
  EXPECT_GE(steady_clock::now() - started, milliseconds(300));
}

TEST_F(FaultTest, StoppingReleasesAHangingRequest) {
  // The hang would last ten minutes, so a stop within five seconds can only mean that the waiting
  // request was let go.
  set_faults({{"hang_requests", 1}, {"hang_ms", 600000}});
  std::thread caller([this] { get("categories.php"); });
  // Gives the request time to arrive and start hanging before the server stops.
  std::this_thread::sleep_for(milliseconds(200));
  const auto started = steady_clock::now();
  server_->stop();
  EXPECT_LT(steady_clock::now() - started, std::chrono::seconds(5));
  caller.join();
}

TEST_F(FaultTest, CollectorStoresEveryEvent) {
  const Json events = {
      {{"schema_version", "v1"}, {"event_name", "command_start"}, {"data", {{"command", "tarvo search"}}}},
      {{"schema_version", "v1"}, {"event_name", "api_request"}, {"data", {{"status_code", 200}}}}};
  // The events go out in separate posts, and the final comparison expects both in order: the
  // collector appends, and the refused post adds nothing.
  EXPECT_EQ(post("telemetry.php", {{"events", Json::array({events[0]})}}).status, 200);
  EXPECT_EQ(post("telemetry.php", {{"events", Json::array({events[1]})}}).status, 200);
  expect_refused(post("telemetry.php", {{"events", "not a list"}}), 400);
  EXPECT_EQ(get_path("/__admin/telemetry").body["events"], events);
}

// The collector keeps the newest events, each of bounded size: 30 posts of
// big events once took 30 MB that stayed for good.
TEST_F(FaultTest, CollectorKeepsTheNewestEventsOfBoundedSize) {
  for (int post_number = 0; post_number < 11; ++post_number) {
    Json events = Json::array();
    // Numbers the events 0 to 1099 across the 11 posts. With 1000 kept, the oldest 100 drop out,
    // which leaves 100 at the front and 1099 at the back.
    for (int i = 0; i < 100; ++i) events.push_back({{"event_name", "n"}, {"data", {{"n", post_number * 100 + i}}}});
    ASSERT_EQ(post("telemetry.php", {{"events", events}}).status, 200);
  }
  const Json big = {{"event_name", "big"}, {"data", {{"text", std::string(4096, 'x')}}}};
  expect_refused(post("telemetry.php", {{"events", Json::array({big})}}), 413);

  const Json kept = get_path("/__admin/telemetry").body["events"];
  ASSERT_EQ(kept.size(), 1000u);
  EXPECT_EQ(kept.front()["data"]["n"], 100);
  EXPECT_EQ(kept.back()["data"]["n"], 1099);
}

}  // namespace
}  // namespace tarvo::shop::testing
