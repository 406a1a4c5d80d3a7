// The checkout screen's unit, its loads and its texts.
#include "tui/app/checkout.h"

#include <algorithm>

#include "common/strings.h"
#include "tui/app/addresses.h"
#include "tui/app/cart.h"
#include "tui/app/orders.h"
#include "tui/app/texts.h"
#include "ui/format.h"

namespace tarvo::tui::app {

namespace {

// Takes a destination city to a shipping estimate, and a chosen courier to an order. Opening the
// screen or picking an address starts an estimate at once; its answer fills the options list and
// moves the focus there, so that the next enter confirms with the selected courier. The answer to
// that fills `result_`, which from then on decides what is drawn and which keys work, until open
// clears it. `focus_` decides which widget gets the keys, and both loads read the city from the
// input at the moment they are built.
constexpr Target kEstimate{Screen::checkout};
constexpr Target kOrderMade{Screen::checkout, 1};
constexpr std::string_view kCheckoutSimulated = "Checkout simulated. No order was created.";

std::string estimateLine(const std::optional<api::shippingEstimateResponse>& estimate) {
  if (!estimate) return "Press enter or ctrl+e to estimate shipping.";
  return "Subtotal: " + ui::rupiah(estimate->cart_subtotal) +
         " | Weight: " + ui::fixedDecimals(estimate->cart_weight_kg, 2) +
         " kg | Options: " + std::to_string(listOf(estimate->shipping_options).size());
}

}  // namespace

// The trimmed city and the courier are copied into the call, so later typing does not alter a
// request already built. An input of blanks only goes to the shop as an empty city.
Load CheckoutScreen::checkout(const ScreenContext& app, const std::string& courier) const {
  return fetch<CheckoutScreen>(
      app, kOrderMade.slot,
      [courier, city = strings::trimSpace(destination_.value())](const service::Shop& shop) {
        return shop.checkout(city, courier);
      },
      [](CheckoutScreen& screen, ScreenContext& context, const api::checkoutResponse& answer) {
        return screen.showCheckout(context, answer);
      },
      kCheckoutSimulated);
}

// Reads the destination input itself, so a caller that changes the city must set the input before
// calling this.
Load CheckoutScreen::estimate(const ScreenContext& app) const {
  return fetch<CheckoutScreen>(
      app, kEstimate.slot,
      [city = strings::trimSpace(destination_.value())](const service::Shop& shop) {
        return shop.estimateShipping(city);
      },
      [](CheckoutScreen& screen, ScreenContext& context, const api::shippingEstimateResponse& answer) {
        return screen.showEstimate(context, answer);
      });
}

std::string ShippingOptionItem::Title() const { return option.courier_id + "  " + option.courier_name; }
std::string ShippingOptionItem::Description() const {
  return option.estimated_days + " | ship " + ui::rupiah(option.shipping_cost) + " | ins " +
         ui::rupiah(option.insurance_cost) + " | total " + ui::rupiah(option.total_cost_with_shipping);
}

std::string renderCheckoutSuccess(const Theme& theme, const api::checkoutResponse& result) {
  const api::CheckoutSummary& summary = result.summary;
  std::vector<std::string> lines{theme.titleStyle.render("Checkout completed"),
                                 "Invoice: " + shop(result.invoice_number),
                                 "Courier: " + shop(summary.courier),
                                 "Subtotal: " + ui::rupiah(summary.subtotal),
                                 "Shipping: " + ui::rupiah(summary.shipping_cost),
                                 "Insurance: " + ui::rupiah(summary.insurance_cost),
                                 "Grand Total: " + ui::rupiah(summary.grand_total)};
  // The heading and the empty line above it are added only with instructions to show, so a blank
  // answer leaves no empty section.
  if (!blank(result.payment_instructions))
    lines.insert(lines.end(), {"", "Payment instructions", shopBlock(result.payment_instructions)});
  return joinLines(lines);
}

CheckoutScreen::CheckoutScreen(ColorMode mode) : destination_(mode), options_("Shipping Options", mode) {
  destination_.setPlaceholder("Destination city (blank = default address if available)");
  destination_.setCharLimit(80);
  destination_.setWidth(40);
}

// Must follow each change of `focus_`, or the input's own focus would disagree with where
// handleKey sends the keys. The options list needs no call here: it gets keys whenever `focus_` is
// not 0.
void CheckoutScreen::updateCheckoutFocus() {
  destination_.blur();
  if (focus_ == 0) destination_.focus();
}

// An order left in `result_` would keep the form hidden and its keys dead, so it is dropped before
// the screen is shown. The old options go too, so no courier from an earlier estimate can be
// confirmed while the new one loads. The typed city is kept and used for the estimate.
MaybeCommand CheckoutScreen::open(ScreenContext& app) {
  result_.reset();
  estimate_.reset();
  options_.setItems({});
  focus_ = 0;
  updateCheckoutFocus();
  app.switchTo(Screen::checkout);
  return app.start(estimate(app));
}

MaybeCommand CheckoutScreen::useDestination(ScreenContext& app, const std::string& city) {
  destination_.setValue(city);
  focus_ = 0;
  updateCheckoutFocus();
  app.switchTo(Screen::checkout);
  return app.start(estimate(app));
}

// Once the order is made the form is gone: only the ways out are left.
MaybeCommand CheckoutScreen::handleResultKey(ScreenContext& app, const KeyMsg& key) {
  if (key.name == "ctrl+o") return app.start(loadOrders(app));
  // Leaving keeps `result_`; the next open from the cart is what clears it.
  if (key.name == "esc" || key.name == "backspace") app.switchTo(Screen::cart);
  return std::nullopt;
}

MaybeCommand CheckoutScreen::handleKey(ScreenContext& app, const KeyMsg& key) {
  // Comes before the form's keys, so that another enter after the order is made cannot start a
  // second checkout.
  if (result_) return handleResultKey(app, key);
  const std::string& name = key.name;
  if (name == "tab" || name == "shift+tab") {
    // With two stops, forward and backward are the same step: 0 goes to 1, and 1 goes back to 0.
    focus_ = (focus_ + 1) % 2;
    updateCheckoutFocus();
    return std::nullopt;
  }
  if (name == "enter" && focus_ == 0) return app.start(estimate(app));
  if (name == "enter") {
    // Without an estimate, or with one that offers no options, there is no selected item, and the
    // user gets an error instead of a request without a courier.
    if (const ShippingOptionItem* selected = options_.selectedItem())
      return app.start(checkout(app, selected->option.courier_id));
    app.showError("estimate shipping and select a courier first");
    return std::nullopt;
  }
  if (name == "ctrl+e") return app.start(estimate(app));
  if (name == "ctrl+t") return app.start(loadAddresses(app));
  if (name == "ctrl+o") return app.start(loadOrders(app));
  // Backspace edits the destination while the input has the focus.
  if (name == "esc" || (name == "backspace" && focus_ != 0)) {
    app.switchTo(Screen::cart);
    return std::nullopt;
  }
  if (focus_ != 0) return fromWidget<Message>(options_.update(key));
  return fromWidget<Message>(destination_.update(key));
}

std::string CheckoutScreen::body(const ScreenContext& app) const {
  // The finished order replaces the whole form, the options list included.
  if (result_) return panel(app.theme, renderCheckoutSuccess(app.theme, *result_), app.width);
  const Style& active = app.theme.activeLabelStyle;
  std::string lines = joinLines(
      {app.theme.titleStyle.render("Checkout"), labelled(active, focus_ == 0, "Destination", destination_.view()),
       estimateLine(estimate_),
       labelled(active, focus_ == 1, "Shipping Options", "select a courier, then press enter to confirm checkout"),
       renderCartSummary(app.shared.cart)});
  return panel(app.theme, lines, app.width) + "\n\n" + options_.view(app.whenEmpty(kEstimate));
}

std::string CheckoutScreen::help(const ScreenContext&) const {
  if (result_) return "ctrl+o orders | esc back | q quit";
  return "tab switch focus | enter estimate/confirm | ctrl+e estimate shipping | ctrl+t pick address | ctrl+o orders | "
         "esc back | q quit";
}

// The form above the list needs more room than on the cart screen: 80 by 30 gives 76 by 12, while
// 24 rows would leave 6 and are raised to 8.
void CheckoutScreen::resize(int columns, int rows) {
  options_.setSize(std::max(columns - 4, 0), std::max(rows - 18, 8));
}

MaybeCommand CheckoutScreen::showEstimate(ScreenContext& app, const api::shippingEstimateResponse& answer) {
  estimate_ = answer;
  std::vector<ShippingOptionItem> items;
  for (const api::ShippingOption& option : listOf(answer.shipping_options)) items.push_back({option});
  options_.setItems(std::move(items));
  // Focus moves to the options even if the user was still in the input, since choosing a courier
  // is the next step.
  focus_ = 1;
  updateCheckoutFocus();
  app.clearMessages();
  return std::nullopt;
}

MaybeCommand CheckoutScreen::showCheckout(ScreenContext& app, const api::checkoutResponse& answer) {
  // From here on handleKey, body, help and typingIntoInput all treat the order as made.
  result_ = answer;
  app.switchTo(Screen::checkout);
  app.flash(answer.message);
  return std::nullopt;
}

}  // namespace tarvo::tui::app
