// What a checkout is asked with and what it, or a request for quotation,
// answers.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "json/record.h"

namespace tarvo::api {

// Where the order goes and with whom, as the command line gives it: a value
// left at zero or empty is not sent, and with none at all the request has
// no body, so the shop takes the city from the profile and picks the courier.
struct checkoutRequest {
  int64_t kota_id = 0;
  std::string city_name;
  std::string courier_id;
};

struct CheckoutSummary {
  double subtotal = 0, shipping_cost = 0, insurance_cost = 0, grand_total = 0;
  std::string courier;
  static constexpr auto fields() {
    return std::tuple{json::field("subtotal", &CheckoutSummary::subtotal),
                      json::field("shipping_cost", &CheckoutSummary::shipping_cost),
                      json::field("insurance_cost", &CheckoutSummary::insurance_cost),
                      json::field("grand_total", &CheckoutSummary::grand_total),
                      json::field("courier", &CheckoutSummary::courier)};
  }
};

struct checkoutResponse {
  bool ok = false;
  std::string error;
  std::string message;
  std::string invoice_number;
  std::string payment_instructions;  // free text, possibly several lines
  CheckoutSummary summary;
  static constexpr auto fields() {
    using json::Omit;
    return std::tuple{json::field("ok", &checkoutResponse::ok),
                      json::field("error", &checkoutResponse::error, Omit::WhenEmpty),
                      json::field("message", &checkoutResponse::message),
                      json::field("invoice_number", &checkoutResponse::invoice_number),
                      json::field("payment_instructions", &checkoutResponse::payment_instructions, Omit::WhenEmpty),
                      json::field("summary", &checkoutResponse::summary)};
  }
};

struct rfqResponse {
  bool ok = false;
  std::string message;
  std::string rfq_id;
  static constexpr auto fields() {
    return std::tuple{json::field("ok", &rfqResponse::ok), json::field("message", &rfqResponse::message),
                      json::field("rfq_id", &rfqResponse::rfq_id)};
  }
};

}  // namespace tarvo::api
