// The checkout area of the shop API: turning the cart into an order or into
// a request for quotation.
#pragma once

#include <cstdint>
#include <string_view>

#include "api/client.h"
#include "common/error.h"
#include "records/checkout.h"

namespace tarvo::api {

Result<checkoutResponse> checkout(Client& client, const checkoutRequest& request);
// The full-screen UI's form: city name and courier, both trimmed and both
// always sent, even empty; never a city identifier.
Result<checkoutResponse> checkoutToCity(Client& client, std::string_view city_name, std::string_view courier_id);
Result<rfqResponse> submitRfq(Client& client);

}  // namespace tarvo::api
