// The jump keys and the loads they start.
#include "tui/app/jumps.h"

#include "tui/app/addresses.h"
#include "tui/app/cart.h"
#include "tui/app/orders.h"
#include "tui/app/wishlist.h"

namespace tarvo::tui::app {

namespace {

// Maps four ctrl keys to the loads of the cart, orders, wishlist and addresses, so a screen can
// offer them all through one jumpLoad call; captureless lambdas convert to the plain function
// pointers the table holds.
struct Jump {
  std::string_view key;
  Load (*load)(const ScreenContext&);
};

constexpr Jump kJumps[] = {
    {"ctrl+g", [](const ScreenContext& app) { return loadCart(app); }},
    {"ctrl+o", [](const ScreenContext& app) { return loadOrders(app); }},
    {"ctrl+w", [](const ScreenContext& app) { return loadWishlist(app); }},
    {"ctrl+t", [](const ScreenContext& app) { return loadAddresses(app); }},
};

}  // namespace

std::optional<Load> jumpLoad(const ScreenContext& app, std::string_view key) {
  // Only the matching entry's load is built.
  for (const Jump& jump : kJumps)
    if (jump.key == key) return jump.load(app);
  return std::nullopt;
}

}  // namespace tarvo::tui::app
