// Checkout into an order, and requests for quotation.
#include "cmd/families.h"

namespace tarvo::cmd {

namespace {
int64_t checkoutKotaID = 0;
std::string checkoutCity;
std::string checkoutCourier;
}  // namespace

void addCheckoutCommands(cli::Command& root) {
  auto& checkoutCmd =
      root.addCommand({.use = "checkout", .short_help = "Proceed to checkout and create an order"}, notAvailableYet());
  checkoutCmd.intFlag(checkoutKotaID, "kota-id", 0,
                      "City ID for shipping destination (overrides auto-detected city from profile)");
  checkoutCmd.stringFlag(checkoutCity, "city", 0,
                         "City name for shipping destination (overrides auto-detected city from profile)");
  checkoutCmd.stringFlag(checkoutCourier, "courier", 0, "Courier code to use, e.g. JNE, GTS (overrides auto-selection)");
  root.addCommand({.use = "rfq", .short_help = "Request for Quotation for items in your cart"}, notAvailableYet());
}

}  // namespace tarvo::cmd
