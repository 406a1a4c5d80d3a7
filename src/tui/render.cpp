// Line-diff rendering. Raw mode turns output processing off, so every
// line break is written as CR LF, and the cursor is always at column 1
// when a line starts.
#include "tui/render.h"

#include <algorithm>

#include "common/strings.h"
#include "tui/text.h"

namespace tarvo::tui {

void LineRenderer::resize(int width, int height) {
  width_ = std::max(1, width);
  height_ = std::max(1, height);
  drawn_ = false;
}

std::vector<std::string> LineRenderer::fit(std::string_view frame) const {
  std::vector<std::string> lines = strings::splitLines(frame.empty() ? " " : frame);
  if (lines.size() > static_cast<size_t>(height_)) lines.erase(lines.begin(), lines.end() - height_);
  for (auto& line : lines) line = cutToWidth(line, width_);
  return lines;
}

std::string LineRenderer::render(std::string_view frame) {
  std::vector<std::string> lines = fit(frame);
  if (drawn_ && lines == last_) return "";
  std::string out = "\x1b[H";
  for (size_t i = 0; i < lines.size(); ++i) {
    bool last_line = i + 1 == lines.size();
    if (drawn_ && i < last_.size() && last_[i] == lines[i]) {
      if (!last_line) out += '\n';
      continue;
    }
    out += lines[i];
    // At full width the cursor waits to wrap and an erase would eat the
    // last cell.
    if (visibleWidth(lines[i]) < static_cast<size_t>(width_)) out += "\x1b[K";
    if (!last_line) out += "\r\n";
  }
  bool rows_below_may_hold_text = !drawn_ || last_.size() > lines.size();
  if (rows_below_may_hold_text && lines.size() < static_cast<size_t>(height_))
    out += "\x1b[" + std::to_string(lines.size() + 1) + ";1H\x1b[J";
  last_ = std::move(lines);
  drawn_ = true;
  return out;
}

}  // namespace tarvo::tui
