// The account's orders, newest first; enter opens one in detail.
#pragma once

#include <string>

#include "records/orders.h"
#include "tui/app/screen.h"
#include "tui/list.h"

namespace tarvo::tui::app {

// Wraps an order as a card with a title and a description, and declares the screen that lists such
// cards and the load that fills it. A caller that names no arrival opens the screen; a reload
// after a write passes refresh to fill it unseen.
struct OrderCardItem {
  api::OrderCard order;
  std::string Title() const;
  std::string Description() const;
};

class OrdersScreen final : public ScreenUnit {
 public:
  explicit OrdersScreen(ColorMode mode);

  MaybeCommand handleKey(ScreenContext& app, const KeyMsg& key) override;
  std::string body(const ScreenContext& app) const override;
  std::string help(const ScreenContext& app) const override;
  void resize(int columns, int rows) override;

  MaybeCommand show(ScreenContext& app, const api::ordersResponse& answer, Arrival arrival);

  static constexpr Screen kScreen = Screen::orders;

 private:
  List<OrderCardItem> list_;
};

Load loadOrders(const ScreenContext& app, Arrival arrival = Arrival::open);

}  // namespace tarvo::tui::app
