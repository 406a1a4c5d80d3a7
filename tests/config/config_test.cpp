// The configuration file under $HOME/.tarvo and the telemetry switch.
#include "config/config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tarvo::config {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The configuration paths are fixed from HOME on first use, so HOME must
// point at a scratch directory before any test runs.
class ScratchHome : public ::testing::Environment {
 public:
  // Empty until SetUp has run, so it may be used inside tests but not in static initialisers.
  static const std::string& dir() { return dir_; }

  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a modifiable string
    // and not a literal.
    std::string pattern = (fs::temp_directory_path() / "tarvo-config-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    ::setenv("HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing during tear-down.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

 private:
  static inline std::string dir_;
};

// Registered while statics are initialised, before main runs, so the environment is in place
// without a main of its own. GoogleTest owns the object and deletes it; nothing here may delete it
// too.
[[maybe_unused]] ::testing::Environment* const kScratchHome = ::testing::AddGlobalTestEnvironment(new ScratchHome);

// Gives each test a HOME without a .tarvo directory and with TARVO_TELEMETRY unset. A value
// inherited from the caller's shell would override the stored setting and change results.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears whatever the previous test left, including a directory that stands where config.json
    // should be.
    fs::remove_all(dir());
    ::unsetenv("TARVO_TELEMETRY");
  }
  void TearDown() override { ::unsetenv("TARVO_TELEMETRY"); }

  // Spelled out here instead of calling ConfigDir, so that PathsComeFromHome compares two
  // independent results.
  static std::string dir() { return ScratchHome::dir() + "/.tarvo"; }
  static std::string file() { return dir() + "/config.json"; }

  static void writeFile(const std::string& text) {
    fs::create_directories(dir());
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the test calls Load.
    std::ofstream(file(), std::ios::binary) << text;
  }
  // A file that cannot be opened reads as an empty string, so a comparison with expected text
  // fails instead of throwing.
  static std::string readFile() {
    std::ifstream in(file(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // A failed stat is recorded as a test failure and gives 0, as the struct starts zeroed.
  static unsigned permissions(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }
  // Comparing the whole set of names exposes a temporary file left beside config.json.
  static std::set<std::string> entries() {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir())) names.insert(e.path().filename().string());
    return names;
  }
};

TEST_F(ConfigTest, PathsComeFromHome) {
  EXPECT_EQ(ConfigDir(), dir());
  EXPECT_EQ(ConfigFile(), file());
}

