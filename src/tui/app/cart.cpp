// The cart screen's unit, its load, its writes and its texts.
#include "tui/app/cart.h"

#include <algorithm>
#include <numeric>

#include "tui/app/checkout.h"
#include "tui/app/texts.h"
#include "ui/format.h"

namespace tarvo::tui::app {

namespace {

// Shows the cart as a list with its total, and turns keys into loads that reread or change it. A
// load pairs a call on the shop with a handler for its answer. A reread ends in CartScreen::show,
// which stores the answer in the shared values, fills the list and moves to the cart screen. A
// change ends in showChange, which flashes the answer's message and, except on the product screen,
// starts a fresh loadCart. The lines and total on screen therefore come from a cart answer and are
// not adjusted locally after a change.
constexpr Target kCart{Screen::cart};
constexpr Target kCartChange{Screen::cart, 1};
constexpr std::string_view kUpdateSimulated = "Cart update simulated. No changes were made.";
constexpr std::string_view kRemovalSimulated = "Cart removal simulated. No changes were made.";

// After a change the banner is the shop's answer; on the product screen
// that is all, elsewhere the changed cart is shown, without the loading mark.
MaybeCommand showChange(CartScreen&, ScreenContext& app, const api::messageResponse& answer) {
  app.flash(answer.message);
  if (app.current() == Screen::product) return std::nullopt;
  return app.quietly(loadCart(app));
}

// The add, update and remove loads share one slot, distinct from loadCart's, and one answer
// handler. `call` is moved into fetch, so it must own what it uses: the callers capture the id and
// quantity by value, not by reference.
template <class Call>
Load cartChange(const ScreenContext& app, Call call, std::string_view simulated) {
  return fetch<CartScreen>(app, kCartChange.slot, std::move(call), showChange, simulated);
}

}  // namespace

std::string CartLineItem::Title() const { return item.name + " x" + std::to_string(item.qty); }
std::string CartLineItem::Description() const {
  return item.product_id + " | " + ui::rupiah(item.price) + " | subtotal " + ui::rupiah(item.subtotal);
}

double cartTotal(const std::optional<api::cartResponse>& cart) {
  if (!cart) return 0;
  if (cart->total > 0) return cart->total;
  const auto& lines = listOf(cart->items);
  // The start value is 0.0 because std::accumulate keeps its sum in that type; an int 0 would cut
  // the fraction off at each step. Subtotals of 10000 and 5000 with a total of 0 give 15000.
  return std::accumulate(lines.begin(), lines.end(), 0.0,
                         [](double sum, const api::CartLine& line) { return sum + line.subtotal; });
}

std::string renderCartSummary(const std::optional<api::cartResponse>& cart) {
  // Past this check cart->items holds a list, which the loop below relies on when it dereferences
  // it.
  if (!cart || listOf(cart->items).empty()) return "Cart is empty.";
  std::vector<std::string> lines{"Cart summary"};
  for (const auto& item : *cart->items) lines.push_back(lineItem(item.name, item.qty, item.subtotal));
  lines.push_back("Current cart total: " + ui::rupiah(cartTotal(cart)));
  return joinLines(lines);
}

CartScreen::CartScreen(ColorMode mode) : lines_("Cart", mode) {}

MaybeCommand CartScreen::handleKey(ScreenContext& app, const KeyMsg& key) {
  const CartLineItem* selected = lines_.selectedItem();
  const std::string& name = key.name;
  // The request carries the new quantity, not a step: a line with 2 pieces asks for 3.
  if (name == "+")
    return selected ? app.start(updateCart(app, selected->item.product_id, selected->item.qty + 1)) : std::nullopt;
  if (name == "-") {
    // A line is never removed by "-": that is what "d" is for.
    if (selected && selected->item.qty > 1)
      return app.start(updateCart(app, selected->item.product_id, selected->item.qty - 1));
    return std::nullopt;
  }
  if (name == "d") return selected ? app.start(removeFromCart(app, selected->item.product_id)) : std::nullopt;
  // Goes through the checkout's own open, which drops an earlier estimate and order; switching the
  // screen alone would leave them on show.
  if (name == "ctrl+p")
    return app.send<CheckoutScreen>(
        [](CheckoutScreen& checkout, ScreenContext& context) { return checkout.open(context); });
  if (name == "ctrl+r") return app.start(loadCart(app));
  if (name == "esc" || name == "backspace") {
    app.switchTo(Screen::home);
    return std::nullopt;
  }
  return fromWidget<Message>(lines_.update(key));
}

std::string CartScreen::body(const ScreenContext& app) const {
  return panel(app.theme, "Cart total: " + ui::rupiah(cartTotal(app.shared.cart)), app.width) + "\n\n" +
         lines_.view(app.whenEmpty(kCart));
}

std::string CartScreen::help(const ScreenContext&) const {
  return "+/- qty | d remove | ctrl+p checkout | ctrl+r reload | esc back | q quit";
}

// Keeps 4 columns and 10 rows for what surrounds the list: 80 by 24 gives 76 by 14, while 12 rows
// still give a list height of 8.
void CartScreen::resize(int columns, int rows) { lines_.setSize(std::max(columns - 4, 0), std::max(rows - 10, 8)); }

MaybeCommand CartScreen::show(ScreenContext& app, const api::cartResponse& answer) {
  // The total in body and the summary on the checkout screen read the cart from here, not from the
  // list.
  app.shared.cart = answer;
  std::vector<CartLineItem> items;
  for (const api::CartLine& line : listOf(answer.items)) items.push_back({line});
  lines_.setItems(std::move(items));
  app.moveTo(Screen::cart);
  return std::nullopt;
}

Load loadCart(const ScreenContext& app) {
  return fetch<CartScreen>(
      app, kCart.slot, [](const service::Shop& shop) { return shop.getCart(); },
      [](CartScreen& cart, ScreenContext& context, const api::cartResponse& answer) {
        return cart.show(context, answer);
      });
}

Load addToCart(const ScreenContext& app, const std::string& id) {
  return cartChange(
      app, [id](const service::Shop& shop) { return shop.addToCart(id, 1); }, kUpdateSimulated);
}

Load updateCart(const ScreenContext& app, const std::string& id, int64_t qty) {
  return cartChange(
      app, [id, qty](const service::Shop& shop) { return shop.updateCart(id, qty); }, kUpdateSimulated);
}

Load removeFromCart(const ScreenContext& app, const std::string& id) {
  return cartChange(
      app, [id](const service::Shop& shop) { return shop.removeFromCart(id); }, kRemovalSimulated);
}

}  // namespace tarvo::tui::app
