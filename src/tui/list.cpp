// List paging and drawing. The cursor is one index into all items; the
// page follows from it, so a resize keeps the selected item.
#include "tui/list.h"

#include <algorithm>
#include <map>

#include "tui/text.h"

namespace tarvo::tui {
namespace {

// Turns key names into cursor moves and draws one page of items as text. update looks the key up
// in listKeys and changes index_, directly or through movePage; view then builds the frame from
// titleBar, appendEntry and paginator. The page size follows from the height, so setSize can
// change which page the cursor falls on. setCount, select and update all keep index_ below count_,
// or at 0 when the list is empty.
enum class ListAction { up, down, prev_page, next_page, first, last, quit };

// Built on the first call and shared afterwards. Names are case-sensitive: "g" goes to the first
// item, "G" to the last.
const std::map<std::string, ListAction, std::less<>>& listKeys() {
  static const std::map<std::string, ListAction, std::less<>> keys{
      {"up", ListAction::up},           {"k", ListAction::up},           {"down", ListAction::down},
      {"j", ListAction::down},          {"left", ListAction::prev_page}, {"h", ListAction::prev_page},
      {"pgup", ListAction::prev_page},  {"b", ListAction::prev_page},    {"u", ListAction::prev_page},
      {"right", ListAction::next_page}, {"l", ListAction::next_page},    {"pgdown", ListAction::next_page},
      {"f", ListAction::next_page},     {"d", ListAction::next_page},    {"home", ListAction::first},
      {"g", ListAction::first},         {"end", ListAction::last},       {"G", ListAction::last},
      {"q", ListAction::quit},          {"esc", ListAction::quit},       {"ctrl+c", ListAction::quit},
  };
  return keys;
}

// Rows the title bar (title and a blank line) and the page indicator take.
constexpr int kChromeRows = 3;
// Rows per item: title, description, and the blank line between items.
constexpr size_t kRowsPerItem = 3;

Style fg(int colour, ColorMode mode) { return Style{.foreground = colour, .mode = mode}; }

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

}  // namespace

ListLayout::ListLayout(std::string title, ColorMode mode) : title_(std::move(title)), mode_(mode) {}

void ListLayout::setCount(size_t count) {
  count_ = count;
  // Zero is handled apart because count - 1 would wrap around to the largest size_t.
  index_ = count == 0 ? 0 : std::min(index_, count - 1);
}

void ListLayout::setSize(int width, int height) {
  width_ = width;
  height_ = height;
}

void ListLayout::select(size_t index) { index_ = count_ == 0 ? 0 : std::min(index, count_ - 1); }

size_t ListLayout::perPage() const {
  int rows = std::max(0, height_ - kChromeRows);
  // Height 24 leaves 21 rows, so 7 items. A height too small for one item still gives 1, which
  // keeps the divisions by perPage() in page() and pages() defined.
  return std::max<size_t>(1, static_cast<size_t>(rows) / kRowsPerItem);
}

// Rounds up: 15 items at 7 per page give (15 + 6) / 7 = 3 pages. An empty list counts as one page.
size_t ListLayout::pages() const { return std::max<size_t>(1, (count_ + perPage() - 1) / perPage()); }

std::pair<size_t, size_t> ListLayout::visibleRange() const {
  size_t first = page() * perPage();
  return {std::min(first, count_), std::min(first + perPage(), count_)};
}

void ListLayout::movePage(int step) {
  // A step of -1 on page 0 wraps to a huge value, so the next line tests that case by itself.
  size_t target = page() + step;
  if ((step < 0 && page() == 0) || target >= pages()) return;
  size_t row = index_ % perPage();
  size_t first = target * perPage();
  // The cursor keeps its row on the new page unless that page is shorter: with 15 items at 7 per
  // page, index 13 moves to min(14 + 6, 14) = 14. count_ must not be 0 here; update returns
  // earlier in that case.
  index_ = std::min(first + row, count_ - 1);
}

WidgetCmd ListLayout::update(const KeyMsg& key) {
  auto found = listKeys().find(key.name);
  if (found == listKeys().end()) return WidgetCmd::none;
  // Tested before the empty check, so an empty list can still be quit.
  if (found->second == ListAction::quit) return WidgetCmd::quit;
  if (count_ == 0) return WidgetCmd::none;
  switch (found->second) {
    case ListAction::up: index_ = index_ == 0 ? 0 : index_ - 1; break;
    case ListAction::down: index_ = std::min(index_ + 1, count_ - 1); break;
    case ListAction::prev_page: movePage(-1); break;
    case ListAction::next_page: movePage(1); break;
    case ListAction::first: index_ = 0; break;
    case ListAction::last: index_ = count_ - 1; break;
    case ListAction::quit: break;
  }
  return WidgetCmd::none;
}

std::string ListLayout::titleBar() const {
  // The four columns are the two-space indent and the blank on each side of the title inside the
  // bar.
  size_t room = static_cast<size_t>(std::max(0, width_ - 4));
  Style bar{.foreground = 230, .background = 62, .mode = mode_};
  std::string label(1, ' ');
  label.append(truncate(singleLine(title_), room)).push_back(' ');
  return "  " + bar.render(label);
}

std::string ListLayout::paginator() const {
  size_t count = pages();
  if (count < 2) return "";
  size_t room = static_cast<size_t>(std::max(0, width_ - 2));
  // One dot per page needs one column each. At width 80 there is room for 78, so 79 pages are
  // shown as numbers such as "1/79".
  if (count > room) return "  " + fg(59, mode_).render(std::to_string(page() + 1) + "/" + std::to_string(count));
  std::string dots;
  for (size_t i = 0; i < count; ++i) dots += fg(i == page() ? 102 : 59, mode_).render("•");
  return "  " + dots;
}

void ListLayout::appendEntry(std::vector<std::string>& lines, const ListEntry& entry, bool selected) const {
  // Both branches below put two columns before the text, border and space or two spaces, so
  // selecting an item does not shift it.
  size_t room = static_cast<size_t>(std::max(0, width_ - 2));
  std::string title = truncate(singleLine(entry.title), room);
  std::string description = truncate(singleLine(entry.description), room);
  if (selected) {
    std::string border = fg(133, mode_).render("│") + " ";
    lines.push_back(border + fg(207, mode_).render(title));
    lines.push_back(border + fg(133, mode_).render(description));
  } else {
    lines.push_back("  " + fg(188, mode_).render(title));
    lines.push_back("  " + fg(102, mode_).render(description));
  }
}

std::string ListLayout::view(const std::vector<ListEntry>& visible, std::string_view when_empty) const {
  std::vector<std::string> lines{titleBar(), ""};
  if (visible.empty()) lines.push_back(fg(59, mode_).render(when_empty));
  size_t first = visibleRange().first;
  for (size_t i = 0; i < visible.size(); ++i) {
    if (i > 0) lines.emplace_back();
    // Entries are numbered from the start of the page but index_ counts all items, so first is
    // added: with first 7, cursor 9 highlights visible[2].
    appendEntry(lines, visible[i], first + i == index_);
  }
  // The items area keeps its height on a short page, so the page
  // indicator does not move.
  size_t area = std::max<size_t>(static_cast<size_t>(std::max(0, height_ - kChromeRows)), perPage() * kRowsPerItem - 1);
  while (lines.size() < 2 + area) lines.emplace_back();
  lines.push_back(paginator());
  size_t width = static_cast<size_t>(std::max(0, width_));
  for (auto& line : lines) line = fitToWidth(line, width);
  return joinLines(lines);
}

}  // namespace tarvo::tui
