// What the orders area of the shop API answers: the account's orders, one
// order in detail, a payment confirmation; and what a confirmation reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "json/record.h"

namespace tarvo::api {

using json::field;

struct OrderCard {
  std::string noinv, date, status, status_label;
  double grand_total = 0;
  static constexpr auto fields() {
    return std::tuple{field("noinv", &OrderCard::noinv), field("date", &OrderCard::date),
                      field("status", &OrderCard::status), field("status_label", &OrderCard::status_label),
                      field("grand_total", &OrderCard::grand_total)};
  }
};

struct ordersResponse {
  bool ok = false;
  std::optional<std::vector<OrderCard>> orders;
  static constexpr auto fields() {
    return std::tuple{field("ok", &ordersResponse::ok), field("orders", &ordersResponse::orders)};
  }
};

struct OrderItem {
  std::string name;
  int64_t qty = 0;
  double subtotal = 0;
  static constexpr auto fields() {
    return std::tuple{field("name", &OrderItem::name), field("qty", &OrderItem::qty),
                      field("subtotal", &OrderItem::subtotal)};
  }
};

struct ShippingAddress {
  std::string name, address, city;
  static constexpr auto fields() {
    return std::tuple{field("name", &ShippingAddress::name), field("address", &ShippingAddress::address),
                      field("city", &ShippingAddress::city)};
  }
};

struct OrderDetail {
  std::string noinv, date, status_label;
  double grand_total = 0, shipping_cost = 0, insurance_cost = 0, voucher_discount = 0, saldo_used = 0;
  std::optional<std::vector<OrderItem>> items;
  std::optional<ShippingAddress> shipping_address;
  std::string tracking_no;  // empty until shipped
  static constexpr auto fields() {
    return std::tuple{field("noinv", &OrderDetail::noinv),
                      field("date", &OrderDetail::date),
                      field("status_label", &OrderDetail::status_label),
                      field("grand_total", &OrderDetail::grand_total),
                      field("shipping_cost", &OrderDetail::shipping_cost),
                      field("insurance_cost", &OrderDetail::insurance_cost),
                      field("voucher_discount", &OrderDetail::voucher_discount),
                      field("saldo_used", &OrderDetail::saldo_used),
                      field("items", &OrderDetail::items),
                      field("shipping_address", &OrderDetail::shipping_address),
                      field("tracking_no", &OrderDetail::tracking_no)};
  }
};

struct orderResponse {
  bool ok = false;
  std::optional<OrderDetail> order;
  static constexpr auto fields() {
    return std::tuple{field("ok", &orderResponse::ok), field("order", &orderResponse::order)};
  }
};

// What a payment confirmation reports; every member is sent, empty or not.
struct PaymentConfirmation {
  std::string noinv;
  int64_t amount = 0;
  std::string sender_name, sender_bank, sender_account;
  std::string target_name, target_bank, target_account;
  std::string notes;
};

struct paymentConfirmResponse {
  bool ok = false;
  std::string message;
  // The shop's objections; the request itself succeeded even when present.
  std::optional<std::vector<std::string>> errors;
  std::string confirmation_id;
  static constexpr auto fields() {
    return std::tuple{field("ok", &paymentConfirmResponse::ok), field("message", &paymentConfirmResponse::message),
                      field("errors", &paymentConfirmResponse::errors),
                      field("confirmation_id", &paymentConfirmResponse::confirmation_id)};
  }
};

}  // namespace tarvo::api
