// Checkout: a destination city (typed, or picked from the address book),
// the shipping options the shop estimates for it, and the order made with
// the chosen courier, shown once it is made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "records/cart.h"
#include "records/checkout.h"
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

  MaybeCommand handleKey(ScreenContext& app, const KeyMsg& key) override;
  std::string body(const ScreenContext& app) const override;
  std::string help(const ScreenContext& app) const override;
  void resize(int columns, int rows) override;
  // The destination takes text while it has the focus, until the order is made.
  bool typingIntoInput() const override { return focus_ == 0 && !result_; }

  // A fresh checkout from the cart, estimating shipping to the destination.
  MaybeCommand open(ScreenContext& app);
  // Back from the address book with `city` as the destination, estimated at once.
  MaybeCommand useDestination(ScreenContext& app, const std::string& city);

  static constexpr Screen kScreen = Screen::checkout;

 private:
  // Gives the focus to the widget `focus_` names.
  void updateCheckoutFocus();
  MaybeCommand showEstimate(ScreenContext& app, const api::shippingEstimateResponse& answer);
  MaybeCommand showCheckout(ScreenContext& app, const api::checkoutResponse& answer);
  MaybeCommand handleResultKey(ScreenContext& app, const KeyMsg& key);
  // The estimate for the destination as typed, and the order with `courier`.
  Load estimate(const ScreenContext& app) const;
  Load checkout(const ScreenContext& app, const std::string& courier) const;

  TextInput destination_;
  List<ShippingOptionItem> options_;
  int64_t focus_ = 0;  // 0 destination, 1 shipping options
  std::optional<api::shippingEstimateResponse> estimate_;
  std::optional<api::checkoutResponse> result_;
};

std::string renderCheckoutSuccess(const Theme& theme, const api::checkoutResponse& result);

}  // namespace tarvo::tui::app
