// Typed shop operations for the full-screen UI, so that the UI never builds
// an endpoint or a body itself. Each operation sends one request through
// the one client the service owns (two threads may call at once: the
// client guards its tokens) and returns its record or the client's error.
// The client comes from the run's factory, with the run's observers.
// Simulated cart changes and checkout come back as ordinary results with
// fixed messages.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "api/cart.h"
#include "api/catalog.h"
#include "api/checkout.h"
#include "api/client.h"
#include "api/compare.h"
#include "api/orders.h"
#include "common/error.h"
#include "json/record.h"

namespace tarvo::service {

using json::field;
using json::Omit;

// One product in a search or browse list: the keys of both answers.
struct ProductCard {
  std::string id, name, brand, type;
  double price = 0;
  std::string status, status_text;
  std::vector<std::string> specs_summary;
  double base_price = 0;
  bool is_new = false;
  static constexpr auto fields() {
    return std::tuple{field("id", &ProductCard::id),
                      field("name", &ProductCard::name),
                      field("brand", &ProductCard::brand),
                      field("type", &ProductCard::type),
                      field("price", &ProductCard::price),
                      field("status", &ProductCard::status),
                      field("status_text", &ProductCard::status_text, Omit::WhenEmpty),
                      field("specs_summary", &ProductCard::specs_summary, Omit::WhenEmpty),
                      field("base_price", &ProductCard::base_price, Omit::WhenEmpty),
                      field("is_new", &ProductCard::is_new, Omit::WhenEmpty)};
  }
};

struct SearchResult {
  bool ok = false;
  std::string query;
  int64_t page = 0;
  std::vector<ProductCard> results;
  static constexpr auto fields() {
    return std::tuple{field("ok", &SearchResult::ok), field("query", &SearchResult::query),
                      field("page", &SearchResult::page), field("results", &SearchResult::results)};
  }
};

struct BrowseResult {
  bool ok = false;
  int64_t page = 0, per_page = 0, total = 0;
  bool has_more = false;
  std::string sort, kat;
  std::vector<ProductCard> results;
  static constexpr auto fields() {
    return std::tuple{field("ok", &BrowseResult::ok),
                      field("page", &BrowseResult::page),
                      field("per_page", &BrowseResult::per_page),
                      field("total", &BrowseResult::total),
                      field("has_more", &BrowseResult::has_more),
                      field("sort", &BrowseResult::sort),
                      field("kat", &BrowseResult::kat),
                      field("results", &BrowseResult::results)};
  }
};

// The catalogue answers the facade reads exactly as the commands do.
using ProductDetail = api::ProductDetail;
using ProductDetailResult = api::productResponse;
using Category = api::CategoryEntry;
using CategoryInfo = api::CategoryParent;
using CategoriesResult = api::categoriesResponse;

// Built by the facade from three answers; never sent or received.
struct HomePageData {
  std::vector<ProductCard> popular;
  std::vector<ProductCard> newest;
  std::vector<Category> categories;
};

using ComparedProduct = api::ComparedProduct;

// The comparison without the agent context the command reads.
struct CompareResult {
  bool ok = false;
  std::string title;
  int64_t product_count = 0;
  std::vector<std::string> spec_keys;  // display order
  std::string ai_explanation_prompt, ai_explanation_prompt_en;
  std::map<std::string, nlohmann::json> ai_summary_facts;
  std::vector<ComparedProduct> products;
  static constexpr auto fields() {
    return std::tuple{field("ok", &CompareResult::ok),
                      field("title", &CompareResult::title),
                      field("product_count", &CompareResult::product_count),
                      field("spec_keys", &CompareResult::spec_keys),
                      field("ai_explanation_prompt", &CompareResult::ai_explanation_prompt),
                      field("ai_explanation_prompt_en", &CompareResult::ai_explanation_prompt_en),
                      field("ai_summary_facts", &CompareResult::ai_summary_facts),
                      field("products", &CompareResult::products)};
  }
};

// The cart, checkout and order answers the facade reads exactly as the
// commands do.
using CartItem = api::CartLine;
using CartResult = api::cartResponse;
using MessageResult = api::messageResponse;
using ShippingOption = api::ShippingOption;
using ShippingEstimateResult = api::shippingEstimateResponse;
using CheckoutSummary = api::CheckoutSummary;
using CheckoutResult = api::checkoutResponse;
using OrderCard = api::OrderCard;
using OrdersResult = api::ordersResponse;
using OrderItem = api::OrderItem;
using ShippingAddress = api::ShippingAddress;
using OrderDetail = api::OrderDetail;
using OrderDetailResult = api::orderResponse;

// Messages of the writes that dry-run mode simulates.
inline constexpr std::string_view kCartUpdateSimulated = "Cart update simulated. No changes were made.";
inline constexpr std::string_view kCartRemovalSimulated = "Cart removal simulated. No changes were made.";
inline constexpr std::string_view kCheckoutSimulated = "Checkout simulated. No order was created.";

class Service {
 public:
  // The service over `client`, which it owns for the life of the UI.
  explicit Service(std::unique_ptr<api::Client> client);

  Result<SearchResult> SearchProducts(std::string_view query, int64_t page) const;
  Result<BrowseResult> BrowseProducts(int64_t page, int64_t per_page, std::string_view sort,
                                      std::string_view category) const;
  Result<ProductDetailResult> GetProduct(std::string_view id) const;
  Result<CategoriesResult> ListCategories(std::string_view parent) const;
  // Popular and newest products (five each) and the top-level categories,
  // one request after another; the first failure ends it with nothing.
  Result<HomePageData> GetHomePageData() const;
  Result<CompareResult> CompareProducts(const std::vector<std::string>& ids) const;

  Result<CartResult> GetCart() const;
  Result<MessageResult> AddToCart(std::string_view product_id, int64_t qty) const;
  Result<MessageResult> UpdateCart(std::string_view product_id, int64_t qty) const;
  Result<MessageResult> RemoveFromCart(std::string_view product_id) const;
  // By city name, trimmed; a blank name asks for the account's default address.
  Result<ShippingEstimateResult> EstimateShipping(std::string_view city_name) const;
  Result<CheckoutResult> Checkout(std::string_view city_name, std::string_view courier_id) const;

  // Every order when `status` is empty.
  Result<OrdersResult> ListOrders(std::string_view status) const;
  Result<OrderDetailResult> GetOrder(std::string_view invoice) const;

 private:
  std::unique_ptr<api::Client> client_;
};

}  // namespace tarvo::service
