#include "common/log_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>

#include "support.h"

namespace tarvo::logfile {
namespace {

using namespace std::chrono;
using test_support::listDir;
using test_support::readFile;
using test_support::TempDir;
using test_support::writeFile;

// Runs the test body in a given POSIX time zone, restoring the old one.
class InTimeZone {
 public:
  explicit InTimeZone(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~InTimeZone() {
    if (had_)
      ::setenv("TZ", old_.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

system_clock::time_point utc(year_month_day day, hours h, minutes m, seconds s, nanoseconds ns = {}) {
  return sys_days(day) + h + m + s + ns;
}

TEST(FormatTimestamp, WritesLocalTimeWithShortestFractionAndOffset) {
  struct Case {
    const char* zone;
    system_clock::time_point when;
    std::string_view timestamp;
    std::string_view stamp;
  };
  const Case cases[] = {
      {"UTC0", utc(2025y / 3 / 1, 14h, 5min, 9s, 500ms), "2025-03-01T14:05:09.5Z", "20250301140509"},
      {"WIB-7", utc(2025y / 3 / 1, 14h, 5min, 9s, 500ms), "2025-03-01T21:05:09.5+07:00", "20250301210509"},
      {"XYZ+3:30", utc(2025y / 3 / 1, 14h, 5min, 9s), "2025-03-01T10:35:09-03:30", "20250301103509"},
      {"EST+5", utc(2025y / 1 / 1, 0h, 30min, 0s), "2024-12-31T19:30:00-05:00", "20241231193000"},
      {"UTC0", utc(2025y / 3 / 1, 0h, 0min, 0s, 123456789ns), "2025-03-01T00:00:00.123456789Z", "20250301000000"},
      {"UTC0", utc(2025y / 3 / 1, 0h, 0min, 0s, 100ns), "2025-03-01T00:00:00.0000001Z", "20250301000000"},
      {"UTC0", system_clock::time_point(-500ms), "1969-12-31T23:59:59.5Z", "19691231235959"},
  };
  for (const Case& c : cases) {
    InTimeZone zone(c.zone);
    EXPECT_EQ(formatTimestamp(c.when), c.timestamp) << c.zone;
    EXPECT_EQ(rotationStamp(c.when), c.stamp) << c.zone;
  }
}

class AppendLineTest : public ::testing::Test {
 protected:
  void SetUp() override { old_umask_ = ::umask(022); }
  void TearDown() override { ::umask(old_umask_); }

  static mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }

  // The names beside `name` in the directory that rotation produced.
  std::vector<std::string> rotatedNames(std::string_view name = "app.log") const {
    std::regex rotated(std::string(name) + R"(\.\d{14}(\.\d+)?)");
    std::vector<std::string> names;
    for (const std::string& entry : listDir(dir_.path()))
      if (std::regex_match(entry, rotated)) names.push_back(entry);
    return names;
  }

  TempDir dir_;
  std::string path_ = dir_.file("app.log");
  mode_t old_umask_ = 0;
};

TEST_F(AppendLineTest, CreatesDirectoriesAndFileAndAppendsWholeLines) {
  std::string path = dir_.file("a/b/app.log");
  appendLine(path, R"({"n":1})");
  appendLine(path, R"({"n":2})");
  EXPECT_EQ(readFile(path), "{\"n\":1}\n{\"n\":2}\n");
  EXPECT_EQ(modeOf(dir_.file("a")), 0700u);
  EXPECT_EQ(modeOf(dir_.file("a/b")), 0700u);
  EXPECT_EQ(modeOf(path), 0600u);
}

// The lines name people, their addresses and what they bought: whatever the
// log creates is its owner's alone, even under a umask that takes nothing
// away. What was there before keeps the mode its owner gave it.
TEST_F(AppendLineTest, WhatItCreatesIsPrivateWhatWasThereKeepsItsMode) {
  ::umask(0);
  std::filesystem::create_directory(dir_.file("shared"));
  ::chmod(dir_.file("shared").c_str(), 0755);
  writeFile(dir_.file("kept.log"), "");
  ::chmod(dir_.file("kept.log").c_str(), 0644);
  writeFile(dir_.file("full.log"), std::string(kRotateBytes, 'x'));
  ::chmod(dir_.file("full.log").c_str(), 0644);

  appendLine(dir_.file("shared/new/app.log"), "line");
  appendLine(dir_.file("kept.log"), "line");
  appendLine(dir_.file("full.log"), "line");

  struct Case {
    std::string path;
    mode_t mode;
  };
  const Case cases[] = {
      {dir_.file("shared"), 0755},
      {dir_.file("shared/new"), 0700},
      {dir_.file("shared/new/app.log"), 0600},
      {dir_.file("kept.log"), 0644},
      {dir_.file("full.log"), 0600},  // the fresh file after the rotation
      {dir_.file(rotatedNames("full.log").at(0)), 0644},
  };
  for (const Case& c : cases) EXPECT_EQ(modeOf(c.path), c.mode) << c.path;
}

TEST_F(AppendLineTest, RotatesOnlyFromFiveMebibytesOn) {
  // Written out, not taken from the constant under test.
  constexpr int64_t kFiveMebibytes = 5'242'880;
  struct Case {
    int64_t size;
    bool rotates;
  };
  for (const Case c :
       {Case{kFiveMebibytes - 1, false}, Case{kFiveMebibytes, true}, Case{kFiveMebibytes + 4096, true}}) {
    TempDir dir;
    std::string path = dir.file("app.log");
    std::string old_content(static_cast<size_t>(c.size), 'x');
    writeFile(path, old_content);
    appendLine(path, "next");
    std::vector<std::string> names = listDir(dir.path());
    if (!c.rotates) {
      EXPECT_EQ(names, std::vector<std::string>{"app.log"}) << c.size;
      EXPECT_EQ(readFile(path), old_content + "next\n") << c.size;
      continue;
    }
    ASSERT_EQ(names.size(), 2u) << c.size;
    EXPECT_TRUE(std::regex_match(names[1], std::regex(R"(app\.log\.\d{14})"))) << names[1];
    EXPECT_EQ(readFile(dir.file(names[1])), old_content) << c.size;
    EXPECT_EQ(readFile(path), "next\n") << c.size;
  }
}

TEST_F(AppendLineTest, RotationNeverReplacesAnEarlierRotatedFile) {
  // Every name a rotation in the next few seconds could take is already
  // there, as after several rotations within one second.
  std::vector<std::string> taken;
  for (int offset = -2; offset <= 5; ++offset) {
    std::string name = path_ + "." + rotationStamp(system_clock::now() + seconds(offset));
    writeFile(name, "earlier " + std::to_string(offset));
    taken.push_back(name);
  }
  std::string first(kRotateBytes, '1');
  std::string second(kRotateBytes, '2');
  // Room for every rotated file here: what is asked is whether one is
  // replaced, not which are kept.
  constexpr size_t kKeepAll = 20;
  writeFile(path_, first);
  appendLine(path_, "a", nullptr, kKeepAll);
  writeFile(path_, second + readFile(path_));
  appendLine(path_, "b", nullptr, kKeepAll);

  for (int offset = -2; offset <= 5; ++offset)
    EXPECT_EQ(readFile(taken[offset + 2]), "earlier " + std::to_string(offset));
  std::vector<std::string> added;
  for (const std::string& name : rotatedNames())
    if (std::find(taken.begin(), taken.end(), dir_.file(name)) == taken.end()) added.push_back(name);
  ASSERT_EQ(added.size(), 2u);
  std::vector<std::string> contents = {readFile(dir_.file(added[0])), readFile(dir_.file(added[1]))};
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents[0], first);
  EXPECT_EQ(contents[1], second + "a\n");
  EXPECT_EQ(readFile(path_), "b\n");
}

// Rotated files are kept to a number, so that the logs stop growing: the
// oldest by the time in their names (and their counter, as a number) go.
TEST_F(AppendLineTest, RotationKeepsTheNewestFiveRotatedFiles) {
  const std::vector<std::string> earlier = {
      "app.log.20200101000000", "app.log.20200101000000.1", "app.log.20200101000000.2", "app.log.20200101000000.10",
      "app.log.20200102000000", "app.log.20200103000000",   "app.log.20200104000000"};
  // Names that only look alike, and belong to someone else.
  const std::vector<std::string> unrelated = {"app.log.old", "app.log.20200101000000.tmp", "app.log.2020010100000",
                                              "other.log.20190101000000"};
  for (const std::string& name : earlier) writeFile(dir_.file(name), name);
  for (const std::string& name : unrelated) writeFile(dir_.file(name), name);
  writeFile(path_, std::string(kRotateBytes, 'x'));

  appendLine(path_, "next");

  std::vector<std::string> rotated = rotatedNames();
  ASSERT_EQ(rotated.size(), 5u) << ::testing::PrintToString(rotated);
  for (const std::string& name :
       {"app.log.20200101000000.10", "app.log.20200102000000", "app.log.20200103000000", "app.log.20200104000000"})
    EXPECT_NE(std::find(rotated.begin(), rotated.end(), name), rotated.end()) << name;
  EXPECT_EQ(readFile(path_), "next\n");
  for (const std::string& name : unrelated) EXPECT_EQ(readFile(dir_.file(name)), name);
}

// A full disk used to leave a fragment that the next line continued. A file
// size limit cuts the write short the same way, without root; ctest runs
// each test in a process of its own, so the fork meets no other thread.
TEST_F(AppendLineTest, AWriteCutShortIsTakenBackWhole) {
  appendLine(path_, "first");
  pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit usual{};
    ::getrlimit(RLIMIT_FSIZE, &usual);
    rlimit tight = usual;
    tight.rlim_cur = std::string("first\n").size() + 10;  // room for ten bytes of the next line
    ::setrlimit(RLIMIT_FSIZE, &tight);
    appendLine(path_, std::string(100, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &usual);
    appendLine(path_, "next");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(readFile(path_), "first\nnext\n");
}

TEST_F(AppendLineTest, FailuresAreSilentAndChangeNothing) {
  // A plain file where the directory should be.
  writeFile(dir_.file("blocker"), "keep");
  appendLine(dir_.file("blocker/logs/app.log"), "line");
  EXPECT_EQ(readFile(dir_.file("blocker")), "keep");

  // A directory where the file should be.
  std::filesystem::create_directory(dir_.file("app.log"));
  appendLine(dir_.file("app.log"), "line");
  EXPECT_TRUE(std::filesystem::is_directory(dir_.file("app.log")));
  EXPECT_TRUE(listDir(dir_.file("app.log")).empty());

  EXPECT_EQ(listDir(dir_.path()), (std::vector<std::string>{"app.log", "blocker"}));
}

}  // namespace
}  // namespace tarvo::logfile
