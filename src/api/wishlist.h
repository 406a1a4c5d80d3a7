// The customer's wishlist: one page of it, and the writes that add a
// product, remove one, or move one into the cart.
#pragma once

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "api/client.h"
#include "common/error.h"
#include "records/wishlist.h"

namespace tarvo::api {

Result<wishlistResponse> wishlist(Client& client, int64_t page, int64_t limit);
// The answers of the writes are the shop's whole response object; the code
// goes out exactly as given.
Result<nlohmann::json> addToWishlist(Client& client, std::string_view kode);
Result<nlohmann::json> removeFromWishlist(Client& client, std::string_view kode);
Result<nlohmann::json> moveWishlistToCart(Client& client, std::string_view kode);

}  // namespace tarvo::api
