#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <latch>
#include <thread>
#include <vector>

#include <sqlite3.h>
#include <unistd.h>

#include "shop_fixture.h"

namespace tarvo::shop::testing {
namespace {

using AuthTest = ShopFixture;

TEST_F(AuthTest, SessionTokenBecomesAccessTokenAfterLogin) {
  const std::string token = get("session.php").body.value("token", "");
  ASSERT_FALSE(token.empty());
  const Answer pending = get("introspect.php", token);
  EXPECT_EQ(pending.body["active"], false);
  expect_refused(get("cart/index.php", token), 401);

  const Answer login = post("login.php", {{"email", kDefaultDemoEmail}, {"password", kDefaultDemoPassword}}, token);
  ASSERT_EQ(login.status, 200) << login.raw;
  EXPECT_EQ(login.body["user"]["email"], kDefaultDemoEmail);
  EXPECT_FALSE(login.body["user"]["address"].get<std::string>().empty());
  EXPECT_FALSE(login.body["refresh_token"].get<std::string>().empty());

  const Answer active = get("introspect.php", token);
  EXPECT_EQ(active.body["active"], true);
  EXPECT_EQ(active.body["email"], kDefaultDemoEmail);
  EXPECT_EQ(active.body["exp"], now_.load() + kTokenTtl);
  EXPECT_EQ(get("cart/index.php", token).status, 200);
  // A session token signs in once.
  expect_refused(post("login.php", {{"email", kOtherEmail}, {"password", kOtherPassword}}, token), 409);
}

TEST_F(AuthTest, BadSignInsAreRefused) {
  struct Case {
    const char* email;
    const char* password;
    bool with_session;
    int status;
  };
  const Case cases[] = {
      {kDefaultDemoEmail, "wrong-password", true, 403},
      {"nobody@lumendra.test", kDefaultDemoPassword, true, 403},
      {kDefaultDemoEmail, "", true, 403},
      {"", kDefaultDemoPassword, true, 400},
      {kDefaultDemoEmail, kDefaultDemoPassword, false, 401},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.email) + " / " + c.password);
    const std::string token = c.with_session ? get("session.php").body.value("token", "") : "";
    expect_refused(post("login.php", {{"email", c.email}, {"password", c.password}}, token), c.status);
  }
}

TEST_F(AuthTest, ExpiredAccessTokenIsRenewedByRotatingRefreshToken) {
  const SignIn first = sign_in();
  advance_clock(kTokenTtl + 1);
  expect_refused(get("cart/index.php", first.token), 401);
  expect_refused(get("introspect.php", first.token), 401);

  const Answer renewed = post("refresh.php", {{"refresh_token", first.refresh_token}});
  ASSERT_EQ(renewed.status, 200) << renewed.raw;
  const std::string token = renewed.body["token"];
  const std::string rotated = renewed.body["refresh_token"];
  EXPECT_NE(token, first.token);
  EXPECT_NE(rotated, first.refresh_token);
  EXPECT_EQ(get("cart/index.php", token).status, 200);
  EXPECT_EQ(get("introspect.php", token).body["version"], 2);

  // The spent refresh token is refused; its successor works exactly once.
  expect_refused(post("refresh.php", {{"refresh_token", first.refresh_token}}), 401);
  EXPECT_EQ(post("refresh.php", {{"refresh_token", rotated}}).status, 200);
  expect_refused(post("refresh.php", {{"refresh_token", rotated}}), 401);
  expect_refused(post("refresh.php", Json::object()), 400);
}

