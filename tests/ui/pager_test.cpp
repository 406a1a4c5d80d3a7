// The pager's parts: which pager a person chose, how tall a text is on the
// screen, and handing the text to the pager, which may quit early.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ui/pager.h"

namespace tarvo::ui {
namespace {

namespace fs = std::filesystem;

// Sets (or, for none, unsets) environment variables for one scope.
class Environment {
 public:
  // Saves each old value before setting the new one, so the destructor can put it back. List a
  // name once: a second entry would save the value set by the first, and restoring in order would
  // end on that one.
  Environment(std::initializer_list<std::pair<const char*, std::optional<std::string>>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      // Copied into a string because the setenv or unsetenv that follows may invalidate the
      // pointer getenv returned. The name is kept as a bare pointer, so it must outlive this
      // object, as a literal does.
      saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
      set(name, value);
    }
  }
  ~Environment() {
    for (const auto& [name, value] : saved_) set(name, value);
  }
  // A copy would restore the same variables a second time, at the end of its own life.
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

 private:
  // No value removes the variable, while an empty string sets it to empty. The pager tests depend
  // on that difference.
  static void set(const char* name, const std::optional<std::string>& value) {
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// A fresh temporary directory, removed with its contents at the end of the scope.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "tarvo-pager-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer. If it fails, the
    // path stays empty.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    fs::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The whole file as a string. A file that cannot be opened reads as empty, just like an empty one.
std::string contents(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Repeats a whole string, which a character of several bytes needs: std::string(n, c) repeats a
// single char.
std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(RowsTaken, CountsScreenRowsOfWrappedLines) {
  struct Case {
    std::string text;
    size_t rows;
  };
  // A line takes its width divided by 80, rounded up, and a blank line takes one row: 80 columns
  // are one row, 81 two, 161 three. A final line break adds no row, so "a\n" is one and "a\nb"
  // two.
  const Case cases[] = {
      {"", 0},
      {"a\n", 1},
      {"a\nb", 2},
      {"\n\n", 2},
      {std::string(80, 'x') + "\n", 1},
      {std::string(81, 'x') + "\n", 2},
      {std::string(161, 'x') + "\n", 3},
      {"\33[1;32m" + std::string(80, 'x') + "\33[0m\n", 1},  // colour takes no room
      {repeated("日", 41), 2},                               // 82 columns
  };
  for (const Case& c : cases) EXPECT_EQ(rowsTaken(c.text, 80), c.rows) << c.text;
}

TEST(ScreenOf, FallsBackToTheEnvironmentThenEightyByTwentyFour) {
  struct Case {
    std::optional<std::string> columns, lines;
    size_t expected_columns, expected_rows;
  };
  // A value counts only if the whole of it is a positive number: "100x", "0" and "-3" fall back
  // like "abc".
  const Case cases[] = {
      {std::nullopt, std::nullopt, 80, 24},
      {"132", "50", 132, 50},
      {"abc", "0", 80, 24},
      {"100x", "-3", 80, 24},
  };
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  for (const Case& c : cases) {
    // Lives for one pass of the loop, so the old values are back before the next case.
    Environment env{{"COLUMNS", c.columns}, {"LINES", c.lines}};
    Screen screen = screenOf(pipe_fds[1]);  // no terminal: no size of its own
    EXPECT_EQ(screen.columns, c.expected_columns) << c.columns.value_or("unset");
    EXPECT_EQ(screen.rows, c.expected_rows) << c.lines.value_or("unset");
  }
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

TEST(ChosenPager, OwnSettingThenPagerThenLess) {
  ScratchDir with_less, without_less;
  std::ofstream(with_less.path() / "less") << "#!/bin/sh\n";
  // A file made by ofstream is not executable, and the search for `less` is meant to find a
  // program it could run.
  fs::permissions(with_less.path() / "less", fs::perms::owner_all);
  struct Case {
    const char* name;
    std::optional<std::string> own, pager;
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {"own setting first", "most -s", "more", without_less.path(), "most -s"},
      {"own setting empty: none", "", "more", with_less.path(), ""},
      {"then PAGER", std::nullopt, "more", with_less.path(), "more"},
      {"an empty PAGER is no choice", std::nullopt, "", with_less.path(), "less -FRX"},
      {"less when on PATH", std::nullopt, std::nullopt, "/nonexistent:" + with_less.path().string(), "less -FRX"},
      {"none without less", std::nullopt, std::nullopt, without_less.path(), ""},
  };
  for (const Case& c : cases) {
    // Replacing PATH as a whole keeps a `less` installed on the machine from deciding the result.
    Environment env{{"TARVO_PAGER", c.own}, {"PAGER", c.pager}, {"PATH", c.path}};
    EXPECT_EQ(chosenPager(), c.expected) << c.name;
  }
}

TEST(ShowThroughPager, HandsTheWholeTextToThePager) {
  ScratchDir dir;
  const fs::path kept = dir.path() / "kept";
  const std::string text = "line one\nline two\n";
  // The redirection works only if a shell runs the command; the single quotes keep the path one
  // word there.
  EXPECT_TRUE(showThroughPager("cat > '" + kept.string() + "'", text, STDOUT_FILENO));
  EXPECT_EQ(contents(kept), text);
}

TEST(ShowThroughPager, WritesToTheGivenOutput) {
  ScratchDir dir;
  const fs::path out = dir.path() / "out";
  int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(showThroughPager("cat", "shown\n", fd));
  ::close(fd);
  // Reading the file straight away relies on the pager having finished by the time the call
  // returns.
  EXPECT_EQ(contents(out), "shown\n");
}

// The person quits after the first screen: the rest of the text has
// nowhere to go, which ends the writing and nothing else.
TEST(ShowThroughPager, APagerQuitEarlyIsNoError) {
  ScratchDir dir;
  const fs::path kept = dir.path() / "kept";
  const std::string text(4 << 20, 'x');  // far more than a pipe holds
  // `head` leaves after ten bytes with most of the 4 MiB unwritten. The test process must survive
  // writing to the closed pipe, and the call still returns true.
  EXPECT_TRUE(showThroughPager("head -c 10 > '" + kept.string() + "'", text, STDOUT_FILENO));
  EXPECT_EQ(contents(kept), std::string(10, 'x'));
}

TEST(ShowThroughPager, APagerThatCannotBeFoundShowsNothing) {
  // False sets a command that never ran apart from a pager that quit early, which returns true.
  EXPECT_FALSE(showThroughPager("tarvo-no-such-pager-here", "text\n", STDOUT_FILENO));
}

}  // namespace
}  // namespace tarvo::ui
