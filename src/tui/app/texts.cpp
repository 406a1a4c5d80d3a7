// The shared text pieces of the screens.
#include "tui/app/texts.h"

#include <algorithm>

#include "common/strings.h"
#include "tui/text.h"
#include "ui/format.h"
#include "ui/output.h"

namespace tarvo::tui::app {

// Turns shop text, labels and amounts into the strings the screens draw. shop and shopBlock
// prepare single pieces, joinLines puts lines together, and panel splits such a text again to cut
// each line before the style wraps it.
std::string shop(std::string_view text) { return singleLine(text); }

std::string shopBlock(std::string_view text) {
  std::string out = ui::safe(text);
  std::replace(out.begin(), out.end(), '\t', ' ');
  return out;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

bool blank(std::string_view text) { return strings::trimSpace(text).empty(); }

std::string panel(const Theme& theme, std::string_view text, int columns) {
  // The context's width starts at 0; until it is set, nothing is cut.
  if (columns <= 0) return theme.panelStyle.render(text);
  // 80 columns leave 76 for text. The floor of 1 keeps a negative result, such as 3 - 4, from
  // becoming a huge size_t.
  size_t room = static_cast<size_t>(std::max(columns - 4, 1));
  std::vector<std::string> lines;
  for (const std::string& line : strings::splitLines(text)) lines.push_back(cutToWidth(line, room));
  return theme.panelStyle.render(joinLines(lines));
}

std::string labelled(const Style& active, bool focused, std::string_view label, std::string_view rest) {
  std::string shown = focused ? active.render(label) : std::string(label);
  return shown + ": " + std::string(rest);
}

std::string lineItem(const std::string& name, int64_t qty, double subtotal) {
  return "- " + shop(name) + " x" + std::to_string(qty) + " = " + ui::rupiah(subtotal);
}

}  // namespace tarvo::tui::app
