/*
 * Sends the cart requests and the two forms of the shipping estimate to the shop API. Cart changes
 * are plain posts answered with a message, while the estimates use kPostReading, which marks a
 * post that changes nothing.
 */
#include "api/cart.h"

#include "common/strings.h"

namespace tarvo::api {

Result<cartResponse> viewCart(Client& client) { return call<cartResponse>(client, kGet, "cart/index.php"); }

Result<messageResponse> addToCart(Client& client, std::string_view product_id, int64_t qty) {
  return call<messageResponse>(client, kPost, "cart/add.php", nlohmann::json{{"product_id", product_id}, {"qty", qty}});
}

Result<messageResponse> updateCart(Client& client, std::string_view product_id, int64_t qty) {
  return call<messageResponse>(client, kPost, "cart/update.php",
                               nlohmann::json{{"product_id", product_id}, {"qty", qty}});
}

Result<messageResponse> removeFromCart(Client& client, std::string_view product_id) {
  return call<messageResponse>(client, kPost, "cart/remove.php", nlohmann::json{{"product_id", product_id}});
}

// The identifier is sent even when it is 0, unlike a blank city name, which is left out of the
// body.
Result<shippingEstimateResponse> estimateShipping(Client& client, int64_t kota_id) {
  return call<shippingEstimateResponse>(client, kPostReading, "shipping/estimate.php",
                                        nlohmann::json{{"kota_id", kota_id}});
}

Result<shippingEstimateResponse> estimateShippingToCity(Client& client, std::string_view city_name) {
  // Starts as an explicit empty object because a default json value is null, and a blank name
  // would then send null instead of {}.
  nlohmann::json body = nlohmann::json::object();
  if (std::string city = strings::trimSpace(city_name); !city.empty()) body["city_name"] = city;
  return call<shippingEstimateResponse>(client, kPostReading, "shipping/estimate.php", body);
}

}  // namespace tarvo::api