// The paths are fixed on first use, so each HOME is tried in a fresh child.
TEST(ConfigPathsDeathTest, WithoutHomeTheDirectoryIsRelative) {
  // The threadsafe style runs the test program again for the child, so no path has been fixed
  // there yet. A plain fork would inherit paths already fixed from the scratch HOME.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Runs in the child only: changes HOME first, then asks for the paths for the first time, and
  // reports the comparison through the exit code, 0 for a match.
  auto exitWithPaths = [](const char* home) {
    if (home)
      ::setenv("HOME", home, 1);
    else
      ::unsetenv("HOME");
    bool relative = ConfigDir() == ".tarvo" && ConfigFile() == ".tarvo/config.json";
    fs::remove_all(ScratchHome::dir());  // the child's own; _Exit skips the tear-down
    std::_Exit(relative ? 0 : 1);
  };
  // A missing HOME and an empty one must give the same relative paths.
  EXPECT_EXIT(exitWithPaths(nullptr), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(exitWithPaths(""), ::testing::ExitedWithCode(0), "");
}

TEST_F(ConfigTest, NoFileMeansDefaultsAndNoError) {
  Loaded loaded = Load();
  ASSERT_FALSE(loaded.error) << loaded.error->text();
  // Checks the shape and not the host: https, a lower-case host without a port, and the path
  // /api/v1/cli without a trailing slash.
  EXPECT_TRUE(std::regex_match(DefaultBaseURL(), std::regex("https://[a-z0-9.-]+/api/v1/cli"))) << DefaultBaseURL();
  EXPECT_EQ(loaded.config.BaseURL, DefaultBaseURL());
  EXPECT_EQ(loaded.config.Token, "");
  EXPECT_EQ(loaded.config.RefreshToken, "");
  // No value means "not chosen", which is distinct from a stored false; telemetry then counts as
  // enabled.
  EXPECT_FALSE(loaded.config.TelemetryEnabled.has_value());
  EXPECT_EQ(loaded.config.TelemetryEndpoint, "");
  EXPECT_TRUE(IsTelemetryEnabled(loaded.config));
  EXPECT_EQ(GetTelemetryEndpoint(loaded.config), DefaultBaseURL() + "/telemetry.php");
  // Load is read-only, so merely running a command that reads the configuration leaves no
  // directory behind.
  EXPECT_FALSE(fs::exists(dir())) << "loading must not create anything";
}

TEST_F(ConfigTest, PresentKeysReplaceDefaultsEvenWhenEmpty) {
  // The key "theme" is unknown and holds an object, yet loading succeeds: unknown keys are skipped
  // whatever their type.
  writeFile(R"({"base_url": "", "token": "tok", "refresh_token": "ref", "telemetry_enabled": false,
                "telemetry_endpoint": " https://c.test/t ", "theme": {"dark": true}})");
  Loaded loaded = Load();
  ASSERT_FALSE(loaded.error) << loaded.error->text();
  EXPECT_EQ(loaded.config.BaseURL, "");
  EXPECT_EQ(loaded.config.GetBearerToken(), "tok");
  EXPECT_EQ(loaded.config.GetRefreshToken(), "ref");
  EXPECT_EQ(loaded.config.TelemetryEnabled, std::optional<bool>(false));
  // Load keeps the blanks around the address; they are trimmed later, in GetTelemetryEndpoint.
  EXPECT_EQ(loaded.config.TelemetryEndpoint, " https://c.test/t ");
}

// A null counts as an absent key, unlike a value of the wrong type, which BrokenFilesAreErrors
// expects to be refused.
TEST_F(ConfigTest, NullLeavesTheDefault) {
  writeFile(R"({"base_url": null, "token": null, "telemetry_enabled": null})");
  Loaded loaded = Load();
  ASSERT_FALSE(loaded.error) << loaded.error->text();
  EXPECT_EQ(loaded.config.BaseURL, DefaultBaseURL());
  EXPECT_FALSE(loaded.config.TelemetryEnabled.has_value());
}

