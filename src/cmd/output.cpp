/*
 * Turns amounts and stock codes into display text, and opens a session by loading the
 * configuration first and then building the client on it.
 */
#include "cmd/output.h"

#include <cmath>
#include <cstdio>

namespace tarvo::cmd {

std::string formatRupiah(double amount) {
  char digits[400];
  std::snprintf(digits, sizeof digits, "%.0f", std::trunc(amount));
  std::string text = digits;
  if (!std::isfinite(amount)) return text;
  std::string sign;
  if (text[0] == '-') {
    sign = "-";
    text.erase(0, 1);
  }
  if (text == "0") sign.clear();  // -0.5 truncates to zero, not "-0"
  std::string grouped;
  for (size_t i = 0; i < text.size(); ++i) {
    // A dot goes in wherever a multiple of three digits remains: 1234567 gets one before the 2 and
    // one before the 5.
    if (i > 0 && (text.size() - i) % 3 == 0) grouped += '.';
    grouped += text[i];
  }
  return sign + grouped;
}

std::string rupiah(double amount) {
  char text[400];
  std::snprintf(text, sizeof text, "Rp %.0f", amount);
  return text;
}

std::string mapProductStatus(const std::string& code) {
  if (code == "24" || code == "R1") return "In Stock";
  if (code == "KS") return "Out of Stock";
  return code;
}

std::unique_ptr<Session> openSession() {
  auto session = std::make_unique<Session>();
  auto loaded = config::Load();
  if (loaded.error) {
    ui::PrintError(*loaded.error);
    return nullptr;
  }
  session->config = std::move(loaded.config);
  // The client is given the config's address, so the config has to be in its final place inside
  // the heap-held Session first.
  session->client = api::NewClient(&session->config);
  return session;
}

}  // namespace tarvo::cmd
