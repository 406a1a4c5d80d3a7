// Formatting shared by the commands' text output and the full-screen UI:
// amounts and stock words. Plain functions of values, no client behind them.
#pragma once

#include <string>

namespace tarvo::ui {

// Digits grouped by "." in threes, fraction cut toward zero; no currency sign.
std::string formatRupiah(double amount);
// "Rp " and the amount rounded to whole rupiah, no grouping.
std::string rupiah(double amount);
// The amount with `decimals` digits after the point ("%.*f"), however long.
std::string fixedDecimals(double amount, int decimals);
// Stock status code in words where the shop uses a known code.
std::string mapProductStatus(const std::string& code);

}  // namespace tarvo::ui
