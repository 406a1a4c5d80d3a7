// What the orders area of the shop API answers: the account's orders, one
// order in detail, a payment confirmation; and what a confirmation reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "json/record.h"
#include "records/codes.h"

namespace tarvo::api {

using json::field;

// One row of the order list. Its noinv is the key to the rest: Service::getOrder takes an invoice
// and answers with the matching OrderDetail. Branch on status, whose codes are short and fixed,
// such as B, and keep status_label for display.
struct OrderCard {
  std::string noinv, date, status, status_label;
  double grand_total = 0;
  static constexpr auto fields() {
    return std::tuple{field("noinv", &OrderCard::noinv, "invoice number, as orders_view and payment_confirm take it"),
                      field("date", &OrderCard::date, "order date"),
                      field("status", &OrderCard::status, codes::kOrderStatus),
                      field("status_label", &OrderCard::status_label, "status in words (Indonesian)"),
                      field("grand_total", &OrderCard::grand_total, "order total in whole rupiah")};
  }
};

// The optional list keeps "no list in the answer" apart from "an account without orders". A reader
// has to test orders before looping over it, and ok starts as false so that a record nobody filled
// does not read as a success.
struct ordersResponse {
  bool ok = false;
  std::optional<std::vector<OrderCard>> orders;
  static constexpr auto fields() {
    return std::tuple{field("ok", &ordersResponse::ok, codes::kOk),
                      field("orders", &ordersResponse::orders, "the account's orders, newest first")};
  }
};

struct OrderItem {
  std::string name;
  int64_t qty = 0;
  // This is already the total for the line: 3 pieces at 50000 rupiah give 150000, so it must not
  // be multiplied by qty again.
  double subtotal = 0;
  static constexpr auto fields() {
    return std::tuple{field("name", &OrderItem::name, "product name"), field("qty", &OrderItem::qty, "quantity"),
                      field("subtotal", &OrderItem::subtotal, "line total in whole rupiah")};
  }
};

// Held as an optional in OrderDetail, so an order without an address has no ShippingAddress at all
// instead of one made of empty strings.
struct ShippingAddress {
  std::string name, address, city;
  static constexpr auto fields() {
    return std::tuple{field("name", &ShippingAddress::name, "recipient"),
                      field("address", &ShippingAddress::address, "street address"),
                      field("city", &ShippingAddress::city, "city")};
  }
};

// The detail carries the status only in words, with no code beside it. Code that has to branch on
// the state of an order takes the code from OrderCard::status, not from the wording here.
struct OrderDetail {
  std::string noinv, date, status_label;
  // These amounts are stored side by side as reported: nothing here adds them up or checks them
  // against grand_total. Each starts at 0, so a 0 cannot show whether the amount was zero or was
  // never filled in.
  double grand_total = 0, shipping_cost = 0, insurance_cost = 0, voucher_discount = 0, saldo_used = 0;
  std::optional<std::vector<OrderItem>> items;
  std::optional<ShippingAddress> shipping_address;
  std::string tracking_no;  // empty until shipped
  static constexpr auto fields() {
    return std::tuple{field("noinv", &OrderDetail::noinv, "invoice number"),
                      field("date", &OrderDetail::date, "order date"),
                      field("status_label", &OrderDetail::status_label, "status in words (Indonesian)"),
                      field("grand_total", &OrderDetail::grand_total, "amount to pay in whole rupiah"),
                      field("shipping_cost", &OrderDetail::shipping_cost, "shipping in whole rupiah"),
                      field("insurance_cost", &OrderDetail::insurance_cost, "insurance in whole rupiah"),
                      field("voucher_discount", &OrderDetail::voucher_discount, "voucher discount in whole rupiah"),
                      field("saldo_used", &OrderDetail::saldo_used, "store balance used, whole rupiah"),
                      field("items", &OrderDetail::items, "ordered items"),
                      field("shipping_address", &OrderDetail::shipping_address, "where it goes; null when none"),
                      field("tracking_no", &OrderDetail::tracking_no, "courier tracking number; empty until shipped")};
  }
};

struct orderResponse {
  bool ok = false;
  std::optional<OrderDetail> order;
  static constexpr auto fields() {
    return std::tuple{field("ok", &orderResponse::ok, codes::kOk),
                      field("order", &orderResponse::order, "the order; null when the shop sent none")};
  }
};

// What a payment confirmation reports; every member is sent, empty or not.
struct PaymentConfirmation {
  // Unlike the answer records around it, this struct has no fields() table, so a member added here
  // gets no JSON name from the struct itself.
  std::string noinv;
  // Whole rupiah. The default of 0 is a value checkPaymentAmount refuses, so an amount that was
  // never set is caught by that check.
  int64_t amount = 0;
  // Account numbers are text, not integers, so leading zeros survive: "0012345" would turn into
  // 12345 as a number.
  std::string sender_name, sender_bank, sender_account;
  std::string target_name, target_bank, target_account;
  std::string notes;
};

struct paymentConfirmResponse {
  // A Result that holds this record only says that the exchange worked. Whether the shop accepted
  // the confirmation has to be read from ok and errors together.
  bool ok = false;
  std::string message;
  // The shop's objections; the request itself succeeded even when present.
  std::optional<std::vector<std::string>> errors;
  std::string confirmation_id;
  static constexpr auto fields() {
    return std::tuple{
        field("ok", &paymentConfirmResponse::ok, codes::kOk),
        field("message", &paymentConfirmResponse::message, "the shop's message"),
        field("errors", &paymentConfirmResponse::errors, "the shop's objections; null or empty when none"),
        field("confirmation_id", &paymentConfirmResponse::confirmation_id,
              "confirmation id; the order becomes B (payment awaiting verification)")};
  }
};

// A confirmation reports money that moved: an amount of 0 or less is
// refused (kind BadInput) before anything is sent, by every front end in
// the same words.
inline Status checkPaymentAmount(int64_t amount) {
  // The comparison is strict: 1 passes, while 0 and -5 fall through to the error. A Status tests
  // true when it holds an error, so callers write "if (Status bad = ...)" and carry on when it is
  // false.
  if (amount > 0) return ok();
  return Error("the amount must be more than 0 rupiah", ErrorKind::BadInput);
}

}  // namespace tarvo::api