// Revoking ends the whole sign-in: the token, an older access token of the
// same sign-in and the refresh token, which must not mint a new session.
// Other sign-ins of the account go on.
TEST_F(AuthTest, RevokeEndsTheSignInAndItsRefreshToken) {
  const SignIn signed_in = sign_in();
  const SignIn elsewhere = sign_in();
  const Answer renewed = post("refresh.php", {{"refresh_token", signed_in.refresh_token}});
  ASSERT_EQ(renewed.status, 200) << renewed.raw;
  const std::string token = renewed.body["token"];
  const std::string refresh_token = renewed.body["refresh_token"];

  EXPECT_EQ(post("revoke.php", Json::object(), token).status, 200);
  for (const std::string& ended : {token, signed_in.token}) {
    expect_refused(get("introspect.php", ended), 401);
    expect_refused(get("profile.php", ended), 401);
  }
  expect_refused(post("revoke.php", Json::object(), token), 401);
  expect_refused(post("refresh.php", {{"refresh_token", refresh_token}}), 401);

  EXPECT_EQ(get("profile.php", elsewhere.token).status, 200);
  EXPECT_EQ(post("refresh.php", {{"refresh_token", elsewhere.refresh_token}}).status, 200);
}

TEST_F(AuthTest, PasswordChangeChecksCurrentPasswordAndEndsOtherSignIns) {
  const SignIn mine = sign_in();
  const SignIn elsewhere = sign_in();
  expect_refused(post("account/password.php",
                      {{"current_password", "not-it"}, {"new_password", "baru2025x"}, {"new_email", ""}}, mine.token),
                 403);
  const char* weak_passwords[] = {"short1",     "abcdefghij",         "1234567890",
                                  "baru 2025x", kDefaultDemoPassword, "Demo2025x"};
  for (const char* weak : weak_passwords) {
    SCOPED_TRACE(weak);
    const Answer refused =
        post("account/password.php",
             {{"current_password", kDefaultDemoPassword}, {"new_password", weak}, {"new_email", "budi@contoh.id"}},
             mine.token);
    expect_refused(refused, 400);
    EXPECT_NE(refused.body.value("error", "").find("new_password"), std::string::npos);
  }
  // A refused password keeps the e-mail change of the same request from happening.
  EXPECT_EQ(get("profile.php", mine.token).body["user"]["email"], kDefaultDemoEmail);
  EXPECT_EQ(get("profile.php", elsewhere.token).status, 200);
  const Answer changed =
      post("account/password.php",
           {{"current_password", kDefaultDemoPassword}, {"new_password", "baru2025x"}, {"new_email", ""}}, mine.token);
  ASSERT_EQ(changed.status, 200) << changed.raw;

  EXPECT_EQ(get("profile.php", mine.token).status, 200);
  expect_refused(get("profile.php", elsewhere.token), 401);
  expect_refused(post("refresh.php", {{"refresh_token", elsewhere.refresh_token}}), 401);
  const std::string session = get("session.php").body["token"];
  expect_refused(post("login.php", {{"email", kDefaultDemoEmail}, {"password", kDefaultDemoPassword}}, session), 403);
  EXPECT_EQ(post("login.php", {{"email", kDefaultDemoEmail}, {"password", "baru2025x"}}, session).status, 200);
}

class SignInThrottleTest : public ShopFixture {
 protected:
  Answer attempt(const std::string& email, const std::string& password) {
    const std::string session = get("session.php").body.value("token", "");
    return post("login.php", {{"email", email}, {"password", password}}, session);
  }
  // Fails the test unless the attempt was refused for a pause of `seconds`.
  void expect_paused(const Answer& answer, int seconds) {
    expect_refused(answer, 429);
    EXPECT_NE(answer.body.value("error", "").find("try again in " + std::to_string(seconds) + " s"), std::string::npos)
        << answer.raw;
  }
};

