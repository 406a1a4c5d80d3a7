// Measuring and cutting frame text by terminal cells. Frame text may carry
// SGR escape sequences; they take no cells and are never split, and a cut
// keeps the ones after it so a closing reset still reaches the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvo::tui {

// Display cells of `text`, escape sequences ignored, measured per grapheme
// cluster (wide = 2, combining marks join their base).
size_t visibleWidth(std::string_view text);

// At most `width` cells of `text`, cut at a grapheme boundary: a wide
// cluster that would cross the edge is dropped, not split.
std::string cutToWidth(std::string_view text, size_t width);

// Like cutToWidth, but a text that does not fit ends in "…" (counted in
// `width`).
std::string truncate(std::string_view text, size_t width);

// `text` cut to `width` cells and filled with spaces up to it.
std::string fitToWidth(std::string_view text, size_t width);

// Shop text made safe for one line of a frame: control characters shown
// visibly, and line breaks and tabs turned into spaces so one value can
// never break a row layout.
std::string singleLine(std::string_view text);

}  // namespace tarvo::tui
