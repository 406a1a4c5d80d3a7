// A list widget: a title bar, items of two lines (title and description)
// with one empty line between them, the selected item highlighted, and a
// page indicator. No filtering, status bar or help. Only the visible page
// is rendered, so a frame costs the same for ten items or a hundred
// thousand.
#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tui/keys.h"
#include "tui/style.h"

namespace tarvo::tui {

// What the list needs of an item: its two lines. Item texts are shop text;
// the list makes them safe for one line.
template <class Item>
concept ListItem = requires(const Item& item) {
  { item.Title() } -> std::convertible_to<std::string>;
  { item.Description() } -> std::convertible_to<std::string>;
};

// What an empty list says unless its owner knows better (a first load
// still under way).
inline constexpr std::string_view kNoItems = "No items.";

struct ListEntry {
  std::string title;
  std::string description;
};

// Everything about a list but its items: size, cursor, paging, keys and
// drawing of the visible entries.
class ListLayout {
 public:
  ListLayout(std::string title, ColorMode mode);

  void setCount(size_t count);
  void setSize(int width, int height);
  void select(size_t index);
  WidgetCmd update(const KeyMsg& key);

  const std::string& title() const { return title_; }
  int width() const { return width_; }
  int height() const { return height_; }
  size_t count() const { return count_; }
  size_t index() const { return index_; }
  size_t perPage() const;
  size_t page() const { return index_ / perPage(); }
  size_t pages() const;
  // [first, last) of the items on the current page.
  std::pair<size_t, size_t> visibleRange() const;

  // The frame of the list, given the entries of visibleRange(); an empty
  // list shows `when_empty` where the items would be.
  std::string view(const std::vector<ListEntry>& visible, std::string_view when_empty = kNoItems) const;

 private:
  void movePage(int step);
  std::string titleBar() const;
  std::string paginator() const;
  void appendEntry(std::vector<std::string>& lines, const ListEntry& entry, bool selected) const;

  std::string title_;
  ColorMode mode_;
  int width_ = 0;
  int height_ = 0;
  size_t count_ = 0;
  size_t index_ = 0;
};

template <ListItem Item>
class List {
 public:
  explicit List(std::string title, ColorMode mode = ColorMode::palette256) : layout_(std::move(title), mode) {}

  // Replaces the items; the cursor keeps its index, limited to the new end.
  void setItems(std::vector<Item> items) {
    items_ = std::move(items);
    layout_.setCount(items_.size());
  }
  const std::vector<Item>& items() const { return items_; }
  // The item under the cursor; null when the list is empty.
  const Item* selectedItem() const { return items_.empty() ? nullptr : &items_[layout_.index()]; }
  size_t index() const { return layout_.index(); }
  void select(size_t index) { layout_.select(index); }

  void setSize(int width, int height) { layout_.setSize(width, height); }
  int width() const { return layout_.width(); }
  int height() const { return layout_.height(); }
  size_t page() const { return layout_.page(); }
  size_t pages() const { return layout_.pages(); }

  // Cursor and page keys; "q" and "esc" (and "ctrl+c") ask to quit.
  WidgetCmd update(const KeyMsg& key) { return layout_.update(key); }

  std::string view(std::string_view when_empty = kNoItems) const {
    auto [first, last] = layout_.visibleRange();
    std::vector<ListEntry> visible;
    visible.reserve(last - first);
    for (size_t i = first; i < last; ++i) visible.push_back({items_[i].Title(), items_[i].Description()});
    return layout_.view(visible, when_empty);
  }

 private:
  std::vector<Item> items_;
  ListLayout layout_;
};

}  // namespace tarvo::tui
