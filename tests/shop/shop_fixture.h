// Runs the shop in-process on a free port with a clock the test moves, and
// talks HTTP to it the way the client does.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "tarvo_shop/server.h"

namespace tarvo::shop::testing {

using Json = nlohmann::json;

struct Answer {
  int status = 0;
  Json body;  // discarded when the body is not JSON
  std::string raw;
};

struct SignIn {
  std::string token;
  std::string refresh_token;
};

inline constexpr const char* kOtherEmail = "siti@lumendra.test";
inline constexpr const char* kOtherPassword = "siti12345";
inline constexpr int64_t kTokenTtl = 600;

class ShopFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Options of the server SetUp starts; tests adjust them before SetUp via
  // a derived fixture.
  virtual void adjust(ServerOptions&) {}

  Answer get(const std::string& endpoint, const std::string& token = "");
  Answer post(const std::string& endpoint, const Json& body, const std::string& token = "");
  Answer post_raw(const std::string& endpoint, const std::string& body, const std::string& token = "");
  // A request outside the API base, such as the admin endpoints.
  Answer post_path(const std::string& path, const Json& body);
  Answer get_path(const std::string& path);

  SignIn sign_in(const std::string& email = kDefaultDemoEmail, const std::string& password = kDefaultDemoPassword);
  void advance_clock(int64_t seconds) { now_ += seconds; }

  std::unique_ptr<Server> server_;
  std::atomic<int64_t> now_{1'750'000'000};
};

// Fails the test unless the answer is an error envelope with that status.
void expect_refused(const Answer& answer, int status);

}  // namespace tarvo::shop::testing
