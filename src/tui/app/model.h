// The shop's full-screen UI: one model over a screen table. Keys and
// loaded results come in as messages; Update hands a key to the unit of
// the screen shown and applies a result in one step (stale answers
// dropped, errors to the banner, simulated writes in the UI's words); View
// draws the frame around the unit's body and help line.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "service/shop.h"
#include "tui/app/addresses.h"
#include "tui/app/cart.h"
#include "tui/app/checkout.h"
#include "tui/app/compare.h"
#include "tui/app/home.h"
#include "tui/app/landing.h"
#include "tui/app/loads.h"
#include "tui/app/order_detail.h"
#include "tui/app/orders.h"
#include "tui/app/payment.h"
#include "tui/app/product.h"
#include "tui/app/screen.h"
#include "tui/app/wishlist.h"
#include "tui/style.h"

namespace tarvo::tui::app {

struct Model {
  using Message = app::Message;

  // `mode` decides whether styles write colour sequences at all.
  Model(std::shared_ptr<const service::Shop> svc, ColorMode mode);
  // The screen table points into the model: it stays where it is made.
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  MaybeCommand Init();
  MaybeCommand Update(const Message& message);
  std::string View() const;

  // The unit of `screen`, from the screen table.
  ScreenUnit& unit(Screen screen) { return *units_[static_cast<size_t>(screen)]; }
  const ScreenUnit& unit(Screen screen) const { return *units_[static_cast<size_t>(screen)]; }

  // Starts `load`; a key asked for it, so the status line shows it until
  // its answer. `quietly`: a load nobody waits to see (the first landing
  // load, the reload after a write).
  MaybeCommand start(Load load);
  MaybeCommand quietly(Load load);

  // The banner: an error, or a message of success; each clears the other.
  void clearMessages();
  void setError(const Error& error);
  void showError(std::string text);
  void flash(std::string text);
  // A loaded screen shown: the banner of the screen left goes.
  void moveTo(Screen target);

  std::string statusLine() const;

  // The state every screen shares; public so that tests can read and arrange it.
  std::shared_ptr<const service::Shop> svc;
  Theme theme;
  Screen screen = Screen::landing;
  int width = 0;
  int height = 0;
  bool loading = false;  // a load a key started is under way
  std::string errMsg;
  std::string flashMsg;
  LoadBook loads;

  // The screens, one unit each (the table in model.cpp says which is which).
  LandingScreen landing_screen;
  HomeScreen home_screen;
  ProductScreen product_screen;
  CompareScreen compare_screen;
  CartScreen cart_screen;
  CheckoutScreen checkout_screen;
  OrdersScreen orders_screen;
  OrderDetailScreen order_detail_screen;
  PaymentScreen payment_screen;
  WishlistScreen wishlist_screen;
  AddressesScreen addresses_screen;

 private:
  MaybeCommand apply(const KeyMsg& key);
  MaybeCommand apply(const ResizeMsg& size);
  MaybeCommand apply(const LoadedMsg& loaded);
  MaybeCommand launch(Load load, bool marked);

  std::array<ScreenUnit*, kScreenCount> units_{};
};

// Every screen the table knows, in its order.
std::array<Screen, kScreenCount> allScreens();

// The keys that open the cart, the orders, the wishlist and the addresses
// from the landing screen and the catalogue, as their help lines say them.
inline constexpr const char* kJumpHelp = "ctrl+g cart | ctrl+o orders | ctrl+w wishlist | ctrl+t addresses";
// The load a jump key starts; none for any other key.
std::optional<Load> jumpLoad(const Model& app, std::string_view key);

// A write on a list screen: the banner gets the shop's message (`done`
// when it sends none) and the list is loaded again under it.
template <class Call>
Load listChange(const Model& app, Target target, Call call, std::string_view done, std::string_view simulated,
                Load (*reload)(const Model&, Arrival)) {
  return fetch(
      target, app.svc, std::move(call),
      [done, reload](Model& model, const api::messageResponse& answer) {
        model.flash(answer.message.empty() ? std::string(done) : answer.message);
        return model.quietly(reload(model, Arrival::refresh));
      },
      simulated);
}

}  // namespace tarvo::tui::app
