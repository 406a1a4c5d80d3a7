// What a checkout is asked with and what it, or a request for quotation,
// answers.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "json/record.h"
#include "records/codes.h"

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
    return std::tuple{json::field("subtotal", &CheckoutSummary::subtotal, "items in whole rupiah"),
                      json::field("shipping_cost", &CheckoutSummary::shipping_cost, "shipping in whole rupiah"),
                      json::field("insurance_cost", &CheckoutSummary::insurance_cost, "insurance in whole rupiah"),
                      json::field("grand_total", &CheckoutSummary::grand_total,
                                  "amount to pay in whole rupiah: payment_confirm takes it as amount"),
                      json::field("courier", &CheckoutSummary::courier, "courier chosen")};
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
    return std::tuple{
        json::field("ok", &checkoutResponse::ok, codes::kOk),
        json::field("error", &checkoutResponse::error, Omit::WhenEmpty, "why the shop refused; left out on success"),
        json::field("message", &checkoutResponse::message, "the shop's message"),
        json::field("invoice_number", &checkoutResponse::invoice_number,
                    "the new order's invoice number (noinv): orders_view and payment_confirm take it"),
        json::field("payment_instructions", &checkoutResponse::payment_instructions, Omit::WhenEmpty,
                    "how to pay: bank, account number and holder; left out when none"),
        json::field("summary", &checkoutResponse::summary, "the order's amounts")};
  }
};

struct rfqResponse {
  bool ok = false;
  std::string message;
  std::string rfq_id;
  static constexpr auto fields() {
    return std::tuple{json::field("ok", &rfqResponse::ok, codes::kOk),
                      json::field("message", &rfqResponse::message, "the shop's message"),
                      json::field("rfq_id", &rfqResponse::rfq_id, "request for quotation id")};
  }
};

}  // namespace tarvo::api
