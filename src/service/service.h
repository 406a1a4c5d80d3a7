// The UI's shop over HTTP: each operation sends its request through the
// one client the service owns (two threads may call at once: the client
// guards its tokens) with the api's request functions, so the UI sends
// exactly what the commands send. The client comes from the run's factory,
// with the run's observers and its --dry-run.
#pragma once

#include <memory>

#include "api/client.h"
#include "service/shop.h"

namespace tarvo::service {

class Service final : public Shop {
 public:
  // The service over `client`, which it owns for the life of the UI.
  explicit Service(std::unique_ptr<api::Client> client);

  Result<api::searchResponse> SearchProducts(std::string_view query, int64_t page) const override;
  Result<api::browseResponse> BrowseProducts(int64_t page, int64_t per_page, std::string_view sort,
                                             std::string_view category) const override;
  Result<api::productResponse> GetProduct(std::string_view id) const override;
  // Top-level categories, or the children of `parent`.
  Result<api::categoriesResponse> ListCategories(std::string_view parent) const;
  // Three requests one after another.
  Result<HomePageData> GetHomePageData() const override;
  Result<api::compareResponse> CompareProducts(const std::vector<std::string>& ids) const override;

  Result<api::cartResponse> GetCart() const override;
  Result<api::messageResponse> AddToCart(std::string_view product_id, int64_t qty) const override;
  Result<api::messageResponse> UpdateCart(std::string_view product_id, int64_t qty) const override;
  Result<api::messageResponse> RemoveFromCart(std::string_view product_id) const override;
  Result<api::shippingEstimateResponse> EstimateShipping(std::string_view city_name) const override;
  Result<api::checkoutResponse> Checkout(std::string_view city_name, std::string_view courier_id) const override;

  Result<api::ordersResponse> ListOrders(std::string_view status) const override;
  Result<api::orderResponse> GetOrder(std::string_view invoice) const override;
  Result<api::paymentConfirmResponse> ConfirmPayment(const api::PaymentConfirmation& confirmation) const override;

  Result<api::wishlistResponse> GetWishlist(int64_t page, int64_t limit) const override;
  Result<api::messageResponse> MoveWishlistToCart(std::string_view kode) const override;
  Result<api::messageResponse> RemoveFromWishlist(std::string_view kode) const override;

  Result<api::addressListResponse> ListAddresses() const override;
  Result<api::messageResponse> SetDefaultAddress(int64_t id) const override;
  Result<api::messageResponse> DeleteAddress(int64_t id) const override;

 private:
  std::unique_ptr<api::Client> client_;
};

}  // namespace tarvo::service
