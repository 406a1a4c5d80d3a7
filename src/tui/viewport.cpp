// Viewport scrolling and drawing.
#include "tui/viewport.h"

#include <algorithm>
#include <map>

#include "common/strings.h"
#include "tui/text.h"

namespace tarvo::tui {
namespace {

enum class Step { line, page, half_page };

struct Scroll {
  Step step;
  int direction;
};

const std::map<std::string, Scroll, std::less<>>& scrollKeys() {
  static const std::map<std::string, Scroll, std::less<>> keys{
      {"up", {Step::line, -1}},
      {"k", {Step::line, -1}},
      {"down", {Step::line, 1}},
      {"j", {Step::line, 1}},
      {"pgdown", {Step::page, 1}},
      {" ", {Step::page, 1}},
      {"f", {Step::page, 1}},
      {"pgup", {Step::page, -1}},
      {"b", {Step::page, -1}},
      {"d", {Step::half_page, 1}},
      {"ctrl+d", {Step::half_page, 1}},
      {"u", {Step::half_page, -1}},
      {"ctrl+u", {Step::half_page, -1}},
  };
  return keys;
}

// Drops a carriage return only directly before a line feed; a lone one stays in the text.
std::string withoutCarriageReturns(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

}  // namespace

void Viewport::setSize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  // A taller view lowers the largest offset, so the current one is clamped again.
  setYOffset(offset_);
}

void Viewport::setContent(std::string_view content) {
  lines_ = strings::splitLines(withoutCarriageReturns(content));
  // An offset on an existing line is kept even beyond maxOffset: cut to 10 lines at height 4,
  // offset 8 stays and blank rows follow. Empty content resets it to 0.
  if (offset_ > static_cast<int>(lines_.size()) - 1) gotoBottom();
}

// Ten lines in 4 rows give 6. Content shorter than the view gives 0, never a negative bound, which
// clamp in setYOffset depends on.
int Viewport::maxOffset() const { return std::max(0, static_cast<int>(lines_.size()) - height_); }

void Viewport::setYOffset(int offset) { offset_ = std::clamp(offset, 0, maxOffset()); }

WidgetCmd Viewport::update(const KeyMsg& key) {
  auto found = scrollKeys().find(key.name);
  if (found == scrollKeys().end()) return WidgetCmd::none;
  // Pages follow the current height; half of an odd one rounds down, so height 5 moves 2 lines.
  int amount = found->second.step == Step::line ? 1 : found->second.step == Step::page ? height_ : height_ / 2;
  setYOffset(offset_ + found->second.direction * amount);
  return WidgetCmd::none;
}

std::string Viewport::view() const {
  std::string out;
  for (int row = 0; row < height_; ++row) {
    // May lie past the last line, in which case the row is drawn as spaces.
    size_t index = static_cast<size_t>(offset_ + row);
    if (row > 0) out += '\n';
    out += fitToWidth(index < lines_.size() ? lines_[index] : "", static_cast<size_t>(width_));
  }
  return out;
}

}  // namespace tarvo::tui
