// Text pieces every screen draws with: shop text made safe for a line or a
// block, panels cut to the terminal, labelled fields and joined lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tui/style.h"

namespace tarvo::tui::app {

// Shop text inside one line of the frame.
std::string shop(std::string_view text);
// Shop text of several lines (a description): line breaks kept, tabs as
// spaces so cell counts stay true.
std::string shopBlock(std::string_view text);
std::string joinLines(const std::vector<std::string>& lines);
bool blank(std::string_view text);
// A panel no wider than `columns` (when known): its text is cut, at a
// grapheme boundary, to the columns left inside the border and padding.
std::string panel(const Theme& theme, std::string_view text, int columns);
// "label: rest", the label in the active style while its field has the focus.
std::string labelled(const Style& active, bool focused, std::string_view label, std::string_view rest);
// "- name xQTY = Rp SUBTOTAL": a line of a cart or an order.
std::string lineItem(const std::string& name, int64_t qty, double subtotal);

// The entries of a list the shop may leave out: none when it did.
template <class T>
const std::vector<T>& listOf(const std::optional<std::vector<T>>& list) {
  static const std::vector<T> none;
  return list ? *list : none;
}

}  // namespace tarvo::tui::app
