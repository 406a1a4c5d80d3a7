// `tarvo tui` where the UI cannot start: it says why in the command line's
// error form, exits 1, and writes nothing that would change a terminal.
#include <gtest/gtest.h>

#include "fake_shop.h"
#include "run_tarvo.h"

namespace tarvo::testing {
namespace {

TEST(TuiCommand, RefusesToStartWithoutATerminalOrAConfiguration) {
  FakeShop shop;
  struct Case {
    const char* what;
    std::string config;
    std::string message;
  };
  const Case cases[] = {
      {"output is a pipe", R"({"base_url":")" + shop.baseUrl() + R"("})",
       "tarvo tui needs a terminal: standard input and output must both be terminals"},
      {"corrupt configuration", "{not json", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TarvoHome home;
    home.writeConfig(c.config);
    RunResult r = home.run({"tui"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Usage:"), std::string::npos) << r.err;
    if (!c.message.empty()) EXPECT_EQ(r.out, c.message + "\n");
    EXPECT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "no terminal sequence was written";
  }
  EXPECT_TRUE(shop.requests().empty());
}

}  // namespace
}  // namespace tarvo::testing