TEST_F(ConfigTest, BrokenFilesAreErrors) {
  struct Case {
    const char* text;
    const char* mentions;
  };
  // Types are not converted: neither "no" nor 0 is taken as false. An error about a wrong type
  // names the key in quotes, so the user can find it in the file.
  const Case cases[] = {
      {"", "unexpected end of JSON input"},
      {" \n", "unexpected end of JSON input"},
      {R"({"token": )", ""},
      {"token = abc", ""},
      {"[]", "object"},
      {R"({"token": 5})", "\"token\""},
      {R"({"base_url": ["https://a.test"]})", "\"base_url\""},
      {R"({"telemetry_enabled": "no"})", "\"telemetry_enabled\""},
      {R"({"telemetry_enabled": 0})", "\"telemetry_enabled\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    writeFile(c.text);
    Loaded loaded = Load();
    // Asserted, since the next line dereferences the error.
    ASSERT_TRUE(loaded.error);
    EXPECT_THAT(loaded.error->text(), HasSubstr(c.mentions));
  }
}

TEST_F(ConfigTest, UnreadableFileIsAnError) {
  // A file that exists but cannot be read must not be taken for a missing one, which would
  // silently give the defaults.
  fs::create_directories(file());  // a directory where the file should be
  Loaded loaded = Load();
  ASSERT_TRUE(loaded.error);
  EXPECT_THAT(loaded.error->text(), HasSubstr("config.json"));
}

TEST_F(ConfigTest, SavedFormIsExact) {
  struct Case {
    const char* name;
    // Filled by position: BaseURL, Token, RefreshToken, TelemetryEnabled, TelemetryEndpoint.
    // Reordering the string members of Config would still compile and put values under the wrong
    // keys here.
    Config config;
    std::string text;
  };
  const Case cases[] = {
      {"signed in, no telemetry settings: five lines",
       {"https://shop.test/api/v1/cli", "tok", "ref", std::nullopt, ""},
       "{\n"
       "  \"base_url\": \"https://shop.test/api/v1/cli\",\n"
       "  \"token\": \"tok\",\n"
       "  \"refresh_token\": \"ref\"\n"
       "}"},
      {"signed out: empty token kept, empty refresh token dropped",
       {"", "", "", std::nullopt, ""},
       "{\n"
       "  \"base_url\": \"\",\n"
       "  \"token\": \"\"\n"
       "}"},
      {"a stored false is written back",
       {"https://shop.test", "", "", false, ""},
       "{\n"
       "  \"base_url\": \"https://shop.test\",\n"
       "  \"token\": \"\",\n"
       "  \"telemetry_enabled\": false\n"
       "}"},
      {"every field, with escapes",
       {"https://shop.test/a?x=1&y=<2>", "t\"k\\n", "r", true, " https://c.test/t "},
       "{\n"
       "  \"base_url\": \"https://shop.test/a?x=1\\u0026y=\\u003c2\\u003e\",\n"
       "  \"token\": \"t\\\"k\\\\n\",\n"
       "  \"refresh_token\": \"r\",\n"
       "  \"telemetry_enabled\": true,\n"
       "  \"telemetry_endpoint\": \" https://c.test/t \"\n"
       "}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status err = c.config.Save();
    ASSERT_FALSE(err) << err->text();
    EXPECT_EQ(readFile(), c.text);

    // Loading the saved file must give back each field, which shows that the escapes are undone
    // and that dropped keys return as their unset values.
    Loaded loaded = Load();
    ASSERT_FALSE(loaded.error) << loaded.error->text();
    EXPECT_EQ(loaded.config.BaseURL, c.config.BaseURL);
    EXPECT_EQ(loaded.config.Token, c.config.Token);
    EXPECT_EQ(loaded.config.RefreshToken, c.config.RefreshToken);
    // Compares optionals, so an absent setting and a stored false do not pass for each other.
    EXPECT_EQ(loaded.config.TelemetryEnabled, c.config.TelemetryEnabled);
    EXPECT_EQ(loaded.config.TelemetryEndpoint, c.config.TelemetryEndpoint);
  }
}

TEST_F(ConfigTest, SaveCreatesAPrivateDirectoryAndFile) {
  // Guards the test itself: if the directory already existed, its mode would say nothing about
  // what Save creates.
  ASSERT_FALSE(fs::exists(dir()));
  Config config{"https://shop.test", "tok", "", std::nullopt, ""};
  Status err = config.Save();
  ASSERT_FALSE(err) << err->text();
  EXPECT_EQ(permissions(dir()), 0700u);
  EXPECT_EQ(permissions(file()), 0600u);
  EXPECT_EQ(entries(), std::set<std::string>{"config.json"});
}

TEST_F(ConfigTest, SaveReplacesTheOldFileWhole) {
  // The 4096 leading blanks are valid JSON and make the old file far longer than the new one, so a
  // write without truncation would leave a visible tail.
  writeFile(std::string(4096, ' ') + R"({"token": "old"})");
  ::chmod(file().c_str(), 0644);
  struct stat before {};
  ::stat(file().c_str(), &before);

  Config config{"https://shop.test", "new", "", std::nullopt, ""};
  Status err = config.Save();
  ASSERT_FALSE(err) << err->text();

  struct stat after {};
  ::stat(file().c_str(), &after);
  // Two files that exist at the same time on one file system have different inode numbers. A
  // changed number therefore shows a separate file moved into place, so a reader sees either the
  // old text or the new, not a part.
  EXPECT_NE(after.st_ino, before.st_ino) << "written in place instead of renamed over";
  // The old file was 0644. Save does not carry that over, so the tokens end up readable by their
  // owner only.
  EXPECT_EQ(permissions(file()), 0600u);
  EXPECT_EQ(readFile(), "{\n  \"base_url\": \"https://shop.test\",\n  \"token\": \"new\"\n}");
  EXPECT_EQ(entries(), std::set<std::string>{"config.json"});
}

TEST_F(ConfigTest, SaveReportsWhatStopsIt) {
  Config config{"https://shop.test", "tok", "", std::nullopt, ""};

  // A plain file named .tarvo keeps the directory from being created.
  std::ofstream(dir()) << "not a directory";
  EXPECT_TRUE(config.Save()) << "the directory is a file";
  fs::remove(dir());

  // A file cannot be renamed over a directory, so Save must report an error here and also remove
  // any temporary file it made.
  fs::create_directories(file());  // the file's name is taken by a directory
  EXPECT_TRUE(config.Save()) << "the file is a directory";
  EXPECT_EQ(entries(), std::set<std::string>{"config.json"}) << "temporary file left behind";
}

TEST_F(ConfigTest, TelemetrySwitch) {
  struct Case {
    const char* env;  // nullptr: unset
    std::optional<bool> stored;
    bool enabled;
  };
  // A variable that is not blank wins over the stored value. After trimming, 1, true, yes and on
  // enable in the letter cases shown, so " On " beats a stored false; other words such as 2, y or
  // enabled disable. A blank variable falls through to the stored value, and without one telemetry
  // is on.
  const Case cases[] = {
      {nullptr, std::nullopt, true},
      {nullptr, true, true},
      {nullptr, false, false},
      {"", std::nullopt, true},
      {"", false, false},
      {" \t", false, false},
      {"1", false, true},
      {"true", false, true},
      {"YES", false, true},
      {" On ", false, true},
      {"yes", std::nullopt, true},
      {"0", true, false},
      {"false", true, false},
      {"off", std::nullopt, false},
      {"no", true, false},
      {"2", true, false},
      {"enabled", true, false},
      {"y", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("TARVO_TELEMETRY=") + (c.env ? "\"" + std::string(c.env) + "\"" : "(unset)") +
                 " stored=" + (c.stored ? (*c.stored ? "true" : "false") : "absent"));
    // setenv needs a string, so nullptr has to take the unset branch, which also clears what an
    // earlier case may have set.
    if (c.env)
      ::setenv("TARVO_TELEMETRY", c.env, 1);
    else
      ::unsetenv("TARVO_TELEMETRY");
    Config config;
    config.TelemetryEnabled = c.stored;
    EXPECT_EQ(IsTelemetryEnabled(config), c.enabled);
  }
}

TEST_F(ConfigTest, TelemetryEndpoint) {
  struct Case {
    const char* base;
    const char* configured;
    const char* endpoint;
  };
  const Case cases[] = {
      {"https://shop.test/api/v1/cli", "", "https://shop.test/api/v1/cli/telemetry.php"},
      {"https://shop.test/api/v1/cli/", "", "https://shop.test/api/v1/cli/telemetry.php"},
      {"https://shop.test/api//", "", "https://shop.test/api//telemetry.php"},  // one slash only
      {" https://shop.test ", "", " https://shop.test /telemetry.php"},         // base is not trimmed
      {"", "", "/telemetry.php"},
      {"https://shop.test", " \thttps://c.test/collect \n", "https://c.test/collect"},
      {"https://shop.test", "   ", "https://shop.test/telemetry.php"},
  };
  for (const Case& c : cases) {
    Config config;
    config.BaseURL = c.base;
    config.TelemetryEndpoint = c.configured;
    EXPECT_EQ(GetTelemetryEndpoint(config), c.endpoint) << "base \"" << c.base << "\"";
  }
}

}  // namespace
}  // namespace tarvo::config
