// The order detail screen's unit, its load and its text.
#include "tui/app/order_detail.h"

#include <algorithm>

#include "tui/app/payment.h"
#include "tui/app/texts.h"
#include "ui/format.h"

namespace tarvo::tui::app {

namespace {

// Shows one order as scrollable text and leads on to its payment. loadOrder fetches the order, and
// show stores it and renders it into the viewport. The key handler and the help line both ask
// awaitingPayment, so ctrl+p is offered under the same condition that lets it work.
constexpr Target kOrder{Screen::order_detail};
constexpr const char* kAwaitingPayment = "O";

}  // namespace

std::string renderOrderContent(const Theme& theme, const api::OrderDetail& order) {
  std::vector<std::string> lines{theme.titleStyle.render("Order " + shop(order.noinv)),
                                 shop(order.date) + " | " + shop(order.status_label)};
  if (!blank(order.tracking_no)) lines.push_back("Tracking: " + shop(order.tracking_no));
  // A missing address becomes an empty record, so the shipping block keeps its lines.
  api::ShippingAddress address = order.shipping_address.value_or(api::ShippingAddress{});
  lines.insert(lines.end(),
               {"", "Shipping", shop(address.name), shop(address.address), shop(address.city), "", "Items"});
  for (const auto& item : listOf(order.items)) lines.push_back(lineItem(item.name, item.qty, item.subtotal));
  lines.insert(lines.end(),
               {"", "Shipping: " + ui::rupiah(order.shipping_cost), "Insurance: " + ui::rupiah(order.insurance_cost)});
  // Deductions appear only when above zero. The grand total is printed as received, not computed
  // from these lines.
  if (order.voucher_discount > 0) lines.push_back("Voucher: -" + ui::rupiah(order.voucher_discount));
  if (order.saldo_used > 0) lines.push_back("Saldo: -" + ui::rupiah(order.saldo_used));
  lines.push_back("Grand Total: " + ui::rupiah(order.grand_total));
  return joinLines(lines);
}

// The status comes from the shared orders list, matched by invoice number. An order not in that
// list counts as not awaiting payment.
bool OrderDetailScreen::awaitingPayment(const ScreenContext& app) const {
  if (!order_) return false;
  const auto& orders = app.shared.orders;
  auto listed = std::find_if(orders.begin(), orders.end(),
                             [this](const api::OrderCard& card) { return card.noinv == order_->noinv; });
  return listed != orders.end() && listed->status == kAwaitingPayment;
}

MaybeCommand OrderDetailScreen::handleKey(ScreenContext& app, const KeyMsg& key) {
  if (key.name == "esc" || key.name == "backspace") {
    app.switchTo(Screen::orders);
    return std::nullopt;
  }
  if (key.name == "ctrl+p") {
    // A true answer also means order_ is set, which the dereference below relies on.
    if (awaitingPayment(app))
      return app.send<PaymentScreen>(
          [this](PaymentScreen& payment, ScreenContext& context) { return payment.open(context, *order_); });
    app.showError("only an order awaiting payment can be confirmed");
    return std::nullopt;
  }
  return fromWidget<Message>(viewport_.update(key));
}

std::string OrderDetailScreen::body(const ScreenContext& app) const {
  return panel(app.theme, viewport_.view(), app.width);
}

std::string OrderDetailScreen::help(const ScreenContext& app) const {
  return awaitingPayment(app) ? "ctrl+p confirm payment | esc back | q quit" : "esc back | q quit";
}

// An 80 by 24 terminal gives 76 by 16; the minimums of 20 and 8 hold on smaller ones.
void OrderDetailScreen::resize(int columns, int rows) {
  viewport_.setSize(std::max(columns - 4, 20), std::max(rows - 8, 8));
}

// An answer without an order stores an empty record. Arrival::open also moves to this screen;
// otherwise the content is replaced without a move.
MaybeCommand OrderDetailScreen::show(ScreenContext& app, const api::orderResponse& answer, Arrival arrival) {
  order_ = answer.order.value_or(api::OrderDetail{});
  if (arrival == Arrival::open) app.moveTo(Screen::order_detail);
  viewport_.setContent(renderOrderContent(app.theme, *order_));
  return std::nullopt;
}

// Invoice and arrival are captured by copy because the callbacks run after this function has
// returned.
Load loadOrder(const ScreenContext& app, const std::string& invoice, Arrival arrival) {
  return fetch<OrderDetailScreen>(
      app, kOrder.slot, [invoice](const service::Shop& shop) { return shop.getOrder(invoice); },
      [arrival](OrderDetailScreen& detail, ScreenContext& context, const api::orderResponse& answer) {
        return detail.show(context, answer, arrival);
      });
}

}  // namespace tarvo::tui::app
