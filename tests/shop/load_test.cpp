// The shop under load: many clients at once, or slow work in progress.
// Slower than the other shop tests (seconds each): they carry the ctest
// label "shop-load".
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "raw_connection.h"
#include "shop_fixture.h"

namespace tarvo::shop::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class SlowClientLoad : public ShopFixture {
 protected:
  // No slow client reaches its deadline during the test: all of them press
  // on the shop from start to end.
  void adjust(ServerOptions& options) override { options.request_timeout_ms = 30000; }
};

// 128 clients each send a request one byte a second, as many as the shop
// has workers eight times over. The shop holds every one of them, and a
// normal request is answered within a second all along; it used to wait
// for a worker behind them for half a minute.
TEST_F(SlowClientLoad, NormalRequestsAreAnsweredWhile128ClientsTrickle) {
  constexpr int kSlowClients = 128;
  const std::string request = "GET /api/v1/cli/categories.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: xxxxxxxxxx";
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < kSlowClients; ++i) {
    slow.push_back(std::make_unique<RawConnection>(server_->port()));
    ASSERT_TRUE(slow.back()->connected());
    slow.back()->send(request.substr(0, 1));
  }
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    for (size_t at = 1; at < request.size() && !done; ++at) {
      std::this_thread::sleep_for(1s);
      for (auto& connection : slow) connection->send(request.substr(at, 1));
    }
  });
  std::this_thread::sleep_for(1s);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const auto started = Clock::now();
    const Answer answer = get("categories.php");
    EXPECT_EQ(answer.status, 200) << answer.raw;
    EXPECT_LT(Clock::now() - started, 1s);
    std::this_thread::sleep_for(500ms);
  }
  done = true;
  trickle.join();
  int still_open = 0;
  for (const auto& connection : slow) still_open += connection->open() ? 1 : 0;
  EXPECT_EQ(still_open, kSlowClients) << "the load held throughout";
}

class SlowHashing : public ShopFixture {
 protected:
  void adjust(ServerOptions& options) override { options.password_iterations = 500'000; }
};

// Hashing a password is slow on purpose; other requests go on meanwhile.
// It used to hold the shop-wide database lock: every request waited for
// every sign-in, and at most the one already under way was answered while a
// sign-in hashed. Counting answers instead of timing them holds on a fast
// machine and a loaded one alike.
TEST_F(SlowHashing, OtherRequestsGoOnWhileASignInHashes) {
  std::atomic<bool> signed_in{false};
  std::thread signer([&] {
    sign_in();
    signed_in = true;
  });
  int answered_meanwhile = 0;
  while (!signed_in) {
    EXPECT_EQ(get("categories.php").status, 200);
    if (!signed_in) ++answered_meanwhile;
  }
  signer.join();
  EXPECT_GE(answered_meanwhile, 10);
}

}  // namespace
}  // namespace tarvo::shop::testing
