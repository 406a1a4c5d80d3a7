/*
 * Decodes and cuts UTF-8 by its bit patterns: the lead byte tells the length, and continuation
 * bytes have 10 as their top bits.
 */
#include "common/utf8.h"

namespace tarvo::utf8 {

size_t decode(std::string_view text, char32_t& code_point) {
  if (text.empty()) return 0;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  size_t len;
  char32_t cp;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    len = 2;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    len = 3;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    len = 4;
    cp = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  // Indexed by length, the smallest value that needs that many bytes: C0 80 decodes to 0, below
  // 0x80, and is refused.
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMinimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  code_point = cp;
  return len;
}

std::string_view cutBetweenCharacters(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  constexpr int kMostContinuationBytes = 3;
  size_t cut = limit;
  // text[cut] is the first byte left out; while it is a continuation byte, the cut would split a
  // character. For C3 A9 with limit 1 the cut moves to 0.
  for (int back = 0; back < kMostContinuationBytes && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80;
       ++back)
    --cut;
  return text.substr(0, cut);
}

}  // namespace tarvo::utf8
