// The shopping cart and its shipping estimate.
#include "cmd/families.h"

namespace tarvo::cmd {

namespace {

struct QuantityOptions {
  int64_t qty = 1;
};

}  // namespace

void addCartCommands(cli::Command& root) {
  auto& cartCmd = root.addCommand({.use = "cart", .short_help = "Manage your shopping cart"});
  auto [cartAddCmd, add] = cartCmd.addCommand<QuantityOptions>(
      {.use = "add [product_id]", .short_help = "Add an item to your cart", .args = cli::exactArgs(1)},
      notAvailableYetWith);
  cartAddCmd.intFlag(add.qty, "qty", 'q', "quantity to add");
  cartCmd.addCommand({.use = "estimate [kota_id]",
                      .short_help = "Estimate shipping cost for items in your cart. If logged in, omits kota_id to "
                                    "use default address.",
                      .args = cli::maximumArgs(1)},
                     notAvailableYet);
  cartCmd.addCommand(
      {.use = "remove [product_id]", .short_help = "Remove an item from your cart", .args = cli::exactArgs(1)},
      notAvailableYet);
  auto [cartUpdateCmd, update] = cartCmd.addCommand<QuantityOptions>(
      {.use = "update [product_id]", .short_help = "Update item quantity in cart", .args = cli::exactArgs(1)},
      notAvailableYetWith);
  cartUpdateCmd.intFlag(update.qty, "qty", 'q', "new quantity");
  cartCmd.addCommand({.use = "view", .short_help = "View items in your cart"}, notAvailableYet);
}

}  // namespace tarvo::cmd
