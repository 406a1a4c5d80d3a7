// A shop facade that answers from memory, for the UI's model tests. Each
// operation records one line ("BrowseProducts page=2 per_page=10
// sort=price_asc kat=") and returns the answer the test set for it (an
// empty record unless set). Safe to call from the runtime's pool threads;
// `before_answer` lets a test hold a call back to make answers come in the
// order it wants.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "service/shop.h"

namespace tarvo::testing {

class FakeFacade final : public service::Shop {
 public:
  // The answers; set them before a load can ask.
  Result<api::searchResponse> search = api::searchResponse{};
  // By the page asked for: the default echoes it with no products.
  std::function<Result<api::browseResponse>(int64_t page)> browse = [](int64_t page) {
    return Result<api::browseResponse>(api::browseResponse{.page = page});
  };
  Result<api::productResponse> product = api::productResponse{};
  Result<service::HomePageData> home = service::HomePageData{};
  Result<api::compareResponse> comparison = api::compareResponse{};
  Result<api::cartResponse> cart = api::cartResponse{};
  Result<api::messageResponse> cartChange = api::messageResponse{};
  Result<api::shippingEstimateResponse> estimate = api::shippingEstimateResponse{};
  Result<api::checkoutResponse> checkout = api::checkoutResponse{};
  Result<api::ordersResponse> orders = api::ordersResponse{};
  Result<api::orderResponse> order = api::orderResponse{};
  Result<api::paymentConfirmResponse> payment = api::paymentConfirmResponse{};
  Result<api::wishlistResponse> wishlist = api::wishlistResponse{};
  Result<api::messageResponse> wishlistChange = api::messageResponse{};
  Result<api::addressListResponse> addresses = api::addressListResponse{};
  Result<api::messageResponse> addressChange = api::messageResponse{};
  // Called with each call's line before it is answered, on the caller's thread.
  std::function<void(const std::string& line)> before_answer;

  // The calls so far, in the order they were made.
  std::vector<std::string> calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }

  Result<api::searchResponse> SearchProducts(std::string_view query, int64_t page) const override {
    return answer("SearchProducts q=" + std::string(query) + " page=" + std::to_string(page), search);
  }
  Result<api::browseResponse> BrowseProducts(int64_t page, int64_t per_page, std::string_view sort,
                                             std::string_view category) const override {
    record("BrowseProducts page=" + std::to_string(page) + " per_page=" + std::to_string(per_page) +
           " sort=" + std::string(sort) + " kat=" + std::string(category));
    return browse(page);
  }
  Result<api::productResponse> GetProduct(std::string_view id) const override {
    return answer("GetProduct " + std::string(id), product);
  }
  Result<service::HomePageData> GetHomePageData() const override { return answer("GetHomePageData", home); }
  Result<api::compareResponse> CompareProducts(const std::vector<std::string>& ids) const override {
    std::string joined;
    for (const std::string& id : ids) joined += (joined.empty() ? "" : ",") + id;
    return answer("CompareProducts ids=" + joined, comparison);
  }
  Result<api::cartResponse> GetCart() const override { return answer("GetCart", cart); }
  Result<api::messageResponse> AddToCart(std::string_view product_id, int64_t qty) const override {
    return answer("AddToCart " + std::string(product_id) + " qty=" + std::to_string(qty), cartChange);
  }
  Result<api::messageResponse> UpdateCart(std::string_view product_id, int64_t qty) const override {
    return answer("UpdateCart " + std::string(product_id) + " qty=" + std::to_string(qty), cartChange);
  }
  Result<api::messageResponse> RemoveFromCart(std::string_view product_id) const override {
    return answer("RemoveFromCart " + std::string(product_id), cartChange);
  }
  Result<api::shippingEstimateResponse> EstimateShipping(std::string_view city_name) const override {
    return answer("EstimateShipping city=" + std::string(city_name), estimate);
  }
  Result<api::checkoutResponse> Checkout(std::string_view city_name, std::string_view courier_id) const override {
    return answer("Checkout city=" + std::string(city_name) + " courier=" + std::string(courier_id), checkout);
  }
  Result<api::ordersResponse> ListOrders(std::string_view status) const override {
    return answer("ListOrders status=" + std::string(status), orders);
  }
  Result<api::orderResponse> GetOrder(std::string_view invoice) const override {
    return answer("GetOrder " + std::string(invoice), order);
  }
  Result<api::paymentConfirmResponse> ConfirmPayment(const api::PaymentConfirmation& c) const override {
    return answer("ConfirmPayment " + c.noinv + " amount=" + std::to_string(c.amount) + " sender=" + c.sender_name +
                      "/" + c.sender_bank + "/" + c.sender_account + " target=" + c.target_name + "/" + c.target_bank +
                      "/" + c.target_account + " notes=" + c.notes,
                  payment);
  }
  Result<api::wishlistResponse> GetWishlist(int64_t page, int64_t limit) const override {
    return answer("GetWishlist page=" + std::to_string(page) + " limit=" + std::to_string(limit), wishlist);
  }
  Result<api::messageResponse> MoveWishlistToCart(std::string_view kode) const override {
    return answer("MoveWishlistToCart " + std::string(kode), wishlistChange);
  }
  Result<api::messageResponse> RemoveFromWishlist(std::string_view kode) const override {
    return answer("RemoveFromWishlist " + std::string(kode), wishlistChange);
  }
  Result<api::addressListResponse> ListAddresses() const override { return answer("ListAddresses", addresses); }
  Result<api::messageResponse> SetDefaultAddress(int64_t id) const override {
    return answer("SetDefaultAddress " + std::to_string(id), addressChange);
  }
  Result<api::messageResponse> DeleteAddress(int64_t id) const override {
    return answer("DeleteAddress " + std::to_string(id), addressChange);
  }

 private:
  void record(const std::string& line) const {
    {
      std::lock_guard lock(mu_);
      calls_.push_back(line);
    }
    if (before_answer) before_answer(line);
  }
  template <class R>
  Result<R> answer(const std::string& line, const Result<R>& scripted) const {
    record(line);
    return scripted;
  }

  mutable std::mutex mu_;
  mutable std::vector<std::string> calls_;
};

}  // namespace tarvo::testing
