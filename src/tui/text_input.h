// A single-line text input: prompt, placeholder, a character limit, a
// display width (the text scrolls sideways inside it) and a cursor drawn
// in reverse video while the input has the focus.
#pragma once

#include <string>
#include <string_view>

#include "tui/keys.h"
#include "tui/style.h"

namespace tarvo::tui {

class TextInput {
 public:
  explicit TextInput(ColorMode mode = ColorMode::palette256) : mode_(mode) {}

  void setPlaceholder(std::string placeholder) { placeholder_ = std::move(placeholder); }
  // Characters (code points) the value may hold; 0 means no limit.
  void setCharLimit(size_t limit);
  // Cells of text shown; 0 shows the whole value.
  void setWidth(size_t width);

  void focus() { focused_ = true; }
  void blur() { focused_ = false; }
  bool focused() const { return focused_; }

  // Replaces the value (cut to the limit) and puts the cursor at its end.
  void setValue(std::string_view value);
  std::string value() const;
  // Cursor position in characters.
  size_t cursor() const { return cursor_; }

  // Editing keys while focused: typed characters insert at the cursor,
  // "backspace"/"ctrl+h", "delete"/"ctrl+d", "left"/"ctrl+b",
  // "right"/"ctrl+f", "home"/"ctrl+a", "end"/"ctrl+e", "ctrl+k" (delete to
  // the end), "ctrl+u" (delete to the start). Unfocused, keys are ignored.
  WidgetCmd update(const KeyMsg& key);
  std::string view() const;

 private:
  void insert(std::string_view text);
  void erase(size_t from, size_t to);
  void keepCursorVisible();
  size_t cells(size_t from, size_t to) const;
  std::string placeholderView() const;
  // The field filled with spaces to the width plus the cursor's cell.
  std::string padded(std::string field, size_t used) const;

  ColorMode mode_;
  std::string placeholder_;
  std::u32string value_;
  size_t limit_ = 0;
  size_t width_ = 0;
  size_t cursor_ = 0;
  size_t offset_ = 0;  // first character shown
  bool focused_ = false;
};

}  // namespace tarvo::tui
