// Checkout: a destination city (typed, or picked from the address book),
// the shipping options the shop estimates for it, and the order made with
// the chosen courier, shown once it is made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "api/cart.h"
#include "api/checkout.h"
#include "tui/app/screen.h"
#include "tui/list.h"
#include "tui/style.h"
#include "tui/text_input.h"

namespace tarvo::tui::app {

struct ShippingOptionItem {
  api::ShippingOption option;
  std::string Title() const;
  std::string Description() const;
};

class CheckoutScreen final : public ScreenUnit {
 public:
  explicit CheckoutScreen(ColorMode mode);

  MaybeCommand handleKey(Model& app, const KeyMsg& key) override;
  std::string body(const Model& app) const override;
  std::string help(const Model& app) const override;
  void resize(int columns, int rows) override;
  // The destination takes text while it has the focus, until the order is made.
  bool typingIntoInput() const override { return checkoutFocus == 0 && !checkoutResult; }

  // A fresh checkout from the cart, estimating shipping to the destination.
  MaybeCommand open(Model& app);
  // Back from the address book with `city` as the destination, estimated at once.
  MaybeCommand useDestination(Model& app, const std::string& city);
  // Gives the focus to the widget `checkoutFocus` names.
  void updateCheckoutFocus();

  MaybeCommand showEstimate(Model& app, const api::shippingEstimateResponse& answer);
  MaybeCommand showCheckout(Model& app, const api::checkoutResponse& answer);

  TextInput checkoutInput;
  List<ShippingOptionItem> checkoutList;
  int64_t checkoutFocus = 0;  // 0 destination, 1 shipping options
  std::optional<api::shippingEstimateResponse> checkoutEstimate;
  std::optional<api::checkoutResponse> checkoutResult;

 private:
  MaybeCommand handleResultKey(Model& app, const KeyMsg& key);
};

Load loadShippingEstimate(const Model& app);

std::string renderCheckoutSuccess(const Theme& theme, const api::checkoutResponse& result);

}  // namespace tarvo::tui::app
