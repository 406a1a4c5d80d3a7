// What only a person at the terminal reads, on a pseudo-terminal: the next
// step after an error and, once, the telemetry notice. Through pipes the
// same runs print exactly what scripts have always read.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>

#include "common/web_address.h"
#include "fake_shop.h"
#include "run_tarvo.h"
#include "terminal.h"

namespace tarvo::testing {
namespace {

// Runs the same command lines both on a pseudo-terminal and through pipes, and compares what each
// shows. Each test gets its own FakeShop and home directory, and SetUp points that home at the
// shop before anything runs. Whole runs go through screenOf or piped, which both leave telemetry
// off unless asked; a test that has to answer questions midway drives a Terminal itself. Runs
// within one test share the home, so a file left by one is seen by the next.
const std::string kUnreachable = "http://user:pw@127.0.0.1:9/secret/api/v1/cli?key=k1";

class AtTheTerminal : public ::testing::Test {
 protected:
  // No token is given, so the sign-in test starts signed out.
  void SetUp() override { home.pointAt(shop.baseUrl()); }

  std::vector<std::string> environment(const std::string& telemetry) const {
    return {"HOME=" + home.dir(), "TARVO_TELEMETRY=" + telemetry, "PATH=/usr/bin:/bin", "LANG=C.UTF-8", "NO_COLOR=1"};
  }
  // Runs `args` on a terminal to its end; what the terminal showed.
  std::string screenOf(const std::vector<std::string>& args, const std::string& telemetry = "0") const {
    Terminal terminal(args, environment(telemetry));
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function returning a
    // string cannot do.
    EXPECT_TRUE(terminal.started());
    terminal.finish();
    return terminal.screen();
  }
  RunResult piped(const std::vector<std::string>& args, const std::string& input = "",
                  const std::string& telemetry = "0") const {
    return home.run(args, input, {{"NO_COLOR", "1"}, {"TARVO_TELEMETRY", telemetry}});
  }
  std::string marker() const { return home.dir() + "/.tarvo/telemetry-notice-shown"; }

  FakeShop shop;
  TarvoHome home;
};

size_t lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST_F(AtTheTerminal, ASignInThatIsMissingSaysHowToSignIn) {
  const std::string error = "Error: not logged in. Please run 'tarvo login' first";
  // The terminal turns each "\n" into "\r\n", so screen text is matched with "\r\n" and piped text
  // with "\n".
  EXPECT_NE(screenOf({"account", "show"}).find(error + "\r\nRun 'tarvo login' to sign in.\r\n"), std::string::npos);
  RunResult r = piped({"account", "show"});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err, error + "\n");
}

// The shop's host and port, never its path, query or user information.
TEST_F(AtTheTerminal, AShopOutOfReachIsNamedByHostAndPort) {
  home.pointAt(kUnreachable);
  const std::string step =
      "Check that the shop at 127.0.0.1:9 is reachable; the address is base_url in ~/.tarvo/config.json (tarvo config "
      "get base_url).";
  std::string screen = screenOf({"search", "drill", "--no-audit-log"});
  EXPECT_NE(screen.find("\r\n" + step + "\r\n"), std::string::npos) << screen;
  // One piece each of the address's path, user information and query.
  for (const char* hidden : {"secret", "user:pw", "k1"}) EXPECT_EQ(screen.find(hidden), std::string::npos) << hidden;

  RunResult r = piped({"search", "drill", "--no-audit-log"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("Error: ")) << r.err;
  // The transport's own wording is left open; one line in all means that no next step followed it.
  EXPECT_EQ(lines(r.err), 1u) << r.err;
  EXPECT_EQ(r.err.find("Check that"), std::string::npos);
}

TEST_F(AtTheTerminal, TheAdvisorSaysWhichQuestionWentUnanswered) {
  Terminal terminal({"pump", "advisor"}, environment("0"));
  ASSERT_TRUE(terminal.readUntil("Pilih nomor [1]: ")) << terminal.screen();
  terminal.type("2\r");
  ASSERT_TRUE(terminal.readUntil("2. Perkiraan kedalaman")) << terminal.screen();
  // Both questions end in this same prompt, so the second one's title is awaited first to know
  // which is being asked.
  ASSERT_TRUE(terminal.readUntil("Pilih nomor [1]: ")) << terminal.screen();
  // Ctrl+D ends the input only on an empty line, hence nothing is typed before it.
  terminal.type("\x04");  // ctrl+d: the end of input
  int status = terminal.finish();
  // finish gives a wait status, whose exit code means something only if the process was not killed
  // by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(terminal.screen().find("Error: EOF\r\nThe input ended before this question was answered: 2. Perkiraan "
                                   "kedalaman permukaan air dari posisi pompa\r\n"),
            std::string::npos)
      << terminal.screen();

  // One answer, then the pipe ends: the same second question goes unanswered.
  RunResult r = piped({"pump", "advisor"}, "2\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: EOF\n");
}

TEST_F(AtTheTerminal, TheTelemetryNoticeIsShownOnce) {
  const std::string notice = "Telemetry is on: tarvo records each command's name";
  auto collector = web::parseAddress(shop.baseUrl());
  ASSERT_TRUE(collector);

  std::string first = screenOf({"config", "get", "base_url"}, "1");
  EXPECT_NE(first.find(notice), std::string::npos) << first;
  EXPECT_NE(first.find("sent to " + collector->hostAndPort() +
                       ". Turn it off with 'tarvo config set "
                       "telemetry_enabled false' or TARVO_TELEMETRY=0; 'man "
                       "tarvo' tells more."),
            std::string::npos)
      << first;
  struct stat info {};
  ASSERT_EQ(::stat(marker().c_str(), &info), 0);
  // The mask drops the file type bits: 0100600 becomes 0600, access for the owner alone.
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  std::string second = screenOf({"config", "get", "base_url"}, "1");
  EXPECT_EQ(second.find(notice), std::string::npos) << second;
  // Shows that the second run did print its answer, so the missing notice is not just an empty
  // screen.
  EXPECT_NE(second.find(shop.baseUrl()), std::string::npos) << second;
}

// Telemetry off, or nobody at the terminal to read it: no notice, and no
// marker that would keep it from being told later.
TEST_F(AtTheTerminal, NoNoticeWithoutTelemetryOrATerminal) {
  const std::string notice = "Telemetry is on";
  EXPECT_EQ(screenOf({"config", "get", "base_url"}, "0").find(notice), std::string::npos);
  EXPECT_EQ(screenOf({"config", "get", "base_url", "--no-telemetry"}, "1").find(notice), std::string::npos);
  RunResult r = piped({"config", "get", "base_url"}, "", "1");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, shop.baseUrl() + "\n");
  EXPECT_EQ(r.err, "");
  // Checked after all three runs: a marker left by an early one could have silenced the later
  // ones.
  EXPECT_FALSE(std::filesystem::exists(marker()));
}

}  // namespace
}  // namespace tarvo::testing
