// --version of the program and of the local shop: the build's version and
// commit, printed before anything else happens.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_shop.h"
#include "run_tarvo.h"
#include "shell.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

// What the build should have recorded: " (commit, date)" of the checkout's
// HEAD when the sources are a git checkout of their own, else nothing.
std::string expectedCommitSuffix() {
  const std::string git = "git -C " + shellQuoted(TARVO_SOURCE_DIR) + " ";
  ShellResult top = shell(git + "rev-parse --show-toplevel 2>/dev/null");
  if (top.status != 0 || top.out != std::string(TARVO_SOURCE_DIR) + "\n") return "";
  ShellResult head = shell(git + "log -1 --abbrev=7 --format='%h, %cs'");
  return head.status == 0 ? " (" + head.out.substr(0, head.out.size() - 1) + ")" : "";
}

std::string expectedLine(const std::string& program) {
  return program + " version " + TARVO_PROJECT_VERSION + expectedCommitSuffix() + "\n";
}

class VersionFlag : public ::testing::Test {
 protected:
  void SetUp() override { home.pointAt(shop.baseUrl()); }
  bool logsWritten() const { return fs::exists(home.dir() + "/.tarvo/logs"); }

  FakeShop shop;
  TarvoHome home;
};

// With telemetry on, any command that ran would write its events and post
// them to the shop; --version, like help, must not get that far.
TEST_F(VersionFlag, PrintsTheVersionAndNothingIsRecordedOrSent) {
  const std::map<std::string, std::string> telemetry_on = {{"TARVO_TELEMETRY", "1"}};
  RunResult r = home.run({"--version"}, "", telemetry_on);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, expectedLine("tarvo"));
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(logsWritten());
  EXPECT_TRUE(shop.requests().empty());

  // The same home and settings do record a command that runs.
  ASSERT_EQ(home.run({"completion", "bash"}, "", telemetry_on).status, 0);
  EXPECT_TRUE(logsWritten());
}

TEST_F(VersionFlag, NeedsNoReadableConfiguration) {
  home.writeConfig("{not json");
  RunResult r = home.run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, expectedLine("tarvo"));
}

TEST_F(VersionFlag, BelongsToTheRootAlone) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"cart", "--version"}, {"search", "drill", "--version"}, {"--version", "cart", "view"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    RunResult r = home.run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "unknown flag: --version\n");
  }
  EXPECT_TRUE(shop.requests().empty());
}

TEST_F(VersionFlag, RootHelpListsItAndCommandHelpDoesNot) {
  RunResult root = home.run({"--help"});
  EXPECT_NE(root.out.find("\n      --version                     version for tarvo\n"), std::string::npos) << root.out;
  RunResult cart = home.run({"cart", "add", "--help"});
  EXPECT_EQ(cart.out.find("--version"), std::string::npos) << cart.out;
}

TEST(ShopVersionFlag, PrintsTheSameVersionAsTheClient) {
  ShellResult r = shell(shellQuoted(TARVO_SHOP_BINARY) + " --version 2>&1");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, expectedLine("tarvo-shop"));
}

}  // namespace
}  // namespace tarvo::testing
