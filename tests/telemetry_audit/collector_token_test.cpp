// Whom the access token reaches through telemetry: a whole run, from the
// configuration and the command line to the posts two loopback servers
// receive.
#include <gtest/gtest.h>

#include "collector.h"
#include "in_process.h"
#include "scratch_home.h"
#include "telemetry/telemetry.h"

namespace tarvo::telemetry {
namespace {

using test_support::Collector;
using test_support::Received;

constexpr std::string_view kToken = "secret-t0ken-value";

// The loopback URL of `collector` with its host or scheme spelled another way.
std::string respelled(const Collector& collector, std::string_view from, std::string_view to,
                      std::string_view path = "/api/v1/cli") {
  std::string url = collector.url(path);
  return url.replace(url.find(from), from.size(), to);
}

struct Case {
  const char* name;
  std::string base_url;
  std::string endpoint_flag;  // empty: the collector below the base URL
  Collector* receiver;
  bool gets_token;
};

// The token is the shop's credential: it goes only where the shop's
// requests go anyway, to the same scheme, host and port.
TEST(CollectorToken, GoesOnlyToACollectorOfTheShopsOrigin) {
  Collector shop;
  Collector other;
  const std::string shop_base = shop.url("/api/v1/cli");
  const Case cases[] = {
      {"default collector below the base URL", shop_base, "", &shop, true},
      {"same origin, another path", shop_base, shop.url("/collect"), &shop, true},
      {"same origin, scheme and host in upper case", respelled(shop, "http://127", "HTTP://127"), shop.url("/collect"),
       &shop, true},
      {"another port", shop_base, other.url(), &other, false},
      {"another host name for the same address", respelled(shop, "127.0.0.1", "localhost"), shop.url("/collect"), &shop,
       false},
      {"plain http to an https shop", respelled(shop, "http:", "https:"), shop.url("/collect"), &shop, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = c.receiver->received().size();
    std::vector<std::string> words = {"completion", "bash", "--no-audit-log"};
    if (!c.endpoint_flag.empty()) words.insert(words.end(), {"--telemetry-endpoint", c.endpoint_flag});
    config::Loaded loaded{.config = {.BaseURL = c.base_url, .Token = std::string(kToken), .TelemetryEnabled = true}};
    ASSERT_EQ(testing::runInProcess(words, "", loaded).status, 0);
    // A command that sends nothing to the shop posts its start and its end;
    // both are in before the next run changes where events go.
    std::vector<Received> got = c.receiver->waitFor(before + 2);
    ASSERT_EQ(got.size(), before + 2);
    for (size_t i = before; i < got.size(); ++i) {
      auto authorization = got[i].headers.find("Authorization");
      if (c.gets_token) {
        ASSERT_NE(authorization, got[i].headers.end());
        EXPECT_EQ(authorization->second, "Bearer " + std::string(kToken));
      } else {
        EXPECT_EQ(authorization, got[i].headers.end()) << authorization->second;
      }
    }
  }
}

}  // namespace
}  // namespace tarvo::telemetry
