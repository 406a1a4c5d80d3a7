#include "telemetry/delivery.h"

#include <gtest/gtest.h>

#include <atomic>

#include "collector.h"

namespace tarvo::telemetry {
namespace {

using namespace std::chrono_literals;
using test_support::Collector;
using test_support::Received;
using Clock = std::chrono::steady_clock;

Event numbered(int seq) {
  Event event;
  event.EventName = "api_request";
  event.Timestamp = "2025-03-01T14:05:09Z";
  event.Data = {{"seq", seq}};
  return event;
}

std::string bodyOf(const Event& event) {
  Batch batch;
  batch.events.push_back(event);
  return json::toJson(batch, json::Layout::Compact);
}

std::string header(const Received& r, const std::string& name) {
  auto it = r.headers.find(name);
  return it == r.headers.end() ? "(absent)" : it->second;
}

TEST(Delivery, PostsEachEventAloneInQueueOrderWithJsonAndBearer) {
  Collector collector;
  const DeliveryTarget target{true, collector.url(), "t0k"};
  Delivery delivery(256, 2s);
  delivery.start();
  for (int seq = 0; seq < 3; ++seq) ASSERT_TRUE(delivery.offer(numbered(seq), target));
  std::vector<Received> got = collector.waitFor(3);
  ASSERT_EQ(got.size(), 3u);
  for (int seq = 0; seq < 3; ++seq) {
    EXPECT_EQ(got[seq].path, "/api/v1/cli/telemetry.php");
    EXPECT_EQ(got[seq].body, bodyOf(numbered(seq)));
    EXPECT_EQ(header(got[seq], "Content-Type"), "application/json");
    EXPECT_EQ(header(got[seq], "Authorization"), "Bearer t0k");
    EXPECT_EQ(header(got[seq], "Accept"), "(absent)");
  }
}

TEST(Delivery, SendsNoAuthorizationWithoutToken) {
  Collector collector;
  const DeliveryTarget target{true, collector.url(), ""};
  Delivery delivery(256, 2s);
  delivery.start();
  delivery.offer(numbered(0), target);
  std::vector<Received> got = collector.waitFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(header(got[0], "Authorization"), "(absent)");
}

TEST(Delivery, DropsEventsWhoseTargetIsOffOrUnusable) {
  Collector collector;
  // Each event goes to its own target; only the last one is usable.
  const std::vector<DeliveryTarget> targets = {{false, collector.url(), ""},
                                               {true, "", ""},
                                               {true, "/api/v1/cli/telemetry.php", ""},
                                               {true, "file:///dev/null", ""},
                                               {true, collector.url("/last"), ""}};
  Delivery delivery(256, 2s);
  delivery.start();
  for (size_t seq = 0; seq < targets.size(); ++seq) delivery.offer(numbered(static_cast<int>(seq)), targets[seq]);
  // Events go in order, so when the last one arrives the others are done.
  std::vector<Received> got = collector.waitFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].path, "/last");
  EXPECT_EQ(got[0].body, bodyOf(numbered(4)));
}

TEST(Delivery, FullQueueDropsEventsAndNeverBlocksTheProducer) {
  Collector collector(Collector::Answer::Hang);
  const DeliveryTarget target{true, collector.url(), ""};
  Delivery delivery(256, 10s);
  delivery.start();
  ASSERT_TRUE(delivery.offer(numbered(0), target));
  ASSERT_EQ(collector.waitFor(1).size(), 1u);  // now in flight, held by the collector

  Clock::time_point before = Clock::now();
  int accepted = 0;
  for (int seq = 1; seq <= 300; ++seq) accepted += delivery.offer(numbered(seq), target) ? 1 : 0;
  // Blocking would mean waiting out the collector's 10 s; the bound leaves
  // room for a loaded machine.
  EXPECT_LT(Clock::now() - before, 5s);
  EXPECT_EQ(accepted, 256);

  collector.release();
  std::vector<Received> got = collector.waitFor(257);
  ASSERT_EQ(got.size(), 257u);
  for (int seq = 0; seq <= 256; ++seq) EXPECT_EQ(got[seq].body, bodyOf(numbered(seq)));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(collector.received().size(), 257u);
}

TEST(Delivery, GivesUpOnASilentCollectorAtTheTimeLimit) {
  Collector collector(Collector::Answer::Hang);
  const DeliveryTarget target{true, collector.url(), ""};
  Delivery delivery(256, 300ms);
  delivery.start();
  delivery.offer(numbered(0), target);
  delivery.offer(numbered(1), target);
  std::vector<Received> got = collector.waitFor(2, 5s);
  ASSERT_EQ(got.size(), 2u);
  // The 300 ms limit starts before the first request reaches the collector;
  // on a loaded machine that can take a while, so the gap is bounded below
  // loosely.
  EXPECT_GE(got[1].at - got[0].at, 150ms);
  EXPECT_EQ(got[1].body, bodyOf(numbered(1)));
}

TEST(Delivery, ErrorStatusIsNeitherRetriedNorStopsDelivery) {
  Collector collector(Collector::Answer::ServerError);
  const DeliveryTarget target{true, collector.url(), ""};
  Delivery delivery(256, 2s);
  delivery.start();
  for (int seq = 0; seq < 3; ++seq) delivery.offer(numbered(seq), target);
  ASSERT_EQ(collector.waitFor(3).size(), 3u);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(collector.received().size(), 3u);
}

TEST(Delivery, StopEndsARequestInFlightAndRefusesNewEvents) {
  Collector collector(Collector::Answer::Hang);
  const DeliveryTarget target{true, collector.url(), ""};
  Delivery delivery(256, 30s);
  delivery.start();
  delivery.offer(numbered(0), target);
  ASSERT_EQ(collector.waitFor(1).size(), 1u);
  Clock::time_point before = Clock::now();
  EXPECT_TRUE(delivery.stop());
  // libcurl looks at the abort flag about five times a second; waiting out
  // the 30 s limit is the fault, a loaded machine's delay is not.
  EXPECT_LT(Clock::now() - before, 5s);
  EXPECT_FALSE(delivery.offer(numbered(1), target));
}

}  // namespace
}  // namespace tarvo::telemetry
