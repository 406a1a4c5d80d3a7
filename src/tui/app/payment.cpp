// The payment confirmation screen's unit and its write.
#include "tui/app/payment.h"

#include <charconv>

#include "common/strings.h"
#include "tui/app/order_detail.h"
#include "tui/app/orders.h"
#include "tui/app/texts.h"
#include "ui/format.h"

namespace tarvo::tui::app {

namespace {

// Fills in, checks and sends the confirmation of a bank transfer for one order. open resets the
// form; enter on the last field has confirmation() turn the inputs into a record, and question_
// holds the prepared write until the user agrees. The shop's answer reaches show, which either
// puts the objections in the banner and leaves the form as it is, or returns to the order and
// starts reloadConfirmedOrder to bring the order and the orders list up to date.
constexpr Target kConfirmation{Screen::payment};
constexpr std::string_view kPaymentSimulated = "Payment confirmation simulated. No confirmation was submitted.";

struct TextField {
  const char* label;
  std::string api::PaymentConfirmation::*member;
};

constexpr const char* kAmountLabel = "Amount Transferred";
// Entry i belongs to inputs_[i + 1], because input 0 is the amount. A new entry here therefore
// brings its input, label and place in the record with it; kFieldCount is now 1 + 7 = 8.
constexpr TextField kTextFields[] = {
    {"Sender Name", &api::PaymentConfirmation::sender_name},
    {"Sender Bank", &api::PaymentConfirmation::sender_bank},
    {"Sender Account", &api::PaymentConfirmation::sender_account},
    {"Target Account Name", &api::PaymentConfirmation::target_name},
    {"Target Bank Name", &api::PaymentConfirmation::target_bank},
    {"Target Account Number", &api::PaymentConfirmation::target_account},
    {"Notes", &api::PaymentConfirmation::notes},
};
constexpr size_t kFieldCount = 1 + std::size(kTextFields);

const char* labelOf(size_t index) { return index == 0 ? kAmountLabel : kTextFields[index - 1].label; }

// The whole text must be a number: "150000" gives 150000, while "150.000" stops at the dot and
// gives nothing, as do empty text and a value too large for int64_t. A minus sign parses, so the
// range is left to checkPaymentAmount.
std::optional<int64_t> wholeNumber(std::string_view text) {
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The accepted confirmation shows the order again with its new status, and
// the orders list learns it too: the order no longer awaits payment.
struct ConfirmedOrder {
  api::orderResponse order;
  api::ordersResponse orders;
};

// Both reads must succeed before either screen changes; the first error ends the load.
Load reloadConfirmedOrder(const ScreenContext& app, const std::string& invoice) {
  return fetch<OrderDetailScreen>(
      app, 1,
      [invoice](const service::Shop& shop) -> Result<ConfirmedOrder> {
        auto order = shop.getOrder(invoice);
        if (!order) return order.error();
        auto orders = shop.listOrders("");
        if (!orders) return orders.error();
        return ConfirmedOrder{std::move(*order), std::move(*orders)};
      },
      [](OrderDetailScreen& detail, ScreenContext& context, const ConfirmedOrder& confirmed) {
        // The list goes first, so that app.shared.orders holds the new status by the time the
        // detail is shown. send runs the request at once, which is why it may hold `confirmed` by
        // reference.
        context.send<OrdersScreen>([&confirmed](OrdersScreen& orders, ScreenContext& shown) {
          return orders.show(shown, confirmed.orders, Arrival::refresh);
        });
        return detail.show(context, confirmed.order, Arrival::refresh);
      });
}

}  // namespace

PaymentScreen::PaymentScreen(ColorMode mode) : inputs_(kFieldCount, TextInput(mode)) {
  for (TextInput& input : inputs_) {
    input.setCharLimit(500);
    input.setWidth(30);
  }
}

void PaymentScreen::focusOn(size_t index) {
  // The blur needs the old index, so it comes before focus_ changes.
  inputs_[focus_].blur();
  focus_ = index;
  inputs_[focus_].focus();
}

MaybeCommand PaymentScreen::open(ScreenContext& app, const api::OrderDetail& order) {
  invoice_ = order.noinv;
  grand_total_ = order.grand_total;
  for (TextInput& input : inputs_) input.setValue("");
  // Written without decimals, because wholeNumber rejects a decimal point.
  inputs_[0].setValue(ui::fixedDecimals(order.grand_total, 0));
  question_ = Question{};
  focusOn(0);
  app.moveTo(Screen::payment);
  return std::nullopt;
}

Result<api::PaymentConfirmation> PaymentScreen::confirmation() const {
  std::optional<int64_t> amount = wholeNumber(strings::trimSpace(inputs_[0].value()));
  if (!amount) return Error("the amount must be a whole number of rupiah", ErrorKind::BadInput);
  if (Status refused = api::checkPaymentAmount(*amount)) return *refused;
  api::PaymentConfirmation confirmation{.noinv = invoice_, .amount = *amount};
  for (size_t i = 0; i < std::size(kTextFields); ++i)
    confirmation.*kTextFields[i].member = strings::trimSpace(inputs_[i + 1].value());
  return confirmation;
}

MaybeCommand PaymentScreen::askToSend(ScreenContext& app) {
  auto filled = confirmation();
  if (!filled) {
    app.setError(filled.error());
    // Only the amount can make confirmation() fail, so the focus goes back to its field.
    focusOn(0);
    return std::nullopt;
  }
  // The record and the invoice are copied into the load now, so a yes sends exactly what the
  // question was about.
  question_.ask("Send this payment confirmation for " + invoice_ + "?",
                fetch<PaymentScreen>(
                    app, kConfirmation.slot,
                    [confirmation = *filled](const service::Shop& shop) { return shop.confirmPayment(confirmation); },
                    [invoice = invoice_](PaymentScreen& payment, ScreenContext& context,
                                         const api::paymentConfirmResponse& answer) {
                      return payment.show(context, answer, invoice);
                    },
                    kPaymentSimulated));
  return std::nullopt;
}

MaybeCommand PaymentScreen::handleKey(ScreenContext& app, const KeyMsg& key) {
  // This comes before the other keys, so the fields cannot change while the question stands.
  if (question_.pending()) return question_.answer(app, key);
  const std::string& name = key.name;
  if (name == "esc") {
    app.switchTo(Screen::order_detail);
    return std::nullopt;
  }
  if (name == "tab" || name == "down") {
    focusOn((focus_ + 1) % kFieldCount);
    return std::nullopt;
  }
  if (name == "shift+tab" || name == "up") {
    // Adding kFieldCount first keeps the unsigned index from going below zero: from field 0, (0 +
    // 8 - 1) % 8 = 7, the last one.
    focusOn((focus_ + kFieldCount - 1) % kFieldCount);
    return std::nullopt;
  }
  if (name == "enter") {
    if (focus_ + 1 == kFieldCount) return askToSend(app);
    focusOn(focus_ + 1);
    return std::nullopt;
  }
  return fromWidget<Message>(inputs_[focus_].update(key));
}

std::string PaymentScreen::body(const ScreenContext& app) const {
  const Style& active = app.theme.activeLabelStyle;
  std::vector<std::string> lines{app.theme.titleStyle.render("Payment confirmation " + shop(invoice_)),
                                 "Grand Total: " + ui::rupiah(grand_total_), ""};
  for (size_t i = 0; i < inputs_.size(); ++i)
    lines.push_back(labelled(active, i == focus_ && !question_.pending(), labelOf(i), inputs_[i].view()));
  if (question_.pending()) lines.insert(lines.end(), {"", question_.text()});
  return panel(app.theme, joinLines(lines), app.width);
}

std::string PaymentScreen::help(const ScreenContext&) const {
  if (question_.pending()) return Question::kHelp;
  return "tab/up/down switch field | enter next field, on the last send | esc back | ctrl+c quit";
}

MaybeCommand PaymentScreen::show(ScreenContext& app, const api::paymentConfirmResponse& answer,
                                 const std::string& sent_for) {
  const auto& objections = listOf(answer.errors);
  if (!objections.empty()) {
    std::string all;
    for (size_t i = 0; i < objections.size(); ++i) all += (i ? "; " : "") + objections[i];
    app.showError(all);
    return std::nullopt;
  }
  // The user may have moved to another screen while the write ran; that screen then stays.
  if (app.current() == Screen::payment) app.switchTo(Screen::order_detail);
  app.flash(answer.message + " Confirmation ID: " + answer.confirmation_id);
  // The form may hold another order by now, so the reload uses the invoice that was sent, not
  // invoice_.
  return app.quietly(reloadConfirmedOrder(app, sent_for));
}

}  // namespace tarvo::tui::app
