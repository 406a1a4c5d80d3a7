// The orders screen's unit and its load.
#include "tui/app/orders.h"

#include <algorithm>

#include "tui/app/order_detail.h"
#include "tui/app/texts.h"
#include "ui/format.h"

namespace tarvo::tui::app {

namespace {

// Loads the account's orders, keeps them among the shared values and shows them as cards in a list
// widget. loadOrders fetches on a pool thread; its answer comes back to show on the UI thread,
// which fills app.shared.orders first and builds the cards from it. Enter then starts the load of
// the selected card's order by its noinv, and ctrl+r runs loadOrders again.
constexpr Target kOrders{Screen::orders};

}  // namespace

std::string OrderCardItem::Title() const { return order.noinv + "  " + order.status_label; }
std::string OrderCardItem::Description() const { return order.date + " | " + ui::rupiah(order.grand_total); }

OrdersScreen::OrdersScreen(ColorMode mode) : list_("Orders", mode) {}

MaybeCommand OrdersScreen::handleKey(ScreenContext& app, const KeyMsg& key) {
  if (key.name == "enter") {
    const OrderCardItem* selected = list_.selectedItem();
    return selected ? app.start(loadOrder(app, selected->order.noinv)) : std::nullopt;
  }
  if (key.name == "ctrl+r") return app.start(loadOrders(app));
  if (key.name == "esc" || key.name == "backspace") {
    app.switchTo(Screen::home);
    return std::nullopt;
  }
  return fromWidget<Message>(list_.update(key));
}

std::string OrdersScreen::body(const ScreenContext& app) const { return list_.view(app.whenEmpty(kOrders)); }

std::string OrdersScreen::help(const ScreenContext&) const {
  return "enter open order | ctrl+r reload | esc back | q quit";
}

// The floor of 8 rows wins in a low window: 80 x 24 gives the list 76 x 14, 80 x 15 gives 76 x 8.
void OrdersScreen::resize(int columns, int rows) { list_.setSize(std::max(columns - 4, 0), std::max(rows - 10, 8)); }

MaybeCommand OrdersScreen::show(ScreenContext& app, const api::ordersResponse& answer, Arrival arrival) {
  app.shared.orders = listOf(answer.orders);
  std::vector<OrderCardItem> items;
  for (const api::OrderCard& card : app.shared.orders) items.push_back({card});
  list_.setItems(std::move(items));
  // A refresh, such as the one after an accepted payment confirmation, stops here: the user stays
  // on the screen shown.
  if (arrival == Arrival::open) app.moveTo(Screen::orders);
  return std::nullopt;
}

Load loadOrders(const ScreenContext& app, Arrival arrival) {
  return fetch<OrdersScreen>(
      app, kOrders.slot, [](const service::Shop& shop) { return shop.listOrders(""); },
      [arrival](OrdersScreen& orders, ScreenContext& context, const api::ordersResponse& answer) {
        return orders.show(context, answer, arrival);
      });
}

}  // namespace tarvo::tui::app
