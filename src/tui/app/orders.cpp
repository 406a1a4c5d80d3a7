// The orders screen's unit and its load.
#include "tui/app/orders.h"

#include <algorithm>

#include "tui/app/model.h"
#include "tui/app/texts.h"
#include "ui/format.h"

namespace tarvo::tui::app {

namespace {

constexpr Target kOrders{Screen::orders};

}  // namespace

std::string OrderCardItem::Title() const { return order.noinv + "  " + order.status_label; }
std::string OrderCardItem::Description() const { return order.date + " | " + ui::rupiah(order.grand_total); }

OrdersScreen::OrdersScreen(ColorMode mode) : ordersList("Orders", mode) {}

MaybeCommand OrdersScreen::handleKey(Model& app, const KeyMsg& key) {
  if (key.name == "enter") {
    const OrderCardItem* selected = ordersList.selectedItem();
    return selected ? app.start(loadOrder(app, selected->order.noinv)) : std::nullopt;
  }
  if (key.name == "ctrl+r") return app.start(loadOrders(app));
  if (key.name == "esc" || key.name == "backspace") {
    app.screen = Screen::home;
    return std::nullopt;
  }
  return fromWidget<Message>(ordersList.update(key));
}

std::string OrdersScreen::body(const Model& app) const { return ordersList.view(app.loads.whenEmpty(kOrders)); }

std::string OrdersScreen::help(const Model&) const { return "enter open order | ctrl+r reload | esc back | q quit"; }

void OrdersScreen::resize(int columns, int rows) {
  ordersList.setSize(std::max(columns - 4, 0), std::max(rows - 10, 8));
}

std::string OrdersScreen::statusOf(const std::string& invoice) const {
  const auto& items = ordersList.items();
  auto found = std::find_if(items.begin(), items.end(),
                            [&invoice](const OrderCardItem& item) { return item.order.noinv == invoice; });
  return found == items.end() ? "" : found->order.status;
}

MaybeCommand OrdersScreen::show(Model& app, const api::ordersResponse& answer, Arrival arrival) {
  std::vector<OrderCardItem> items;
  for (const api::OrderCard& card : listOf(answer.orders)) items.push_back({card});
  ordersList.setItems(std::move(items));
  if (arrival == Arrival::open) app.moveTo(Screen::orders);
  return std::nullopt;
}

Load loadOrders(const Model& app, Arrival arrival) {
  return fetch(
      kOrders, app.svc, [](const service::Shop& shop) { return shop.ListOrders(""); },
      [arrival](Model& model, const api::ordersResponse& answer) {
        return model.orders_screen.show(model, answer, arrival);
      });
}

}  // namespace tarvo::tui::app
