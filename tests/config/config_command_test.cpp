// tarvo config on the real binary: values round-trip through the file,
// refusals leave it alone, its mode is kept, and the tokens are never shown.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "run_tarvo.h"
#include "styled.h"

namespace tarvo::testing {
namespace {

using nlohmann::json;

// A loopback address, so requests built from it stay on this machine. The list test also expects
// the telemetry address to be derived from it, as kBaseUrl + "/telemetry.php".
const std::string kBaseUrl = "http://127.0.0.1:9/api/v1/cli";

// The mask 07777 drops the file type bits from st_mode and keeps the permission bits. A failed
// stat gives 0, which equals none of the modes expected below, so a missing file fails the
// comparison.
mode_t modeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class ConfigCommand : public ::testing::Test {
 protected:
  // Both tokens contain the word SECRET, so one search of a command's output finds a leak of
  // either.
  void SetUp() override { home.pointAt(kBaseUrl, "tok-SECRET", "ref-SECRET"); }

  // Parses the file anew on each call, so an expectation sees what the latest command left there.
  // Text that is no JSON throws, which fails the test.
  json file() const { return json::parse(home.readConfig()); }

  TarvoHome home;
};

TEST_F(ConfigCommand, ValuesRoundTripThroughTheFile) {
  struct Case {
    const char* key;
    const char* value;
    // The value as the file must hold it, with its JSON type: "false" is typed as text but stored
    // as a boolean, "1048576" as a number.
    json stored;
  };
  const Case cases[] = {
      {"base_url", "http://localhost:8080/api/v1/cli", "http://localhost:8080/api/v1/cli"},
      {"telemetry_enabled", "false", false},
      {"telemetry_endpoint", "http://[::1]:9/collect.php", "http://[::1]:9/collect.php"},
      {"max_answer_bytes", "1048576", 1048576},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    RunResult set = home.run({"config", "set", c.key, c.value});
    EXPECT_EQ(set.status, 0) << set.err;
    // The confirmation repeats the value as it was typed, not in its stored form.
    EXPECT_EQ(set.out, green(std::string(c.key) + " is " + c.value + "."));
    EXPECT_EQ(file()[c.key], c.stored);
    // Setting one key rewrites a file that also holds the sign-in, so both tokens must come
    // through each change.
    EXPECT_EQ(file()["token"], "tok-SECRET");
    EXPECT_EQ(file()["refresh_token"], "ref-SECRET");

    RunResult get = home.run({"config", "get", c.key});
    EXPECT_EQ(get.status, 0) << get.err;
    // Plain get prints the bare value and a newline, without the colour that set puts around its
    // message.
    EXPECT_EQ(get.out, std::string(c.value) + "\n");
    // With --json the value keeps its stored type, so false comes back unquoted. "default" is
    // false because the set just before put the key in the file.
    EXPECT_EQ(json::parse(home.run({"config", "get", c.key, "--json"}).out),
              (json{{"key", c.key}, {"value", c.stored}, {"default", false}}));
  }
}

// Unset takes a setting out of the file, but base_url, which the file
// always holds, gets the default address.
TEST_F(ConfigCommand, UnsetPutsTheDefaultBack) {
  // Replaces the signed-in file from SetUp. Each raw string ends at )", so the first piece is
  // {"base_url": " and the second begins with the quote that closes the address.
  home.writeConfig(R"({"base_url": ")" + kBaseUrl +
                   R"(", "token": "tok-SECRET", "telemetry_enabled": false, "max_answer_bytes": 10})");
  RunResult telemetry = home.run({"config", "unset", "telemetry_enabled"});
  EXPECT_EQ(telemetry.status, 0) << telemetry.err;
  EXPECT_EQ(telemetry.out, green("telemetry_enabled is at its default, true."));
  EXPECT_FALSE(file().contains("telemetry_enabled"));
  // Only the named key goes; its neighbour max_answer_bytes keeps the stored 10.
  EXPECT_EQ(file()["max_answer_bytes"], 10);

