// A scrolling viewport over a block of lines. Its view is always exactly
// width x height cells: lines are cut or padded, missing rows are blank.
// Content is drawn as given (it may carry styles), so shop text in it must
// be made safe by whoever renders the content.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tui/keys.h"

namespace tarvo::tui {

class Viewport {
 public:
  void setSize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }

  // Replaces the content, keeping the scroll offset unless it now points
  // past the last line (then it moves to the bottom).
  void setContent(std::string_view content);

  int yOffset() const { return offset_; }
  void setYOffset(int offset);
  void gotoBottom() { offset_ = maxOffset(); }

  // "up"/"k", "down"/"j": a line; "pgdown"/" "/"f", "pgup"/"b": a page;
  // "d"/"ctrl+d", "u"/"ctrl+u": half a page.
  WidgetCmd update(const KeyMsg& key);
  std::string view() const;

 private:
  int maxOffset() const;

  int width_ = 0;
  int height_ = 0;
  int offset_ = 0;
  std::vector<std::string> lines_;
};

}  // namespace tarvo::tui
