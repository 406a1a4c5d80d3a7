// Lines read with a bound on their size: what comes back, and that the
// reading goes on right after a line too long to keep.
#include <gtest/gtest.h>

#include <sstream>

#include "ui/input.h"

namespace tarvo::testing {
namespace {

// The lines `input` holds for a bound of `limit` bytes, a line too long
// shown as "<too long>".
std::vector<std::string> boundedLines(const std::string& input, size_t limit) {
  std::istringstream script(input);
  ui::Input in(script, -1);
  std::vector<std::string> lines;
  while (std::optional<ui::BoundedLine> line = in.readBoundedLine(limit)) {
    EXPECT_TRUE(!line->too_long || line->text.empty()) << "a line too long keeps nothing of its text";
    lines.push_back(line->too_long ? "<too long>" : line->text);
  }
  EXPECT_TRUE(in.atEnd());
  return lines;
}

TEST(BoundedLines, ALineOverTheBoundIsPassedOverAndTheNextIsRead) {
  struct Case {
    const char* what;
    std::string input;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"at the bound, and one byte over", "abcd\nabcde\nx\n", {"abcd", "<too long>", "x"}},
      {"the line end is not counted", "abcd\r\nabc\r\r\n", {"abcd", "abc\r"}},
      {"a carriage return inside is", "abc\rd\n", {"<too long>"}},
      {"far over, then more", std::string(100, 'x') + "\nok\n", {"<too long>", "ok"}},
      {"blank lines are lines", "\n\nok", {"", "", "ok"}},
      {"over the bound at the end of input", "ok\n" + std::string(5, 'x'), {"ok", "<too long>"}},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(boundedLines(c.input, 4), c.lines);
  }
}

}  // namespace
}  // namespace tarvo::testing