  RunResult base = home.run({"config", "unset", "base_url", "--json"});
  EXPECT_EQ(base.status, 0) << base.err;
  json shown = json::parse(base.out);
  EXPECT_EQ(shown["dry_run"], false);
  EXPECT_EQ(shown["setting"]["default"], true);
  // The test does not spell out the default address: it takes the one the command reports, checks
  // its scheme, and then expects the same text in the file.
  std::string default_url = shown["setting"]["value"];
  EXPECT_TRUE(default_url.starts_with("https://")) << default_url;
  EXPECT_EQ(file()["base_url"], default_url);
  EXPECT_EQ(file()["token"], "tok-SECRET");
}

TEST_F(ConfigCommand, ListShowsEverySettingWithItsDefaults) {
  // Two settings are stored and two are left out, so the listing has to show both kinds.
  home.writeConfig(R"({"base_url": ")" + kBaseUrl +
                   R"(", "token": "tok-SECRET", "refresh_token": "ref-SECRET", "telemetry_enabled": false})");
  RunResult list = home.run({"config", "list"});
  EXPECT_EQ(list.status, 0) << list.err;
  // Values start in column 21: the longest key, telemetry_endpoint, has 18 characters and two
  // spaces follow it, so base_url with 8 gets 12. The mark "(default)" goes to keys missing from
  // the file; telemetry_enabled is stored, so it has none.
  EXPECT_EQ(list.out, "base_url            " + kBaseUrl +
                          "\n"
                          "telemetry_enabled   false\n"
                          "telemetry_endpoint  " +
                          kBaseUrl +
                          "/telemetry.php  (default)\n"
                          "max_answer_bytes    67108864  (default)\n");
  json listed = json::parse(home.run({"config", "list", "--json"}).out);
  // JSON arrays compare in order, so this fixes the sequence of the settings too, which the
  // .settings[0] filter below relies on.
  EXPECT_EQ(listed, (json{{"settings",
                           {{{"key", "base_url"}, {"value", kBaseUrl}, {"default", false}},
                            {{"key", "telemetry_enabled"}, {"value", false}, {"default", false}},
                            {{"key", "telemetry_endpoint"}, {"value", kBaseUrl + "/telemetry.php"}, {"default", true}},
                            {{"key", "max_answer_bytes"}, {"value", 67108864}, {"default", true}}}}}));
  // The filter works on the JSON form although --json is not given, and a string result is printed
  // without its quotes.
  EXPECT_EQ(home.run({"config", "list", "--jq", ".settings[0].value"}).out, kBaseUrl + "\n");
}

