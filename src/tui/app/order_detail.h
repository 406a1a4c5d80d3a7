// One order in detail, scrolling in a viewport; an order awaiting payment
// leads on to the payment confirmation.
#pragma once

#include <optional>
#include <string>

#include "records/orders.h"
#include "tui/app/screen.h"
#include "tui/style.h"
#include "tui/viewport.h"

namespace tarvo::tui::app {

class OrderDetailScreen final : public ScreenUnit {
 public:
  MaybeCommand handleKey(ScreenContext& app, const KeyMsg& key) override;
  std::string body(const ScreenContext& app) const override;
  std::string help(const ScreenContext& app) const override;
  void resize(int columns, int rows) override;

  MaybeCommand show(ScreenContext& app, const api::orderResponse& answer, Arrival arrival);

  static constexpr Screen kScreen = Screen::order_detail;

 private:
  // Whether the orders as last listed say this order awaits payment (status O).
  bool awaitingPayment(const ScreenContext& app) const;

  std::optional<api::OrderDetail> order_;
  Viewport viewport_;
};

Load loadOrder(const ScreenContext& app, const std::string& invoice, Arrival arrival = Arrival::open);

std::string renderOrderContent(const Theme& theme, const api::OrderDetail& order);

}  // namespace tarvo::tui::app
