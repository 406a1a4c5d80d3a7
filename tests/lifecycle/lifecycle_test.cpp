// The hooks around every command, seen from outside: which files appear,
// what they hold, and that broken log locations or a stuck collector change
// nothing the user sees.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "fake_shop.h"
#include "run_tarvo.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

// A missing file gives an empty list, which the callers' size checks catch. A line that isn't
// complete JSON makes parse throw and so fails the test.
std::vector<nlohmann::json> jsonLines(const std::string& path) {
  std::vector<nlohmann::json> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

// Returns regular files only, relative to dir and sorted, because directory iteration has no fixed
// order. An empty folder leaves no trace in the result, and a missing dir gives an empty list.
std::vector<std::string> filesUnder(const std::string& dir) {
  std::vector<std::string> found;
  if (!fs::exists(dir)) return found;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) found.push_back(fs::relative(entry.path(), dir).string());
  std::sort(found.begin(), found.end());
  return found;
}

// Given to runs that are expected to leave no telemetry too, so that a missing log there can't be
// put down to telemetry being switched off.
const std::map<std::string, std::string> kTelemetryOn = {{"TARVO_TELEMETRY", "1"}};

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    shop.replyIfAsked("browse.php", 200, R"({"ok":true,"results":[]})");
    home.pointAt(shop.baseUrl());
  }
  // Ends in a slash so that a file name can be appended directly;
  // BrokenLogLocationsChangeNothingTheUserSees has to strip it again.
  std::string logs() const { return home.dir() + "/.tarvo/logs/"; }
  FakeShop shop;
  TarvoHome home;
};

TEST_F(Lifecycle, EntriesAndEventsCarryTheCommandPathNotTheAlias) {
  ASSERT_EQ(home.run({"discover", "--kat", "TOL"}, "", kTelemetryOn).status, 0);
  auto audit = jsonLines(logs() + "audit.log");
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(audit[0]["command"], "tarvo browse");
  EXPECT_EQ(audit[0]["method"], "GET");
  // Only --kat was given; page, per_page and sort are filled in by the command and appear in the
  // recorded endpoint.
  EXPECT_EQ(audit[0]["endpoint"], "browse.php?page=1&per_page=20&sort=popular&kat=TOL");
  EXPECT_EQ(audit[0]["status_code"], 200);
  EXPECT_EQ(audit[0]["success"], true);

  // This run is meant to fail, and its events are appended to the same log: three from browse,
  // then command_start, error and command_error under "tarvo session", the path behind "whoami".
  home.run({"whoami"}, "", kTelemetryOn);
  std::vector<std::string> names, commands;
  for (const auto& event : jsonLines(logs() + "telemetry.log")) {
    names.push_back(event["event_name"]);
    commands.push_back(event["data"].value("command", ""));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"command_start", "api_request", "command_success", "command_start",
                                             "error", "command_error"}));
  EXPECT_EQ(commands.front(), "tarvo browse");
  EXPECT_EQ(commands.back(), "tarvo session");
}

// The user is told apart by a hash of the access token the run starts
// with: SHA-256 of "tok-subject-1" as sha256sum prints it, never of the
// refresh token.
TEST_F(Lifecycle, EveryEventOfASignedInRunCarriesTheHashOfItsAccessToken) {
  // Replaces the configuration from SetUp. The two tokens differ, so a hash taken from the refresh
  // token could not match the expected value.
  home.pointAt(shop.baseUrl(), "tok-subject-1", "refresh-subject-1");
  ASSERT_EQ(home.run({"browse"}, "", kTelemetryOn).status, 0);
  auto events = jsonLines(logs() + "telemetry.log");
  ASSERT_EQ(events.size(), 3u);
  // The "" default makes an event without the field fail the comparison, with the event printed,
  // instead of breaking the lookup.
  for (const auto& event : events)
    EXPECT_EQ(event.value("subject_hash", ""), "c578a3306bb16de80c5073c100a447561a8cfac9a9081983833c8b2d9a897627")
        << event.dump();
}

TEST_F(Lifecycle, ParserErrorsAndOptOutsLeaveNoLogs) {
  EXPECT_EQ(home.run({"cart", "add"}, "", kTelemetryOn).status, 1);
  EXPECT_EQ(home.run({"search", "--bogus", "x"}, "", kTelemetryOn).status, 1);
  EXPECT_EQ(home.run({"--help"}, "", kTelemetryOn).status, 0);
  // config.json comes from the fixture's pointAt, so a list holding just that name means the three
  // runs above added no file.
  EXPECT_EQ(filesUnder(home.dir() + "/.tarvo"), std::vector<std::string>{"config.json"});
  EXPECT_EQ(home.run({"browse", "--no-audit-log", "--no-telemetry"}, "", kTelemetryOn).status, 0);
  EXPECT_EQ(filesUnder(home.dir() + "/.tarvo"), std::vector<std::string>{"config.json"});
}