// A few failed sign-ins in a row are free. Beyond them the account's
// checks pause, before any password is hashed, for 1 s, then 2 s, ...; a
// correct sign-in clears the count. Another account goes on meanwhile.
TEST_F(SignInThrottleTest, RepeatedFailuresPauseTheAccount) {
  for (int i = 0; i < 6; ++i) expect_refused(attempt(kDefaultDemoEmail, "wrong-1"), 403);
  expect_paused(attempt(kDefaultDemoEmail, kDefaultDemoPassword), 1);
  EXPECT_EQ(attempt(kOtherEmail, kOtherPassword).status, 200);
  advance_clock(1);
  expect_refused(attempt(kDefaultDemoEmail, "wrong-2"), 403);
  expect_paused(attempt(kDefaultDemoEmail, kDefaultDemoPassword), 2);
  advance_clock(2);

  EXPECT_EQ(attempt(kDefaultDemoEmail, kDefaultDemoPassword).status, 200);
  expect_refused(attempt(kDefaultDemoEmail, "wrong-3"), 403);
  EXPECT_EQ(attempt(kDefaultDemoEmail, kDefaultDemoPassword).status, 200);
}

// Guessing across many accounts from one address pauses the address.
TEST_F(SignInThrottleTest, FailuresAcrossAccountsPauseTheAddress) {
  for (int i = 0; i < 21; ++i) expect_refused(attempt("guess" + std::to_string(i) + "@lumendra.test", "x"), 403);
  expect_paused(attempt(kOtherEmail, kOtherPassword), 1);
  advance_clock(1);
  EXPECT_EQ(attempt(kOtherEmail, kOtherPassword).status, 200);
}

// A password change checks the current password under the same rule.
TEST_F(SignInThrottleTest, WrongCurrentPasswordsPauseTheAccount) {
  const SignIn signed_in = sign_in();
  const auto change = [&](const char* current) {
    return post("account/password.php", {{"current_password", current}, {"new_password", "baru2025x"}},
                signed_in.token);
  };
  for (int i = 0; i < 6; ++i) expect_refused(change("not-it"), 403);
  expect_paused(change(kDefaultDemoPassword), 1);
  expect_paused(attempt(kDefaultDemoEmail, kDefaultDemoPassword), 1);
}

// Hashing as slow as the shop's own, so that wrong passwords sent together
// are all still being checked when the first of them fails.
class SlowHashThrottleTest : public SignInThrottleTest {
 protected:
  void adjust(ServerOptions& options) override { options.password_iterations = 100000; }
};

// Wrong passwords sent all at once were all hashed at once: a failure was
// counted only once its hash was done. Now each check takes its place among
// the free ones as it is let through, and the rest are refused at once.
// One more may be checked once the free ones have failed, then the account
// pauses (the test's clock stands still, so the pause never ends).
TEST_F(SlowHashThrottleTest, SimultaneousWrongPasswordsGetOnlyTheFreeChecks) {
  constexpr int kAttempts = 16;
  constexpr int kFreeFailures = 5;
  std::vector<std::string> sessions;
  for (int i = 0; i < kAttempts; ++i) sessions.push_back(get("session.php").body.value("token", ""));
  std::vector<int> statuses(kAttempts);
  std::latch start(kAttempts);
  std::vector<std::thread> clients;
  for (int i = 0; i < kAttempts; ++i) {
    clients.emplace_back([&, i] {
      start.arrive_and_wait();
      statuses[i] = post("login.php", {{"email", kDefaultDemoEmail}, {"password", "wrong-1"}}, sessions[i]).status;
    });
  }
  for (std::thread& client : clients) client.join();
  const auto checked = std::count(statuses.begin(), statuses.end(), 403);
  const auto refused = std::count(statuses.begin(), statuses.end(), 429);
  EXPECT_GE(checked, 1);
  EXPECT_LE(checked, kFreeFailures + 1);
  EXPECT_EQ(checked + refused, kAttempts);
}

