// The list widget: key tables against the cursor and page, and the exact
// text of its view.
#include "tui/list.h"

#include <gtest/gtest.h>

#include "common/strings.h"

namespace tarvo::tui {
namespace {

struct Item {
  std::string title;
  std::string description;
  std::string Title() const { return title; }
  std::string Description() const { return description; }
};

List<Item> listOf(size_t count, int height, int width = 20, ColorMode mode = ColorMode::none) {
  List<Item> list("Things", mode);
  std::vector<Item> items;
  for (size_t i = 0; i < count; ++i) items.push_back({"Item " + std::to_string(i), "Desc " + std::to_string(i)});
  list.setItems(std::move(items));
  list.setSize(width, height);
  return list;
}

KeyMsg key(const std::string& name) { return KeyMsg{.name = name}; }

TEST(ListTest, KeysMoveCursorAndPages) {
  struct Case {
    size_t count;
    std::vector<std::string> keys;
    size_t index;
  };
  // Height 9 leaves 6 rows: two items per page.
  const Case cases[] = {
      {10, {"down"}, 1},
      {10, {"down", "down"}, 2},  // past the page's last row: next page, first row
      {10, {"j", "j", "k"}, 1},
      {10, {"up"}, 0},             // stays on the first item
      {10, {"end", "down"}, 9},    // stays on the last item
      {10, {"down", "right"}, 3},  // a page key keeps the row
      {10, {"end", "left"}, 7},
      {5, {"down", "pgdown", "pgdown"}, 4},  // row clamped to the short last page
      {10, {"G", "g"}, 0},
      {10, {"l", "f", "d"}, 6},
      {10, {"h", "b", "u", "pgup"}, 0},   // no page before the first
      {2, {"right", "down", "left"}, 1},  // one page: page keys do nothing
      {0, {"down", "end", "pgdown"}, 0},  // no items: nothing moves
  };
  for (const auto& c : cases) {
    List<Item> list = listOf(c.count, 9);
    for (const auto& name : c.keys) EXPECT_EQ(list.update(key(name)), WidgetCmd::none);
    EXPECT_EQ(list.index(), c.index) << testing::PrintToString(c.keys);
  }
}

TEST(ListTest, QuitKeysAndSelection) {
  List<Item> list = listOf(3, 9);
  EXPECT_EQ(list.update(key("q")), WidgetCmd::quit);
  EXPECT_EQ(list.update(key("esc")), WidgetCmd::quit);
  EXPECT_EQ(list.update(key("/")), WidgetCmd::none);  // no filtering
  list.update(key("down"));
  ASSERT_NE(list.selectedItem(), nullptr);
  EXPECT_EQ(list.selectedItem()->title, "Item 1");
  list.setItems({{"only", ""}});  // fewer items: the cursor follows the end
  EXPECT_EQ(list.selectedItem()->title, "only");
  list.setItems({});
  EXPECT_EQ(list.selectedItem(), nullptr);
}

TEST(ListTest, ViewShowsOnePageWithPageIndicator) {
  List<Item> list = listOf(5, 9);
  list.update(key("down"));
  const std::string expected =
      "   Things           \n"
      "                    \n"
      "  Item 0            \n"
      "  Desc 0            \n"
      "                    \n"
      "│ Item 1            \n"
      "│ Desc 1            \n"
      "                    \n"
      "  •••               ";
  EXPECT_EQ(list.view(), expected);
  list.update(key("end"));  // a short last page keeps the indicator in place
  auto lines = strings::splitLines(list.view());
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[2], "│ Item 4            ");
  EXPECT_EQ(lines[5], std::string(20, ' '));
}

TEST(ListTest, EmptyListAndNarrowWidths) {
  EXPECT_EQ(strings::splitLines(listOf(0, 9).view())[2], "No items.           ");
  List<Item> list("Things", ColorMode::none);
  list.setItems({{"日本語日本語", "a\nb\x1b[2Jc"}});
  list.setSize(8, 9);
  auto lines = strings::splitLines(list.view());
  EXPECT_EQ(lines[2], "│ 日本… ");                                           // cut at a character, with the tail
  EXPECT_EQ(lines[3], "│ a b\\x…");                                          // shop text cannot break the layout
  EXPECT_EQ(strings::splitLines(listOf(30, 9, 6).view()).back(), "  1/15");  // dots too wide
}

TEST(ListTest, ColouredSelectionAndTitle) {
  List<Item> list = listOf(2, 9, 20, ColorMode::palette256);
  std::string view = list.view();
  EXPECT_NE(view.find("\x1b[38;5;230;48;5;62m Things \x1b[0m"), std::string::npos);
  EXPECT_NE(view.find("\x1b[38;5;133m│\x1b[0m \x1b[38;5;207mItem 0\x1b[0m"), std::string::npos);
  EXPECT_NE(view.find("  \x1b[38;5;188mItem 1\x1b[0m"), std::string::npos);
}

// Counts the items the view asks for, to show a frame reads one page only.
struct CountingItem {
  static inline size_t reads = 0;
  std::string Title() const {
    ++reads;
    return "x";
  }
  std::string Description() const { return "y"; }
};

TEST(ListTest, ViewReadsOnlyTheVisiblePage) {
  List<CountingItem> list("Many");
  list.setItems(std::vector<CountingItem>(100000));
  list.setSize(96, 26);  // 7 items per page
  list.update(key("end"));
  CountingItem::reads = 0;
  std::string view = list.view();
  EXPECT_EQ(CountingItem::reads, 5u);  // 100000 = 14285 pages of 7, then 5
  EXPECT_NE(view.find("14286/14286"), std::string::npos);
}

}  // namespace
}  // namespace tarvo::tui
