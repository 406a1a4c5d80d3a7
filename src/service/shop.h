// The shop as the full-screen UI sees it: one typed operation per thing a
// screen shows or changes, so that no screen builds an endpoint or a body.
// The records are the api's own (src/records: no client comes with them),
// read from the same answers the commands read. An implementation may be
// called from several threads at once.
// Every failure comes back as the operation's error, a write that --dry-run
// simulated included (kind SimulatedWrite): the UI decides what it says.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "records/addresses.h"
#include "records/cart.h"
#include "records/catalog.h"
#include "records/checkout.h"
#include "records/compare.h"
#include "records/orders.h"
#include "records/wishlist.h"

namespace tarvo::service {

// The landing screen's material, built from three answers; never sent or
// received as it is.
struct HomePageData {
  std::vector<api::BrowseCard> popular;
  std::vector<api::BrowseCard> newest;
  std::vector<api::CategoryEntry> categories;
};

// Every operation of the facade, written once: its record, its name, its
// parameters and the names they pass on. The interface, the service over
// HTTP and the UI tests' fake are all declared from this list.
// - browseProducts: `category` empty is every category.
// - getHomePageData: popular and newest products (five each) and the
//   top-level categories; the first failure ends it with nothing.
// - estimateShipping, checkout: by city name, trimmed; a blank name asks
//   for the account's default address.
// - listOrders: every order when `status` is empty.
// - confirmPayment: objections to the confirmation come back in the
//   answer's `errors`, not as an error: the request itself succeeded.
// - moveWishlistToCart: one piece into the cart, and off the wishlist.
#define TARVO_SHOP_OPERATIONS(X)                                                                                 \
  X(api::searchResponse, searchProducts, (std::string_view query, int64_t page), (query, page))                  \
  X(api::browseResponse, browseProducts,                                                                         \
    (int64_t page, int64_t per_page, std::string_view sort, std::string_view category),                          \
    (page, per_page, sort, category))                                                                            \
  X(api::productResponse, getProduct, (std::string_view id), (id))                                               \
  X(service::HomePageData, getHomePageData, (), ())                                                              \
  X(api::compareResponse, compareProducts, (const std::vector<std::string>& ids), (ids))                         \
  X(api::cartResponse, getCart, (), ())                                                                          \
  X(api::messageResponse, addToCart, (std::string_view product_id, int64_t qty), (product_id, qty))              \
  X(api::messageResponse, updateCart, (std::string_view product_id, int64_t qty), (product_id, qty))             \
  X(api::messageResponse, removeFromCart, (std::string_view product_id), (product_id))                           \
  X(api::shippingEstimateResponse, estimateShipping, (std::string_view city_name), (city_name))                  \
  X(api::checkoutResponse, checkout, (std::string_view city_name, std::string_view courier_id),                  \
    (city_name, courier_id))                                                                                     \
  X(api::ordersResponse, listOrders, (std::string_view status), (status))                                        \
  X(api::orderResponse, getOrder, (std::string_view invoice), (invoice))                                         \
  X(api::paymentConfirmResponse, confirmPayment, (const api::PaymentConfirmation& confirmation), (confirmation)) \
  X(api::wishlistResponse, getWishlist, (int64_t page, int64_t limit), (page, limit))                            \
  X(api::messageResponse, moveWishlistToCart, (std::string_view kode), (kode))                                   \
  X(api::messageResponse, removeFromWishlist, (std::string_view kode), (kode))                                   \
  X(api::addressListResponse, listAddresses, (), ())                                                             \
  X(api::messageResponse, setDefaultAddress, (int64_t id), (id))                                                 \
  X(api::messageResponse, deleteAddress, (int64_t id), (id))

class Shop {
 public:
  virtual ~Shop() = default;

#define TARVO_SHOP_DECLARE(Record, name, params, args) virtual Result<Record> name params const = 0;
  TARVO_SHOP_OPERATIONS(TARVO_SHOP_DECLARE)
#undef TARVO_SHOP_DECLARE
};

}  // namespace tarvo::service
