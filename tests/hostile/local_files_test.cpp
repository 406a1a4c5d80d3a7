// The files under ~/.tarvo when they are not what they should be: FIFOs,
// devices, huge, symbolic links, or not there yet.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "fake_shop.h"
#include "run_tarvo.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

const std::string kProduct = R"({"ok":true,"product":{"id":"TM279","name":"Bor"}})";

unsigned modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class LocalFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    home.pointAt(shop.baseUrl());
    shop.replyIfAsked("product.php", 200, kProduct);
  }
  std::string logs() const { return home.dir() + "/.tarvo/logs"; }
  void makeFifo(const std::string& path) const {
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
  }
  FakeShop shop;
  TarvoHome home;
};

// A FIFO without a reader used to block every command, help included, in
// open(); a hung run is killed by the runner and fails here.
TEST_F(LocalFiles, LogsThatAreFifosAreLeftAloneAndCommandsRun) {
  makeFifo(logs() + "/audit.log");
  makeFifo(logs() + "/telemetry.log");
  makeFifo(home.dir() + "/elsewhere.fifo");
  const std::map<std::string, std::string> telemetry_on{{"TARVO_TELEMETRY", "1"}};
  const std::string collector = "--telemetry-endpoint=" + shop.baseUrl() + "/telemetry.php";
  const std::vector<std::vector<std::string>> commands = {
      {"help"},
      {"product", "TM279", collector},
      {"product", "TM279", "--audit-log", home.dir() + "/elsewhere.fifo"},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(::testing::PrintToString(args));
    auto r = home.run(args, "", telemetry_on);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out, "");
  }
  EXPECT_EQ(shop.requests().size(), 2u);
}

TEST_F(LocalFiles, AConfigurationThatIsNoRegularFileOrTooLargeIsAnError) {
  const std::string config = home.configPath();
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string error;
  };
  const Case cases[] = {
      {"FIFO", [&] { makeFifo(config); }, "read " + config + ": not a regular file"},
      {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", config); },
       "read " + config + ": not a regular file"},
      {"directory", [&] { fs::create_directory(config); }, "read " + config + ": not a regular file"},
      {"over 1 MiB",
       [&] {
         std::string padded = R"({"base_url": ")" + shop.baseUrl() + R"(", "token": "")";
         std::ofstream(config) << padded + std::string(1024 * 1024, ' ') + "}";
       },
       "read " + config + ": larger than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(config);
    c.make();
    auto r = home.run({"product", "TM279"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "\33[31mError: " + c.error + "\33[0m\n");
  }
  EXPECT_TRUE(shop.requests().empty());
  // Exactly 1 MiB is still a configuration.
  std::string fitting = R"({"base_url": ")" + shop.baseUrl() + R"(", "token": "")";
  std::ofstream(config, std::ios::trunc) << fitting + std::string(1024 * 1024 - fitting.size() - 1, ' ') + "}";
  ASSERT_EQ(fs::file_size(config), 1024u * 1024u);
  EXPECT_EQ(home.run({"product", "TM279"}).err, "");
}

// A renewed token is saved through the link, into the file it names.
TEST_F(LocalFiles, ASymlinkedConfigurationStaysALink) {
  shop.on("product.php", [](const Recorded& r, httplib::Response& res) {
    bool fresh = r.header("Authorization") == "Bearer fresh";
    res.status = fresh ? 200 : 401;
    res.set_content(fresh ? kProduct : R"({"ok":false,"error":"token expired"})", "application/json");
  });
  shop.reply("refresh.php", 200, R"({"ok":true,"token":"fresh","refresh_token":"r2"})");
  const std::string kept = home.dir() + "/dotfiles/tarvo.json";
  fs::create_directories(home.dir() + "/dotfiles");
  fs::rename(home.configPath(), kept);
  fs::create_symlink("../dotfiles/tarvo.json", home.configPath());
  home.pointAt(shop.baseUrl(), "stale", "r1");  // writes through the link

  auto r = home.run({"product", "TM279"});
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(fs::is_symlink(home.configPath()));
  EXPECT_EQ(fs::read_symlink(home.configPath()), "../dotfiles/tarvo.json");
  EXPECT_NE(home.readConfig().find("\"token\": \"fresh\""), std::string::npos) << home.readConfig();
  EXPECT_EQ(modeOf(kept), 0600u);
  for (const auto& entry : fs::directory_iterator(home.dir() + "/dotfiles"))
    EXPECT_EQ(entry.path().filename(), "tarvo.json");  // no temporary left behind
}

// Whichever file is written first, the configuration directory is private,
// and so are the logs folder and the log made in it.
TEST_F(LocalFiles, TheConfigurationDirectoryIsPrivateWhenALogCreatesIt) {
  fs::remove_all(home.dir() + "/.tarvo");
  // Telemetry of a command that sends nothing to the shop; its collector is
  // the loopback shop.
  auto r = home.run({"completion", "bash", "--telemetry-endpoint", shop.baseUrl() + "/telemetry.php"}, "",
                    {{"TARVO_TELEMETRY", "1"}});
  EXPECT_EQ(r.status, 0);
  ASSERT_TRUE(fs::exists(logs() + "/telemetry.log"));
  EXPECT_EQ(modeOf(home.dir() + "/.tarvo"), 0700u);
  EXPECT_EQ(modeOf(logs()), 0700u);
  EXPECT_EQ(modeOf(logs() + "/telemetry.log"), 0600u);
}

}  // namespace
}  // namespace tarvo::testing
