// The line-diff renderer: exact bytes for first, changed, shrinking and
// oversized frames, and the saving on a typical cursor move.
#include "tui/render.h"

#include <gtest/gtest.h>

#include "tui/list.h"

namespace tarvo::tui {
namespace {

TEST(RenderTest, RewritesOnlyChangedLines) {
  LineRenderer renderer;
  renderer.resize(10, 5);
  EXPECT_EQ(renderer.render("a\nb\nc"), "\x1b[Ha\x1b[K\r\nb\x1b[K\r\nc\x1b[K\x1b[4;1H\x1b[J");
  EXPECT_EQ(renderer.render("a\nb\nc"), "");                      // unchanged: nothing at all
  EXPECT_EQ(renderer.render("a\nX\nc"), "\x1b[H\nX\x1b[K\r\n");   // one line feed per kept line
  EXPECT_EQ(renderer.render("a\nX"), "\x1b[H\n\x1b[3;1H\x1b[J");  // shrinking clears below
  renderer.resize(10, 5);                                         // a resize redraws everything
  EXPECT_EQ(renderer.render("a\nX"), "\x1b[Ha\x1b[K\r\nX\x1b[K\x1b[3;1H\x1b[J");
}

TEST(RenderTest, FitsFramesToTheTerminal) {
  LineRenderer renderer;
  renderer.resize(5, 2);
  // Too wide: cut at a cluster boundary, no erase at full width; too tall:
  // the top lines go.
  EXPECT_EQ(renderer.render("top\nabcdef\n日本語"), "\x1b[Habcde\r\n日本\x1b[K");
  renderer.resize(5, 2);
  EXPECT_EQ(renderer.render("\x1b[1mabcdef\x1b[0m"), "\x1b[H\x1b[1mabcde\x1b[0m\x1b[2;1H\x1b[J");
}

struct Row {
  std::string Title() const { return "Product " + std::to_string(n); }
  std::string Description() const { return "Brand | Type | Rp " + std::to_string(n * 1000); }
  int n;
};

TEST(RenderTest, CursorDownCostsAFractionOfAFullRedraw) {
  List<Row> list("Products");
  std::vector<Row> rows;
  for (int i = 0; i < 100; ++i) rows.push_back({i});
  list.setItems(rows);
  list.setSize(96, 26);
  LineRenderer renderer;
  renderer.resize(100, 30);
  size_t full = renderer.render(list.view()).size();
  list.update(KeyMsg{.name = "down"});
  size_t step = renderer.render(list.view()).size();
  std::cout << "full redraw " << full << " bytes, cursor down " << step << " bytes\n";
  EXPECT_LT(step * 4, full);
  EXPECT_GT(step, 0u);
}

}  // namespace
}  // namespace tarvo::tui
