// Cell measuring and cutting, including wide characters, clusters and
// escape sequences.
#include "tui/text.h"

#include <gtest/gtest.h>

namespace tarvo::tui {
namespace {

struct CutCase {
  std::string text;
  size_t width;
  std::string cut;
  std::string truncated;
};

TEST(TextTest, CutsAtGraphemeBoundariesAndKeepsEscapes) {
  const CutCase cases[] = {
      {"hello", 10, "hello", "hello"},
      {"hello world", 5, "hello", "hell…"},
      {"日本語", 3, "日", "日…"},  // a wide character never crosses the edge
      {"日本語", 4, "日本", "日…"},
      {"e\u0301e\u0301e", 2, "e\u0301e\u0301", "e\u0301…"},               // combining accents stay with their base
      {"👍🏽👍🏽", 3, "👍🏽", "👍🏽…"},                 // emoji with modifier: one 2-cell cluster
      {"\x1b[1mbold\x1b[0m", 2, "\x1b[1mbo\x1b[0m", "\x1b[1mb\x1b[0m…"},  // the reset survives the cut
      {"abc", 0, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cutToWidth(c.text, c.width), c.cut) << c.text;
    EXPECT_EQ(truncate(c.text, c.width), c.truncated) << c.text;
    EXPECT_LE(visibleWidth(truncate(c.text, c.width)), c.width) << c.text;
  }
}

TEST(TextTest, WidthIgnoresEscapesAndFitPads) {
  EXPECT_EQ(visibleWidth("\x1b[38;5;86mab\x1b[0m日"), 4u);
  EXPECT_EQ(fitToWidth("ab", 4), "ab  ");
  EXPECT_EQ(fitToWidth("日本", 3), "日 ");
}

TEST(TextTest, SingleLineNeutralisesShopText) { EXPECT_EQ(singleLine("a\nb\tc\x1b[2J"), "a b c\\x1b[2J"); }

}  // namespace
}  // namespace tarvo::tui
