// Turns frames (the text a view returns) into terminal output, rewriting
// only the lines that changed since the last frame drawn.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvo::tui {

class LineRenderer {
 public:
  // New terminal size; the next frame is drawn in full.
  void resize(int width, int height);
  // Forgets what is on screen (after the screen was cleared or lost).
  void forget() { drawn_ = false; }

  // Bytes that turn the screen from the last frame into `frame`: empty when
  // nothing changed; an unchanged line costs one line feed. Lines wider than
  // the terminal are cut at a grapheme boundary; when the frame is taller,
  // its top lines are dropped.
  std::string render(std::string_view frame);

 private:
  std::vector<std::string> fit(std::string_view frame) const;

  int width_ = 80;
  int height_ = 24;
  bool drawn_ = false;
  std::vector<std::string> last_;
};

}  // namespace tarvo::tui
