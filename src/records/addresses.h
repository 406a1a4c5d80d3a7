// The customer's shipping addresses as the shop lists them, and what an
// add or update fills in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record.h"
#include "records/codes.h"

namespace tarvo::api {

struct Address {
  int64_t id = 0;
  std::string label, recipient_name, address, province_name, city, postal_code, phone;
  bool is_default = false;
  static constexpr auto fields() {
    using json::field;
    return std::tuple{field("id", &Address::id, "address id, as the address tools take it"),
                      field("label", &Address::label, "the customer's name for it (Home, Office)"),
                      field("recipient_name", &Address::recipient_name, "recipient"),
                      field("address", &Address::address, "street address"),
                      field("province_name", &Address::province_name, "province"),
                      field("city", &Address::city, "city"),
                      field("postal_code", &Address::postal_code, "postal code"),
                      field("phone", &Address::phone, "recipient phone"),
                      field("is_default", &Address::is_default, "the default shipping address")};
  }
};

struct addressListResponse {
  bool ok = false;
  std::optional<std::vector<Address>> addresses;
  static constexpr auto fields() {
    using json::field;
    return std::tuple{field("ok", &addressListResponse::ok, codes::kOk),
                      field("addresses", &addressListResponse::addresses, "saved shipping addresses")};
  }
};

// What an add or update sends. Every member goes out, empty or not: the
// shop decides what an empty value means.
struct AddressInput {
  int64_t id = 0;
  std::string label, recipient_name, address;
  std::string province;  // a province identifier, not its name
  std::string city, postal_code, phone, telp, fax;
};

}  // namespace tarvo::api
