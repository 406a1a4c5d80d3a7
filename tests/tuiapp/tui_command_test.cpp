// `tarvo tui` where the UI cannot start: it says why in the command line's
// error form, exits 1, and writes nothing that would change a terminal;
// and where it is interrupted: it exits 130 like any command.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include "fake_shop.h"
#include "run_tarvo.h"
#include "terminal.h"

namespace tarvo::testing {
namespace {

// Runs the `tui` command against a fake shop, first without a terminal and then inside one. The
// first test feeds it a usable and a corrupt configuration and checks the exit status, both output
// streams and the shop's request log. The second waits for the first screen, sends SIGINT and
// reads how the process ended.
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
    // A case without a message leaves the wording open; the check below still wants some output.
    if (!c.message.empty()) EXPECT_EQ(r.out, c.message + "\n");
    EXPECT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "no terminal sequence was written";
  }
  // The first case's configuration points at this shop, so a request sent before the refusal would
  // show up here.
  EXPECT_TRUE(shop.requests().empty());
}

TEST(TuiCommand, AnInterruptedUiExits130WithoutTheUsage) {
  FakeShop shop;
  for (const char* landing : {"browse.php", "categories.php"}) shop.replyIfAsked(landing, 200, R"({"ok":true})");
  TarvoHome home;
  home.pointAt(shop.baseUrl());
  Terminal terminal({"tui"}, {"HOME=" + home.dir(), "TARVO_TELEMETRY=0", "PATH=/usr/bin:/bin", "LANG=C.UTF-8",
                              "TERM=xterm-256color"});
  // The signal must wait for this text: sent earlier, it could land before the UI is running.
  ASSERT_TRUE(terminal.readUntil("Lumendra Home")) << terminal.screen();
  terminal.signal(SIGINT);
  int status = terminal.finish();
  const std::string& screen = terminal.screen();
  // WEXITSTATUS means something only after a normal exit, not after death by the signal itself.
  // 130 is 128 plus SIGINT's 2.
  ASSERT_TRUE(WIFEXITED(status)) << screen;
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_NE(screen.find("Error: interrupted"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Usage:"), std::string::npos) << screen;
}

}  // namespace
}  // namespace tarvo::testing
