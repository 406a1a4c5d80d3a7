// Cell arithmetic for frame text.
#include "tui/text.h"

#include <utf8proc.h>

#include "common/utf8.h"
#include "ui/output.h"

namespace tarvo::tui {
namespace {

// Length of the escape sequence at the start of `text` (which begins with
// ESC): CSI runs to its final byte, any other form is ESC plus one byte.
size_t escapeLength(std::string_view text) {
  if (text.size() < 2) return text.size();
  if (text[1] != '[') return 2;
  size_t i = 2;
  while (i < text.size() && !(text[i] >= 0x40 && text[i] <= 0x7e)) ++i;
  return i < text.size() ? i + 1 : text.size();
}

size_t codePointAt(std::string_view text, char32_t& cp) {
  cp = static_cast<unsigned char>(text[0]);
  size_t len = utf8::decode(text, cp);
  if (len == 0) {
    cp = 0xFFFD;
    len = 1;
  }
  return len;
}

// Length of the grapheme cluster at the start of `text`.
size_t clusterLength(std::string_view text) {
  char32_t first = 0;
  size_t end = codePointAt(text, first);
  utf8proc_int32_t state = 0;
  auto previous = static_cast<utf8proc_int32_t>(first);
  while (end < text.size() && text[end] != '\x1b') {
    char32_t next = 0;
    size_t len = codePointAt(text.substr(end), next);
    auto code = static_cast<utf8proc_int32_t>(next);
    if (utf8proc_grapheme_break_stateful(previous, code, &state)) break;
    previous = code;
    end += len;
  }
  return end;
}

// Calls piece(bytes, cells) for every escape sequence (0 cells) and every
// grapheme cluster of `text`, in order.
template <class Piece>
void forEachPiece(std::string_view text, Piece piece) {
  size_t i = 0;
  while (i < text.size()) {
    std::string_view rest = text.substr(i);
    // Fast path: a printable ASCII character followed by ASCII (or the
    // end) is a cluster of its own, one cell wide.
    auto c = static_cast<unsigned char>(rest[0]);
    if (c >= 0x20 && c < 0x7f && (rest.size() == 1 || static_cast<unsigned char>(rest[1]) < 0x80)) {
      piece(rest.substr(0, 1), 1);
      ++i;
      continue;
    }
    bool escape = rest[0] == '\x1b';
    size_t len = escape ? escapeLength(rest) : clusterLength(rest);
    std::string_view bytes = rest.substr(0, len);
    piece(bytes, escape ? 0 : ui::displayWidth(bytes));
    i += len;
  }
}

}  // namespace

size_t visibleWidth(std::string_view text) {
  size_t width = 0;
  forEachPiece(text, [&](std::string_view, size_t cells) { width += cells; });
  return width;
}

std::string cutToWidth(std::string_view text, size_t width) {
  std::string out;
  size_t used = 0;
  bool full = false;
  forEachPiece(text, [&](std::string_view bytes, size_t cells) {
    if (cells == 0 && bytes[0] == '\x1b') {
      out.append(bytes);
      return;
    }
    if (full || used + cells > width) {
      full = true;
      return;
    }
    out.append(bytes);
    used += cells;
  });
  return out;
}

std::string truncate(std::string_view text, size_t width) {
  if (visibleWidth(text) <= width) return std::string(text);
  if (width == 0) return "";
  return cutToWidth(text, width - 1) + "…";
}

std::string fitToWidth(std::string_view text, size_t width) {
  std::string out = cutToWidth(text, width);
  size_t used = visibleWidth(out);
  if (used < width) out.append(width - used, ' ');
  return out;
}

std::string singleLine(std::string_view text) {
  std::string out = ui::safe(text);
  for (char& c : out)
    if (c == '\n' || c == '\t') c = ' ';
  return out;
}

}  // namespace tarvo::tui
