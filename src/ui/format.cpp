/*
 * Turns amounts into rupiah text, either truncated with dot-grouped digits or rounded without
 * grouping, and product status codes into labels.
 */
#include "ui/format.h"

#include <cmath>
#include <cstdio>

namespace tarvo::ui {

std::string formatRupiah(double amount) {
  char digits[400];
  std::snprintf(digits, sizeof digits, "%.0f", std::trunc(amount));
  std::string text = digits;
  // Infinity and NaN print as words, which must not be grouped like digits.
  if (!std::isfinite(amount)) return text;
  std::string sign;
  if (text[0] == '-') {
    sign = "-";
    text.erase(0, 1);
  }
  if (text == "0") sign.clear();  // -0.5 truncates to zero, not "-0"
  std::string grouped;
  for (size_t i = 0; i < text.size(); ++i) {
    // A dot goes wherever a multiple of three digits remains: 1234567 becomes 1.234.567.
    if (i > 0 && (text.size() - i) % 3 == 0) grouped += '.';
    grouped += text[i];
  }
  return sign + grouped;
}

std::string fixedDecimals(double amount, int decimals) {
  // The first call only measures; the second writes, its terminator landing on the string's own.
  int length = std::snprintf(nullptr, 0, "%.*f", decimals, amount);
  std::string text(static_cast<size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, "%.*f", decimals, amount);
  return text;
}

std::string rupiah(double amount) { return "Rp " + fixedDecimals(amount, 0); }

std::string mapProductStatus(const std::string& code) {
  if (code == "24" || code == "R1") return "In Stock";
  if (code == "KS") return "Out of Stock";
  return code;
}

}  // namespace tarvo::ui
