// The cart: its lines, their quantities and removal, and the way on to
// checkout. The cart's writes (here, on the catalogue and the product
// screen) are loaders of this unit too.
#pragma once

#include <optional>
#include <string>

#include "records/cart.h"
#include "tui/app/screen.h"
#include "tui/list.h"

namespace tarvo::tui::app {

struct CartLineItem {
  api::CartLine item;
  std::string Title() const;
  std::string Description() const;
};

class CartScreen final : public ScreenUnit {
 public:
  explicit CartScreen(ColorMode mode);

  MaybeCommand handleKey(ScreenContext& app, const KeyMsg& key) override;
  std::string body(const ScreenContext& app) const override;
  std::string help(const ScreenContext& app) const override;
  void resize(int columns, int rows) override;

  MaybeCommand show(ScreenContext& app, const api::cartResponse& answer);

  static constexpr Screen kScreen = Screen::cart;

 private:
  List<CartLineItem> lines_;
};

Load loadCart(const ScreenContext& app);
// One piece of the product into the cart.
Load addToCart(const ScreenContext& app, const std::string& id);
Load updateCart(const ScreenContext& app, const std::string& id, int64_t qty);
Load removeFromCart(const ScreenContext& app, const std::string& id);

// The shop's total, or the lines' subtotals when it says 0.
double cartTotal(const std::optional<api::cartResponse>& cart);
std::string renderCartSummary(const std::optional<api::cartResponse>& cart);

}  // namespace tarvo::tui::app
