// The customer's shipping addresses: the list, and the writes that add,
// change, delete one or make one the default.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "api/client.h"
#include "common/error.h"
#include "records/addresses.h"

namespace tarvo::api {

Result<addressListResponse> listAddresses(Client& client);
// The answers of the writes are the shop's whole response object.
Result<nlohmann::json> addAddress(Client& client, const AddressInput& input);  // sends id 0 whatever it holds
Result<nlohmann::json> updateAddress(Client& client, const AddressInput& input);
Result<nlohmann::json> deleteAddress(Client& client, int64_t id);
Result<nlohmann::json> setDefaultAddress(Client& client, int64_t id);

}  // namespace tarvo::api
