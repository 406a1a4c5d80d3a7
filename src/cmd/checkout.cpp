// Checkout into an order, and requests for quotation.
#include "cmd/families.h"

namespace tarvo::cmd {

namespace {

struct CheckoutOptions {
  int64_t kota_id = 0;
  std::string city;
  std::string courier;
};

}  // namespace

void addCheckoutCommands(cli::Command& root) {
  auto [checkoutCmd, checkout] = root.addCommand<CheckoutOptions>(
      {.use = "checkout", .short_help = "Proceed to checkout and create an order"}, notAvailableYetWith);
  checkoutCmd.intFlag(checkout.kota_id, "kota-id", 0,
                      "City ID for shipping destination (overrides auto-detected city from profile)");
  checkoutCmd.stringFlag(checkout.city, "city", 0,
                         "City name for shipping destination (overrides auto-detected city from profile)");
  checkoutCmd.stringFlag(checkout.courier, "courier", 0, "Courier code to use, e.g. JNE, GTS (overrides auto-selection)");
  root.addCommand({.use = "rfq", .short_help = "Request for Quotation for items in your cart"}, notAvailableYet);
}

}  // namespace tarvo::cmd
