// SGR rendering and panels.
#include "tui/style.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "common/strings.h"
#include "tui/text.h"

namespace tarvo::tui {
namespace {

// Turns style settings into terminal escape sequences and draws bordered boxes with them. sgr
// builds the opening sequence, Style::render wraps each line of a text in it, and Panel::render
// uses the border's style for its frame. The colour mode travels inside each Style, so one theme
// can be built for either mode.
std::string sgr(const Style& style) {
  std::string codes;
  auto add = [&](const std::string& code) { codes += (codes.empty() ? "" : ";") + code; };
  if (style.bold) add("1");
  if (style.reverse) add("7");
  // A negative colour adds no code. Bold with foreground 86 gives the codes "1;38;5;86".
  if (style.foreground >= 0) add("38;5;" + std::to_string(style.foreground));
  if (style.background >= 0) add("48;5;" + std::to_string(style.background));
  return codes.empty() ? "" : "\x1b[" + codes + "m";
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

}  // namespace

ColorMode colorModeFromEnvironment() {
  const char* no_color = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  // An empty NO_COLOR does not count, and an unset TERM leaves colours on.
  bool off = (no_color && *no_color) || (term && std::string_view(term) == "dumb");
  return off ? ColorMode::none : ColorMode::palette256;
}

std::string Style::render(std::string_view text) const {
  // ColorMode::none drops bold and reverse too, not just colours.
  std::string open = mode == ColorMode::none ? "" : sgr(*this);
  if (open.empty()) return std::string(text);
  std::vector<std::string> lines = strings::splitLines(text);
  // Each line opens and resets its own style, so it stays complete when lines are drawn
  // separately.
  for (auto& line : lines) line = open + line + "\x1b[0m";
  return joinLines(lines);
}

std::string Panel::render(std::string_view text) const {
  std::vector<std::string> lines = strings::splitLines(text);
  if (lines.empty()) lines.emplace_back();
  size_t inner = 0;
  for (const auto& line : lines) inner = std::max(inner, visibleWidth(line));
  std::string rule;
  // The rule covers the text and one space on each side: a widest line of 5 columns needs 7.
  for (size_t i = 0; i < inner + 2; ++i) rule += "─";
  std::vector<std::string> out{border.render("┌" + rule + "┐")};
  for (const auto& line : lines)
    out.push_back(border.render("│") + " " + fitToWidth(line, inner) + " " + border.render("│"));
  out.push_back(border.render("└" + rule + "┘"));
  return joinLines(out);
}

Theme Theme::standard(ColorMode mode) {
  auto style = [mode](bool bold, int foreground) {
    return Style{.bold = bold, .foreground = foreground, .mode = mode};
  };
  return Theme{.titleStyle = style(true, 86),
               .subtleStyle = style(false, 241),
               .errorStyle = style(true, 203),
               .successStyle = style(true, 42),
               .activeLabelStyle = style(true, 229),
               .panelStyle = Panel{.border = style(false, 238)}};
}

}  // namespace tarvo::tui
