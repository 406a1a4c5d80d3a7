// The account's orders, newest first; enter opens one in detail.
#pragma once

#include <string>

#include "api/orders.h"
#include "tui/app/screen.h"
#include "tui/list.h"

namespace tarvo::tui::app {

struct OrderCardItem {
  api::OrderCard order;
  std::string Title() const;
  std::string Description() const;
};

class OrdersScreen final : public ScreenUnit {
 public:
  explicit OrdersScreen(ColorMode mode);

  MaybeCommand handleKey(Model& app, const KeyMsg& key) override;
  std::string body(const Model& app) const override;
  std::string help(const Model& app) const override;
  void resize(int columns, int rows) override;

  // The status code the list gives `invoice`; empty when it is not listed.
  std::string statusOf(const std::string& invoice) const;

  MaybeCommand show(Model& app, const api::ordersResponse& answer, Arrival arrival);

  List<OrderCardItem> ordersList;
};

Load loadOrders(const Model& app, Arrival arrival = Arrival::open);

}  // namespace tarvo::tui::app
