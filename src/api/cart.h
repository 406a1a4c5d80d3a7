// The cart area of the shop API: the cart kept for the signed-in account,
// its changes and the shipping estimate for it.
#pragma once

#include <cstdint>
#include <string_view>

#include "api/client.h"
#include "common/error.h"
#include "records/cart.h"

namespace tarvo::api {

Result<cartResponse> viewCart(Client& client);
// Product codes and quantities go out as given: the shop judges them.
Result<messageResponse> addToCart(Client& client, std::string_view product_id, int64_t qty);
Result<messageResponse> updateCart(Client& client, std::string_view product_id, int64_t qty);
Result<messageResponse> removeFromCart(Client& client, std::string_view product_id);

// Shipping options to a city by its identifier; 0 asks the shop to use the
// default address of the signed-in account. Never simulated: it changes nothing.
Result<shippingEstimateResponse> estimateShipping(Client& client, int64_t kota_id);
// The same by city name, trimmed; a blank name sends an empty object, which
// also means the account's default address.
Result<shippingEstimateResponse> estimateShippingToCity(Client& client, std::string_view city_name);

}  // namespace tarvo::api
