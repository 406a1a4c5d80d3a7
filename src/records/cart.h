// What the cart area of the shop API answers: the cart, the message of
// every change, and the shipping options for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "json/record.h"
#include "records/codes.h"

namespace tarvo::api {

// Holds what the shop says about a cart: its lines and total, the outcome of a change, and the
// couriers that could ship it. Each record sets its data members beside a static fields() tuple,
// which ties a JSON key to a member pointer and a description, so generic code can walk a record
// type without an instance. No amount is computed or checked here; subtotals and totals are kept
// as given.
struct CartLine {
  std::string id;          // the cart line, not the product
  std::string product_id;  // the product code
  std::string name;
  double price = 0;
  int64_t qty = 0;
  double subtotal = 0;
  // The string is the JSON key and the pointer picks the member, so renaming a member leaves the
  // key alone, while a new member stays out of the tuple until it gets an entry here.
  static constexpr auto fields() {
    return std::tuple{
        json::field("id", &CartLine::id, "cart line id (not the product code)"),
        json::field("product_id", &CartLine::product_id, "product code, as cart_update and cart_remove take it"),
        json::field("name", &CartLine::name, "product name"),
        json::field("price", &CartLine::price, "unit price in whole rupiah"),
        json::field("qty", &CartLine::qty, "quantity"),
        json::field("subtotal", &CartLine::subtotal, "price times quantity, in whole rupiah")};
  }
};

struct cartResponse {
  bool ok = false;
  // No value and an empty list are different states: test the optional before reading the lines,
  // since dereferencing it without a value is undefined.
  std::optional<std::vector<CartLine>> items;
  double total = 0;
  static constexpr auto fields() {
    return std::tuple{
        json::field("ok", &cartResponse::ok, codes::kOk),
        json::field("items", &cartResponse::items, "the cart's lines; empty: the cart is empty"),
        json::field("total", &cartResponse::total, "sum of the subtotals in whole rupiah, before shipping")};
  }
};

// The answer of every cart change.
struct messageResponse {
  bool ok = false;
  std::string message;
  static constexpr auto fields() {
    return std::tuple{json::field("ok", &messageResponse::ok, codes::kOk),
                      json::field("message", &messageResponse::message, "what the shop did, in words")};
  }
};

struct ShippingOption {
  // The delivery time is text because it can be a range such as 2-3, so it does not sort or
  // compare as a number.
  std::string courier_id, courier_name, estimated_days;
  // With a cart subtotal of 300000, shipping of 20000 and insurance of 1000, the last is 321000:
  // it already includes the cart, so adding the subtotal again would count it twice.
  double shipping_cost = 0, insurance_cost = 0, total_cost_with_shipping = 0;
  static constexpr auto fields() {
    return std::tuple{json::field("courier_id", &ShippingOption::courier_id, "courier code, as checkout takes it"),
                      json::field("courier_name", &ShippingOption::courier_name, "courier and service"),
                      json::field("estimated_days", &ShippingOption::estimated_days, "delivery time, e.g. 2-3"),
                      json::field("shipping_cost", &ShippingOption::shipping_cost, "shipping in whole rupiah"),
                      json::field("insurance_cost", &ShippingOption::insurance_cost, "insurance in whole rupiah"),
                      json::field("total_cost_with_shipping", &ShippingOption::total_cost_with_shipping,
                                  "cart subtotal + shipping + insurance, whole rupiah")};
  }
};

struct shippingEstimateResponse {
  bool ok = false;
  std::string error;
  double cart_subtotal = 0;
  double cart_weight_kg = 0;
  std::optional<std::vector<ShippingOption>> shipping_options;
  static constexpr auto fields() {
    return std::tuple{
        json::field("ok", &shippingEstimateResponse::ok, codes::kOk),
        json::field("error", &shippingEstimateResponse::error, json::Omit::WhenEmpty,
                    "why no estimate; left out on success"),
        json::field("cart_subtotal", &shippingEstimateResponse::cart_subtotal, "cart subtotal in whole rupiah"),
        json::field("cart_weight_kg", &shippingEstimateResponse::cart_weight_kg, "cart weight in kilograms"),
        json::field("shipping_options", &shippingEstimateResponse::shipping_options,
                    "couriers that deliver there, with their costs")};
  }
};

}  // namespace tarvo::api
