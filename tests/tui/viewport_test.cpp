// The viewport: scrolling keys, content replacement and its fixed-size view.
#include "tui/viewport.h"

#include <gtest/gtest.h>

namespace tarvo::tui {
namespace {

std::string lines(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? "\n" : "") + std::string("L") + std::to_string(i);
  return out;
}

TEST(ViewportTest, ScrollKeys) {
  struct Case {
    std::vector<std::string> keys;
    int offset;
  };
  // 10 lines, 4 rows: the offset runs from 0 to 6.
  const Case cases[] = {
      {{"down"}, 1},
      {{"j", "j", "k"}, 1},
      {{"up"}, 0},
      {{"pgdown"}, 4},
      {{" ", "f"}, 6},
      {{"pgdown", "pgup"}, 0},
      {{"d"}, 2},
      {{"ctrl+d", "ctrl+u"}, 0},
      {{"pgdown", "b", "u"}, 0},
      {{"pgdown", "pgdown", "down"}, 6},
  };
  for (const auto& c : cases) {
    Viewport viewport;
    viewport.setSize(5, 4);
    viewport.setContent(lines(10));
    for (const auto& name : c.keys) viewport.update(KeyMsg{.name = name});
    EXPECT_EQ(viewport.yOffset(), c.offset) << testing::PrintToString(c.keys);
  }
}

TEST(ViewportTest, ViewIsAlwaysWidthByHeight) {
  Viewport viewport;
  viewport.setSize(4, 3);
  viewport.setContent("ab\r\n日本語x\n");
  EXPECT_EQ(viewport.view(), "ab  \n日本\n    ");
  viewport.setContent("short");
  EXPECT_EQ(viewport.view(), "shor\n    \n    ");
}

TEST(ViewportTest, NewContentKeepsTheOffsetWhileItPointsAtALine) {
  Viewport viewport;
  viewport.setSize(5, 4);
  viewport.setContent(lines(10));
  viewport.gotoBottom();
  viewport.setContent(lines(8));  // offset 6 still shows a line
  EXPECT_EQ(viewport.yOffset(), 6);
  viewport.setContent(lines(3));  // past the end: to the bottom
  EXPECT_EQ(viewport.yOffset(), 0);
}

}  // namespace
}  // namespace tarvo::tui
