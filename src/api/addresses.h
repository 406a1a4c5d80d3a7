// The customer's shipping addresses: the list, and the writes that add,
// change, delete one or make one the default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/client.h"
#include "common/error.h"
#include "json/record.h"

namespace tarvo::api {

struct Address {
  int64_t id = 0;
  std::string label, recipient_name, address, province_name, city, postal_code, phone;
  bool is_default = false;
  static constexpr auto fields() {
    using json::field;
    return std::tuple{field("id", &Address::id),
                      field("label", &Address::label),
                      field("recipient_name", &Address::recipient_name),
                      field("address", &Address::address),
                      field("province_name", &Address::province_name),
                      field("city", &Address::city),
                      field("postal_code", &Address::postal_code),
                      field("phone", &Address::phone),
                      field("is_default", &Address::is_default)};
  }
};

struct addressListResponse {
  bool ok = false;
  std::optional<std::vector<Address>> addresses;
  static constexpr auto fields() {
    using json::field;
    return std::tuple{field("ok", &addressListResponse::ok), field("addresses", &addressListResponse::addresses)};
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

Result<addressListResponse> listAddresses(Client& client);
// The answers of the writes are the shop's whole response object.
Result<nlohmann::json> addAddress(Client& client, const AddressInput& input);  // sends id 0 whatever it holds
Result<nlohmann::json> updateAddress(Client& client, const AddressInput& input);
Result<nlohmann::json> deleteAddress(Client& client, int64_t id);
Result<nlohmann::json> setDefaultAddress(Client& client, int64_t id);

}  // namespace tarvo::api
