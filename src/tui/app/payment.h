// The confirmation of a bank transfer for an order awaiting payment: the
// fields of `tarvo payment confirm` (the amount prefilled with the order's
// grand total), a last "send?" step, the shop's objections all at once in
// the banner, and the order shown again, reloaded, once it is accepted.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "records/orders.h"
#include "tui/app/question.h"
#include "tui/app/screen.h"
#include "tui/text_input.h"

namespace tarvo::tui::app {

class PaymentScreen final : public ScreenUnit {
 public:
  explicit PaymentScreen(ColorMode mode);

  MaybeCommand handleKey(ScreenContext& app, const KeyMsg& key) override;
  std::string body(const ScreenContext& app) const override;
  std::string help(const ScreenContext& app) const override;
  void resize(int, int) override {}
  bool typingIntoInput() const override { return !question_.pending(); }

  // A fresh form for `order`, shown at once.
  MaybeCommand open(ScreenContext& app, const api::OrderDetail& order);

  static constexpr Screen kScreen = Screen::payment;

 private:
  void focusOn(size_t index);
  MaybeCommand askToSend(ScreenContext& app);
  // The confirmation the fields make; an error when the amount is no
  // whole number.
  Result<api::PaymentConfirmation> confirmation() const;
  // The shop's answer to the confirmation sent for `sent_for`.
  MaybeCommand show(ScreenContext& app, const api::paymentConfirmResponse& answer, const std::string& sent_for);

  std::string invoice_;
  double grand_total_ = 0;
  // The amount, then the text fields in the order of `tarvo payment confirm`.
  std::vector<TextInput> inputs_;
  size_t focus_ = 0;
  Question question_;
};

}  // namespace tarvo::tui::app
