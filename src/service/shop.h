// The shop as the full-screen UI sees it: one typed operation per thing a
// screen shows or changes, so that no screen builds an endpoint or a body.
// The records are the api's own, read from the same answers the commands
// read. An implementation may be called from several threads at once.
// Every failure comes back as the operation's error, a write that --dry-run
// simulated included (kind SimulatedWrite): the UI decides what it says.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "api/addresses.h"
#include "api/cart.h"
#include "api/catalog.h"
#include "api/checkout.h"
#include "api/compare.h"
#include "api/orders.h"
#include "api/wishlist.h"
#include "common/error.h"

namespace tarvo::service {

// The landing screen's material, built from three answers; never sent or
// received as it is.
struct HomePageData {
  std::vector<api::BrowseCard> popular;
  std::vector<api::BrowseCard> newest;
  std::vector<api::CategoryEntry> categories;
};

class Shop {
 public:
  virtual ~Shop() = default;

  virtual Result<api::searchResponse> SearchProducts(std::string_view query, int64_t page) const = 0;
  // `category` empty: every category.
  virtual Result<api::browseResponse> BrowseProducts(int64_t page, int64_t per_page, std::string_view sort,
                                                     std::string_view category) const = 0;
  virtual Result<api::productResponse> GetProduct(std::string_view id) const = 0;
  // Popular and newest products (five each) and the top-level categories;
  // the first failure ends it with nothing.
  virtual Result<HomePageData> GetHomePageData() const = 0;
  virtual Result<api::compareResponse> CompareProducts(const std::vector<std::string>& ids) const = 0;

  virtual Result<api::cartResponse> GetCart() const = 0;
  virtual Result<api::messageResponse> AddToCart(std::string_view product_id, int64_t qty) const = 0;
  virtual Result<api::messageResponse> UpdateCart(std::string_view product_id, int64_t qty) const = 0;
  virtual Result<api::messageResponse> RemoveFromCart(std::string_view product_id) const = 0;
  // By city name, trimmed; a blank name asks for the account's default address.
  virtual Result<api::shippingEstimateResponse> EstimateShipping(std::string_view city_name) const = 0;
  virtual Result<api::checkoutResponse> Checkout(std::string_view city_name, std::string_view courier_id) const = 0;

  // Every order when `status` is empty.
  virtual Result<api::ordersResponse> ListOrders(std::string_view status) const = 0;
  virtual Result<api::orderResponse> GetOrder(std::string_view invoice) const = 0;
  // Objections to the confirmation come back in the answer's `errors`,
  // not as an error: the request itself succeeded.
  virtual Result<api::paymentConfirmResponse> ConfirmPayment(const api::PaymentConfirmation& confirmation) const = 0;

  virtual Result<api::wishlistResponse> GetWishlist(int64_t page, int64_t limit) const = 0;
  // One piece into the cart, and off the wishlist.
  virtual Result<api::messageResponse> MoveWishlistToCart(std::string_view kode) const = 0;
  virtual Result<api::messageResponse> RemoveFromWishlist(std::string_view kode) const = 0;

  virtual Result<api::addressListResponse> ListAddresses() const = 0;
  virtual Result<api::messageResponse> SetDefaultAddress(int64_t id) const = 0;
  virtual Result<api::messageResponse> DeleteAddress(int64_t id) const = 0;
};

}  // namespace tarvo::service