TEST_F(Lifecycle, CorruptConfigurationStillRecordsTheRun) {
  home.writeConfig("{ not json");
  auto r = home.run({"browse"}, "", kTelemetryOn);
  EXPECT_EQ(r.status, 1);
  // rfind with position 0 can match only at the start, so this is a prefix check that includes the
  // colour escape.
  EXPECT_EQ(r.err.rfind("\33[31mError: ", 0), 0u);
  auto events = jsonLines(logs() + "telemetry.log");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front()["event_name"], "command_start");
  EXPECT_EQ(events.back()["event_name"], "command_error");
  // The run must stop at the unreadable configuration, before it contacts the shop, yet still
  // bracket itself with a start and an error event.
  EXPECT_TRUE(shop.requests().empty());
}

TEST_F(Lifecycle, AuditLogFlagChoosesTheFile) {
  // Neither "elsewhere" nor "nested" exists yet, so the run has to create both levels, and both
  // are checked for their permissions below.
  std::string custom = home.dir() + "/elsewhere/nested/audit.jsonl";
  ASSERT_EQ(home.run({"browse", "--audit-log", custom}).status, 0);
  EXPECT_EQ(jsonLines(custom).size(), 1u);
  EXPECT_FALSE(fs::exists(logs() + "audit.log"));
  // Outside ~/.tarvo, too, the log and the folders made for it are the
  // user's alone: the entries name people and their addresses.
  auto mode = [](const std::string& path) { return fs::status(path).permissions(); };
  // These compare the whole mode, 0700 for the folders and 0600 for the file, so a single group or
  // other bit fails the test.
  EXPECT_EQ(mode(home.dir() + "/elsewhere"), fs::perms::owner_all);
  EXPECT_EQ(mode(home.dir() + "/elsewhere/nested"), fs::perms::owner_all);
  EXPECT_EQ(mode(custom), fs::perms::owner_read | fs::perms::owner_write);
}

// A long query leaves an entry shorter than the query: its endpoint cut, not
// written out in full. (The loopback shop takes a target of up to 8 KiB.)
TEST_F(Lifecycle, ALongArgumentLeavesABoundedEntry) {
  shop.reply("search.php", 200, R"({"ok":true,"results":[]})");
  const std::string query(6000, 'q');
  ASSERT_EQ(home.run({"search", query}).status, 0);
  auto audit = jsonLines(logs() + "audit.log");
  ASSERT_EQ(audit.size(), 1u);
  const std::string endpoint = audit[0]["endpoint"];
  EXPECT_EQ(endpoint.substr(0, 13), "search.php?q=");
  EXPECT_TRUE(endpoint.ends_with(" more bytes)")) << endpoint.substr(endpoint.size() - 40);
  // The file holds exactly one entry, so its size bounds the whole entry, not just the endpoint:
  // it must stay under the 6000 bytes of the query.
  EXPECT_LT(fs::file_size(logs() + "audit.log"), query.size());
}

TEST_F(Lifecycle, BrokenLogLocationsChangeNothingTheUserSees) {
  // Taken with both logs switched off and before anything is broken, so it shows what the user
  // sees when logging plays no part.
  auto reference = home.run({"browse", "--no-audit-log", "--no-telemetry"});
  fs::create_directories(home.dir() + "/.tarvo");
  // Puts a regular file at the path of the logs directory, so nothing can be created beneath it.
  std::ofstream(logs().substr(0, logs().size() - 1)) << "a file where the directory should be";
  // Three ways to fail: the default directory blocked by the file above, a path under /proc where
  // no directory can be made, and a path that is itself a directory.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"browse"}, {"browse", "--audit-log", "/proc/no-such-dir/audit.log"}, {"browse", "--audit-log", "/"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    auto r = home.run(args, "", kTelemetryOn);
    EXPECT_EQ(r.status, reference.status);
    EXPECT_EQ(r.out, reference.out);
    EXPECT_EQ(r.err, reference.err);
  }
}

// A collector that completes the TCP handshake and then never reads or answers.
class SilentCollector {
 public:
  // The zeroed sin_port lets the kernel pick a free port, which getsockname reads back. No accept
  // call is needed: the kernel completes handshakes itself for connections waiting in the backlog.
  SilentCollector() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 64);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~SilentCollector() { ::close(fd_); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/telemetry.php"; }

 private:
  int fd_;
  int port_;
};

TEST_F(Lifecycle, AStuckCollectorNeverHoldsTheCommand) {
  SilentCollector collector;
  auto reference = home.run({"browse"});
  // Nothing accepts these connections, so they can pile up across the runs; five stay well below
  // the backlog of 64. The empty standard error also shows that an undelivered event is not
  // reported to the user.
  for (int i = 0; i < 5; ++i) {
    auto r = home.run({"browse", "--telemetry-endpoint", collector.url()}, "", kTelemetryOn);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, reference.out);
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
}  // namespace tarvo::testing