class FileDatabaseTest : public ShopFixture {
 protected:
  // A restart within the test reuses the directory of the first start.
  void adjust(ServerOptions& options) override {
    if (directory_.empty()) {
      directory_ =
          std::filesystem::temp_directory_path() / ("tarvo-shop-test-" + std::to_string(::getpid()) + "-" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
      std::filesystem::remove_all(directory_);
      std::filesystem::create_directories(directory_);
    }
    options.db_path = (directory_ / "shop.db").string();
  }
  void TearDown() override {
    ShopFixture::TearDown();
    std::filesystem::remove_all(directory_);
  }
  std::filesystem::path directory_;
};

// The first column of the first row `sql` gives on the database file; -1
// when it cannot be read.
int64_t first_value(const std::filesystem::path& file, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  int64_t value = -1;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
    value = sqlite3_column_int64(statement, 0);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return value;
}

class PendingSessionCapTest : public FileDatabaseTest {
 protected:
  static constexpr int kCap = 4;
  void adjust(ServerOptions& options) override {
    FileDatabaseTest::adjust(options);
    options.max_pending_sessions = kCap;
  }
};

// Every session.php kept its row until a day after it expired, signed in
// or not: a client asking for sessions in a loop grew the table without
// end. Past the cap the oldest sessions that have not signed in give way;
// the newest still signs in, and signed-in sessions are not touched.
TEST_F(PendingSessionCapTest, OldestPendingSessionsGiveWayPastTheCap) {
  const SignIn signed_in = sign_in();
  std::vector<std::string> pending;
  for (int i = 0; i < 3 * kCap; ++i) pending.push_back(get("session.php").body.value("token", ""));
  for (size_t i = 0; i < pending.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(get("introspect.php", pending[i]).status, i < pending.size() - kCap ? 401 : 200);
  }
  EXPECT_EQ(get("profile.php", signed_in.token).status, 200);
  EXPECT_EQ(post("login.php", {{"email", kOtherEmail}, {"password", kOtherPassword}}, pending.back()).status, 200);
  server_->stop();
  // The two signed-in sessions and the pending ones the cap kept.
  EXPECT_EQ(first_value(directory_ / "shop.db", "SELECT count(*) FROM sessions"), 2 + (kCap - 1));
}

// Tokens are dropped a day after they expire, when a session is next asked
// for.
TEST_F(FileDatabaseTest, ExpiredTokensAreDroppedADayLater) {
  sign_in();
  advance_clock(30 * 86400 + 86400 + 1);  // past the refresh token's end and a day
  get("session.php");
  server_->stop();
  EXPECT_EQ(first_value(directory_ / "shop.db", "SELECT count(*) FROM sessions"), 1);
  EXPECT_EQ(first_value(directory_ / "shop.db", "SELECT count(*) FROM refresh_tokens"), 0);
}

TEST_F(FileDatabaseTest, DatabaseHoldsNoPasswordOrTokenInClear) {
  const SignIn signed_in = sign_in();
  server_->stop();
  std::ifstream file(directory_ / "shop.db", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 100000u);
  EXPECT_EQ(bytes.find(kDefaultDemoPassword), std::string::npos);
  EXPECT_EQ(bytes.find(kOtherPassword), std::string::npos);
  EXPECT_EQ(bytes.find(signed_in.token), std::string::npos);
  EXPECT_EQ(bytes.find(signed_in.refresh_token), std::string::npos);
}

TEST_F(FileDatabaseTest, StateSurvivesARestartOnTheSameFile) {
  const SignIn first = sign_in();
  ASSERT_EQ(post("cart/add.php", {{"product_id", "TM279"}, {"qty", 3}}, first.token).status, 200);
  server_->stop();
  server_.reset();
  SetUp();
  // The seeded cart line and the added one, neither seeded again.
  const Answer cart = get("cart/index.php", sign_in().token);
  ASSERT_EQ(cart.body["items"].size(), 2u) << cart.raw;
  EXPECT_EQ(cart.body["items"][1]["product_id"], "TM279");
  EXPECT_EQ(cart.body["items"][1]["qty"], 3);
  EXPECT_EQ(get("orders.php", sign_in().token).body["orders"].size(), 7u);
  EXPECT_EQ(get("browse.php?per_page=1").body["total"], 350);
}

}  // namespace
}  // namespace tarvo::shop::testing