// No way through tarvo config leads to a token: not list, not get, not
// set, whatever the output format.
TEST_F(ConfigCommand, TokensAreNeverShownNorSet) {
  // The two list commands succeed and the others are refused, so the loop checks only for leaks;
  // status and wording of a refusal are checked once after it.
  const std::vector<std::vector<std::string>> lines = {{"config", "list"},
                                                       {"config", "list", "--json"},
                                                       {"config", "get", "token"},
                                                       {"config", "get", "token", "--json"},
                                                       {"config", "get", "refresh_token"},
                                                       {"config", "set", "token", "mine"},
                                                       {"config", "unset", "refresh_token"}};
  // Taken once and compared after the loop, so the set and unset lines must both have left the
  // file untouched.
  const std::string before = home.readConfig();
  for (const auto& line : lines) {
    SCOPED_TRACE(::testing::PrintToString(line));
    RunResult r = home.run(line);
    EXPECT_EQ(r.out.find("SECRET"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("SECRET"), std::string::npos) << r.err;
  }
  EXPECT_EQ(home.readConfig(), before);
  RunResult refused = home.run({"config", "get", "token"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  // The refusal goes to the error stream and names the commands that do manage tokens, then the
  // keys that are allowed.
  EXPECT_EQ(refused.err, red("the sign-in tokens are not settings: 'tarvo login' and 'tarvo logout' manage them; the "
                             "settings are base_url, telemetry_enabled, telemetry_endpoint, max_answer_bytes"));
}

// A refused value or key ends the command with status 1 and the file as
// it was, byte for byte.
TEST_F(ConfigCommand, RefusalsLeaveTheFileAlone) {
  struct Case {
    std::vector<std::string> args;
    // The message without its colour; the loop wraps it in red() before comparing.
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"config", "set", "colour", "red"},
       "unknown setting \"colour\"; the settings are base_url, telemetry_enabled, telemetry_endpoint, "
       "max_answer_bytes"},
      {{"config", "unset", "colour"},
       "unknown setting \"colour\"; the settings are base_url, telemetry_enabled, telemetry_endpoint, "
       "max_answer_bytes"},
      {{"config", "set", "base_url", "localhost:8080"},
       "base_url must be an http:// or https:// address with a host, not \"localhost:8080\""},
      {{"config", "set", "telemetry_endpoint", "http:///telemetry.php"},
       // Addresses in error lines are masked, the one typed too.
       "telemetry_endpoint must be an http:// or https:// address with a host, not \"[redacted-url]\""},
      {{"config", "set", "telemetry_enabled", "no"}, "telemetry_enabled must be true or false, not \"no\""},
      {{"config", "set", "max_answer_bytes", "0"}, "max_answer_bytes must be a whole number of at least 1, not \"0\""},
      // "--" ends the flags, so that a negative number is read as a value.
      {{"--dry-run", "config", "set", "--", "max_answer_bytes", "-3"},
       "max_answer_bytes must be a whole number of at least 1, not \"-3\""},
  };
  const std::string before = home.readConfig();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    RunResult r = home.run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, red(c.error));
    // Compared after each case, so the trace names the command that changed the file.
    EXPECT_EQ(home.readConfig(), before);
  }
}

TEST_F(ConfigCommand, DryRunShowsTheChangeAndKeepsTheFile) {
  const std::string before = home.readConfig();
  // The message states the value that would have been set, and the status is 0, since the value
  // itself is valid.
  RunResult r = home.run({"--dry-run", "config", "set", "telemetry_enabled", "false"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, green("[dry-run] telemetry_enabled is false. The configuration was not changed."));
  EXPECT_EQ(json::parse(home.run({"--dry-run", "config", "unset", "base_url", "--json"}).out)["dry_run"], true);
  // One comparison covers both dry runs above, the set and the unset.
  EXPECT_EQ(home.readConfig(), before);
}

// 0640 differs from the 0600 of a new file, so a kept mode can be told from a recreated file. A
// plain Config::Save over a 0644 file is expected to give 0600 in config_test.cpp; the command has
// to preserve the mode.
TEST_F(ConfigCommand, TheFileKeepsItsMode) {
  ::chmod(home.configPath().c_str(), 0640);
  // Asserted, because a failed set would leave the file and its mode as they were, and the next
  // check would then prove nothing.
  ASSERT_EQ(home.run({"config", "set", "telemetry_enabled", "false"}).status, 0);
  EXPECT_EQ(modeOf(home.configPath()), 0640u);

  // A first setting makes a private directory and file, as a sign-in does.
  TarvoHome fresh;
  RunResult r = fresh.run({"config", "set", "base_url", kBaseUrl});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(modeOf(fresh.configPath()), 0600u);
  EXPECT_EQ(modeOf(fresh.dir() + "/.tarvo"), 0700u);
  // A new file holds base_url and an empty token; the refresh token and the unset telemetry and
  // size settings are left out.
  EXPECT_EQ(json::parse(fresh.readConfig()), (json{{"base_url", kBaseUrl}, {"token", ""}}));
}

}  // namespace
}  // namespace tarvo::testing
