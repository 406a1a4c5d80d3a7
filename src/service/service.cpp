#include "service/service.h"

#include <utility>

#include "api/dry_run.h"

namespace tarvo::service {

namespace {

// A write that dry-run mode simulated becomes `simulated`, with no error.
template <class Record>
Result<Record> orSimulated(Result<Record> result, Record simulated) {
  if (!result && api::AsDryRunError(result.error()) != nullptr) return simulated;
  return result;
}

Result<MessageResult> orSimulatedMessage(Result<MessageResult> result, std::string_view message) {
  return orSimulated(std::move(result), MessageResult{.ok = true, .message = std::string(message)});
}

}  // namespace

Service::Service(std::unique_ptr<api::Client> client) : client_(std::move(client)) {}

Result<SearchResult> Service::SearchProducts(std::string_view query, int64_t page) const {
  return api::call<SearchResult>(*client_, api::searchRequest(query, page));
}

Result<BrowseResult> Service::BrowseProducts(int64_t page, int64_t per_page, std::string_view sort,
                                             std::string_view category) const {
  api::BrowseQuery query{.page = page, .per_page = per_page, .sort = std::string(sort), .kat = std::string(category)};
  return api::call<BrowseResult>(*client_, api::browseRequest(query));
}

Result<ProductDetailResult> Service::GetProduct(std::string_view id) const {
  return api::call<ProductDetailResult>(*client_, api::productRequest(id));
}

Result<CategoriesResult> Service::ListCategories(std::string_view parent) const {
  return api::call<CategoriesResult>(*client_, api::categoriesRequest(parent));
}

Result<HomePageData> Service::GetHomePageData() const {
  constexpr int64_t kPerList = 5;
  auto popular = BrowseProducts(1, kPerList, "popular", "");
  if (!popular) return popular.error();
  auto newest = BrowseProducts(1, kPerList, "newest", "");
  if (!newest) return newest.error();
  auto categories = ListCategories("");
  if (!categories) return categories.error();
  return HomePageData{.popular = std::move(popular->results),
                      .newest = std::move(newest->results),
                      .categories = std::move(categories->items).value_or(std::vector<Category>{})};
}

Result<CompareResult> Service::CompareProducts(const std::vector<std::string>& ids) const {
  return api::call<CompareResult>(*client_, api::compareRequest(ids));
}

Result<CartResult> Service::GetCart() const { return api::viewCart(*client_); }

Result<MessageResult> Service::AddToCart(std::string_view product_id, int64_t qty) const {
  return orSimulatedMessage(api::addToCart(*client_, product_id, qty), kCartUpdateSimulated);
}

Result<MessageResult> Service::UpdateCart(std::string_view product_id, int64_t qty) const {
  return orSimulatedMessage(api::updateCart(*client_, product_id, qty), kCartUpdateSimulated);
}

Result<MessageResult> Service::RemoveFromCart(std::string_view product_id) const {
  return orSimulatedMessage(api::removeFromCart(*client_, product_id), kCartRemovalSimulated);
}

Result<ShippingEstimateResult> Service::EstimateShipping(std::string_view city_name) const {
  return api::estimateShippingToCity(*client_, city_name);
}

Result<CheckoutResult> Service::Checkout(std::string_view city_name, std::string_view courier_id) const {
  return orSimulated(api::checkoutToCity(*client_, city_name, courier_id),
                     CheckoutResult{.ok = true, .message = std::string(kCheckoutSimulated)});
}

Result<OrdersResult> Service::ListOrders(std::string_view status) const { return api::listOrders(*client_, status); }

Result<OrderDetailResult> Service::GetOrder(std::string_view invoice) const {
  return api::viewOrder(*client_, invoice);
}

}  // namespace tarvo::service
