// One row of a command table: the command line, the one request it must
// send (or none), and exactly what it must print.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_shop.h"
#include "run_tarvo.h"
#include "styled.h"

namespace tarvo::testing {

inline const std::string kAccessToken = "access-tok-1";
inline const std::string kRefreshToken = "refresh-tok-1";

struct CommandCase {
  std::vector<std::string> args;
  std::string request;  // "METHOD endpoint?query"; empty: nothing may be sent
  nlohmann::json body;  // the request body; null for none
  std::string out;
  std::string err;
  int status = 0;
};

inline void expectCase(const FakeShop& shop, const TarvoHome& home, const CommandCase& c) {
  SCOPED_TRACE(::testing::PrintToString(c.args));
  const size_t before = shop.requests().size();
  RunResult r = home.run(c.args);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.status, c.status);
  auto sent = shop.requests();
  if (c.request.empty()) {
    EXPECT_EQ(sent.size(), before) << "nothing may be sent";
    return;
  }
  ASSERT_EQ(sent.size(), before + 1);
  const Recorded& request = sent.back();
  EXPECT_EQ(request.line(), c.request);
  if (c.body.is_null())
    EXPECT_EQ(request.body, "");
  else
    EXPECT_EQ(nlohmann::json::parse(request.body, nullptr, false), c.body) << request.body;
}

}  // namespace tarvo::testing
