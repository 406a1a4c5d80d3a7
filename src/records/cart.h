// What the cart area of the shop API answers: the cart, the message of
// every change, and the shipping options for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "json/record.h"

namespace tarvo::api {

struct CartLine {
  std::string id;          // the cart line, not the product
  std::string product_id;  // the product code
  std::string name;
  double price = 0;
  int64_t qty = 0;
  double subtotal = 0;
  static constexpr auto fields() {
    return std::tuple{json::field("id", &CartLine::id),     json::field("product_id", &CartLine::product_id),
                      json::field("name", &CartLine::name), json::field("price", &CartLine::price),
                      json::field("qty", &CartLine::qty),   json::field("subtotal", &CartLine::subtotal)};
  }
};

struct cartResponse {
  bool ok = false;
  std::optional<std::vector<CartLine>> items;
  double total = 0;
  static constexpr auto fields() {
    return std::tuple{json::field("ok", &cartResponse::ok), json::field("items", &cartResponse::items),
                      json::field("total", &cartResponse::total)};
  }
};

// The answer of every cart change.
struct messageResponse {
  bool ok = false;
  std::string message;
  static constexpr auto fields() {
    return std::tuple{json::field("ok", &messageResponse::ok), json::field("message", &messageResponse::message)};
  }
};

struct ShippingOption {
  std::string courier_id, courier_name, estimated_days;
  double shipping_cost = 0, insurance_cost = 0, total_cost_with_shipping = 0;
  static constexpr auto fields() {
    return std::tuple{json::field("courier_id", &ShippingOption::courier_id),
                      json::field("courier_name", &ShippingOption::courier_name),
                      json::field("estimated_days", &ShippingOption::estimated_days),
                      json::field("shipping_cost", &ShippingOption::shipping_cost),
                      json::field("insurance_cost", &ShippingOption::insurance_cost),
                      json::field("total_cost_with_shipping", &ShippingOption::total_cost_with_shipping)};
  }
};

struct shippingEstimateResponse {
  bool ok = false;
  std::string error;
  double cart_subtotal = 0;
  double cart_weight_kg = 0;
  std::optional<std::vector<ShippingOption>> shipping_options;
  static constexpr auto fields() {
    return std::tuple{json::field("ok", &shippingEstimateResponse::ok),
                      json::field("error", &shippingEstimateResponse::error, json::Omit::WhenEmpty),
                      json::field("cart_subtotal", &shippingEstimateResponse::cart_subtotal),
                      json::field("cart_weight_kg", &shippingEstimateResponse::cart_weight_kg),
                      json::field("shipping_options", &shippingEstimateResponse::shipping_options)};
  }
};

}  // namespace tarvo::api
