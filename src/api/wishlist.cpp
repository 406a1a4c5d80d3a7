/*
 * Reads wishlist pages with a GET and sends the three writes through postKode, which differ only
 * in their endpoint; answers of the writes come back as plain JSON.
 */
#include "api/wishlist.h"

namespace tarvo::api {

namespace {

Result<nlohmann::json> postKode(Client& client, std::string_view endpoint, std::string_view kode) {
  return call<nlohmann::json>(client, kPost, endpoint, nlohmann::json{{"kode", kode}});
}

}  // namespace

Result<wishlistResponse> wishlist(Client& client, int64_t page, int64_t limit) {
  // The numbers need no escaping, as decimal text holds only digits and perhaps a minus.
  return call<wishlistResponse>(
      client, kGet, "account/wishlist/list.php?page=" + std::to_string(page) + "&limit=" + std::to_string(limit));
}

Result<nlohmann::json> addToWishlist(Client& client, std::string_view kode) {
  return postKode(client, "account/wishlist/add.php", kode);
}

Result<nlohmann::json> removeFromWishlist(Client& client, std::string_view kode) {
  return postKode(client, "account/wishlist/remove.php", kode);
}

Result<nlohmann::json> moveWishlistToCart(Client& client, std::string_view kode) {
  return postKode(client, "account/wishlist/buy.php", kode);
}

}  // namespace tarvo::api
