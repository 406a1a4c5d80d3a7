// The facade over the api's request functions, one call each.
#include "service/service.h"

#include <utility>

#include "api/addresses.h"
#include "api/cart.h"
#include "api/catalog.h"
#include "api/checkout.h"
#include "api/compare.h"
#include "api/orders.h"
#include "api/wishlist.h"
#include "json/record.h"

namespace tarvo::service {

namespace {

// The account writes answer with the shop's whole object; the UI reads its
// message, decoded like any record (a message of another type is an error).
Result<api::messageResponse> messageOf(Result<nlohmann::json> answer) {
  // The error is passed on untouched, so its kind survives. A write simulated under --dry-run
  // therefore still reaches the UI as SimulatedWrite.
  if (!answer) return answer.error();
  api::messageResponse message;
  // The Status is true when decoding failed. The error is given the kind BadResponse because by
  // then the shop had answered, only not in the expected shape.
  if (Status bad = json::decode(*answer, message)) return bad->as(ErrorKind::BadResponse);
  return message;
}

}  // namespace

// Takes over the client. Each operation dereferences client_ without testing it, so the pointer
// passed in must not be null.
Service::Service(std::unique_ptr<api::Client> client) : client_(std::move(client)) {}

// The operations are const, even those that change the cart or an order, because const protects
// the pointer held here and not the client it points to.
Result<api::searchResponse> Service::searchProducts(std::string_view query, int64_t page) const {
  return api::search(*client_, query, page);
}

Result<api::browseResponse> Service::browseProducts(int64_t page, int64_t per_page, std::string_view sort,
                                                    std::string_view category) const {
  // The views are copied into strings explicitly, as a string_view does not convert to std::string
  // by itself. Designated initialisers must follow the order in which the members are declared.
  return api::browse(*client_,
                     {.page = page, .per_page = per_page, .sort = std::string(sort), .kat = std::string(category)});
}

Result<api::productResponse> Service::getProduct(std::string_view id) const { return api::product(*client_, id); }

// Not part of TARVO_SHOP_OPERATIONS, so it can be called on a Service but not through a Shop
// reference. getHomePageData uses it with an empty parent to get the top level.
Result<api::categoriesResponse> Service::listCategories(std::string_view parent) const {
  return api::categories(*client_, parent);
}

// Sends three requests one after the other, so the wait is the sum of all three. Each result is
// tested before the next request goes out: if the popular list fails, the other two are never
// asked for.
Result<HomePageData> Service::getHomePageData() const {
  constexpr int64_t kPerList = 5;
  auto popular = browseProducts(1, kPerList, "popular", "");
  if (!popular) return popular.error();
  auto newest = browseProducts(1, kPerList, "newest", "");
  if (!newest) return newest.error();
  auto categories = listCategories("");
  if (!categories) return categories.error();
  // Calling value_or on a moved optional moves the vector out instead of copying the cards. A list
  // that is null becomes an empty one, so a missing list leaves its part of the screen empty and
  // is not reported as a failure.
  return HomePageData{.popular = std::move(popular->results).value_or(std::vector<api::BrowseCard>{}),
                      .newest = std::move(newest->results).value_or(std::vector<api::BrowseCard>{}),
                      .categories = std::move(categories->items).value_or(std::vector<api::CategoryEntry>{})};
}

Result<api::compareResponse> Service::compareProducts(const std::vector<std::string>& ids) const {
  return api::compare(*client_, ids);
}

Result<api::cartResponse> Service::getCart() const { return api::viewCart(*client_); }

Result<api::messageResponse> Service::addToCart(std::string_view product_id, int64_t qty) const {
  // The api:: prefix is needed: inside the class, the bare name would find this member function
  // and not the request function of the same name.
  return api::addToCart(*client_, product_id, qty);
}

Result<api::messageResponse> Service::updateCart(std::string_view product_id, int64_t qty) const {
  return api::updateCart(*client_, product_id, qty);
}

Result<api::messageResponse> Service::removeFromCart(std::string_view product_id) const {
  return api::removeFromCart(*client_, product_id);
}

Result<api::shippingEstimateResponse> Service::estimateShipping(std::string_view city_name) const {
  return api::estimateShippingToCity(*client_, city_name);
}

Result<api::checkoutResponse> Service::checkout(std::string_view city_name, std::string_view courier_id) const {
  return api::checkoutToCity(*client_, city_name, courier_id);
}

Result<api::ordersResponse> Service::listOrders(std::string_view status) const {
  return api::listOrders(*client_, status);
}

Result<api::orderResponse> Service::getOrder(std::string_view invoice) const {
  return api::viewOrder(*client_, invoice);
}

Result<api::paymentConfirmResponse> Service::confirmPayment(const api::PaymentConfirmation& confirmation) const {
  return api::confirmPayment(*client_, confirmation);
}

Result<api::wishlistResponse> Service::getWishlist(int64_t page, int64_t limit) const {
  return api::wishlist(*client_, page, limit);
}

Result<api::messageResponse> Service::moveWishlistToCart(std::string_view kode) const {
  // The wishlist and address writes return the shop's whole object as generic JSON, so they go
  // through messageOf. The cart writes above already return a messageResponse and need no such
  // step.
  return messageOf(api::moveWishlistToCart(*client_, kode));
}

Result<api::messageResponse> Service::removeFromWishlist(std::string_view kode) const {
  return messageOf(api::removeFromWishlist(*client_, kode));
}

Result<api::addressListResponse> Service::listAddresses() const { return api::listAddresses(*client_); }

Result<api::messageResponse> Service::setDefaultAddress(int64_t id) const {
  return messageOf(api::setDefaultAddress(*client_, id));
}

Result<api::messageResponse> Service::deleteAddress(int64_t id) const {
  return messageOf(api::deleteAddress(*client_, id));
}

}  // namespace tarvo::service
