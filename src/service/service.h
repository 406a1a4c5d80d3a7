// Typed shop operations for the full-screen UI, so that the UI never builds
// an endpoint or a body itself. Each operation sends one request through
// the one client the service owns (two threads may call at once: the
// client guards its tokens) and returns its record or the client's error.
// Simulated cart changes and checkout come back as ordinary results with
// fixed messages.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/catalog.h"
#include "api/client.h"
#include "common/error.h"
#include "config/config.h"
#include "json/record.h"

namespace tarvo::service {

using json::field;
using json::Omit;

// One product in a search or browse list: the keys of both answers.
struct ProductCard {
  std::string ID, Name, Brand, Type;
  double Price = 0;
  std::string Status, StatusText;
  std::vector<std::string> SpecsSummary;
  double BasePrice = 0;
  bool IsNew = false;
  static constexpr auto fields() {
    return std::tuple{field("id", &ProductCard::ID),
                      field("name", &ProductCard::Name),
                      field("brand", &ProductCard::Brand),
                      field("type", &ProductCard::Type),
                      field("price", &ProductCard::Price),
                      field("status", &ProductCard::Status),
                      field("status_text", &ProductCard::StatusText, Omit::WhenEmpty),
                      field("specs_summary", &ProductCard::SpecsSummary, Omit::WhenEmpty),
                      field("base_price", &ProductCard::BasePrice, Omit::WhenEmpty),
                      field("is_new", &ProductCard::IsNew, Omit::WhenEmpty)};
  }
};

struct SearchResult {
  bool OK = false;
  std::string Query;
  int64_t Page = 0;
  std::vector<ProductCard> Results;
  static constexpr auto fields() {
    return std::tuple{field("ok", &SearchResult::OK), field("query", &SearchResult::Query),
                      field("page", &SearchResult::Page), field("results", &SearchResult::Results)};
  }
};

struct BrowseResult {
  bool OK = false;
  int64_t Page = 0, PerPage = 0, Total = 0;
  bool HasMore = false;
  std::string Sort, Kat;
  std::vector<ProductCard> Results;
  static constexpr auto fields() {
    return std::tuple{field("ok", &BrowseResult::OK),           field("page", &BrowseResult::Page),
                      field("per_page", &BrowseResult::PerPage),  field("total", &BrowseResult::Total),
                      field("has_more", &BrowseResult::HasMore),  field("sort", &BrowseResult::Sort),
                      field("kat", &BrowseResult::Kat),           field("results", &BrowseResult::Results)};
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
  std::vector<ProductCard> Popular;
  std::vector<ProductCard> Newest;
  std::vector<Category> Categories;
};

struct ComparedProduct {
  std::string ID, Name, Brand, Type;
  double Price = 0;
  std::string Status, StatusText;
  std::vector<std::string> SpecsSummary;
  std::map<std::string, std::string> Specs;
  static constexpr auto fields() {
    return std::tuple{field("id", &ComparedProduct::ID),
                      field("name", &ComparedProduct::Name),
                      field("brand", &ComparedProduct::Brand),
                      field("type", &ComparedProduct::Type),
                      field("price", &ComparedProduct::Price),
                      field("status", &ComparedProduct::Status),
                      field("status_text", &ComparedProduct::StatusText),
                      field("specs_summary", &ComparedProduct::SpecsSummary),
                      field("specifications", &ComparedProduct::Specs)};
  }
};

struct CompareResult {
  bool OK = false;
  std::string Title;
  int64_t ProductCount = 0;
  std::vector<std::string> SpecKeys;
  std::string AIExplanationPrompt, AIExplanationPromptEN;
  std::map<std::string, nlohmann::json> AISummaryFacts;
  std::vector<ComparedProduct> Products;
  static constexpr auto fields() {
    return std::tuple{field("ok", &CompareResult::OK),
                      field("title", &CompareResult::Title),
                      field("product_count", &CompareResult::ProductCount),
                      field("spec_keys", &CompareResult::SpecKeys),
                      field("ai_explanation_prompt", &CompareResult::AIExplanationPrompt),
                      field("ai_explanation_prompt_en", &CompareResult::AIExplanationPromptEN),
                      field("ai_summary_facts", &CompareResult::AISummaryFacts),
                      field("products", &CompareResult::Products)};
  }
};

struct CartItem {
  std::string ID, ProductID, Name;
  double Price = 0;
  int64_t Qty = 0;
  double Subtotal = 0;
  static constexpr auto fields() {
    return std::tuple{field("id", &CartItem::ID),       field("product_id", &CartItem::ProductID),
                      field("name", &CartItem::Name),   field("price", &CartItem::Price),
                      field("qty", &CartItem::Qty),     field("subtotal", &CartItem::Subtotal)};
  }
};

struct CartResult {
  bool OK = false;
  std::vector<CartItem> Items;
  double Total = 0;
  static constexpr auto fields() {
    return std::tuple{field("ok", &CartResult::OK), field("items", &CartResult::Items),
                      field("total", &CartResult::Total)};
  }
};

struct MessageResult {
  bool OK = false;
  std::string Message;
  static constexpr auto fields() {
    return std::tuple{field("ok", &MessageResult::OK), field("message", &MessageResult::Message)};
  }
};

struct ShippingOption {
  std::string CourierID, CourierName, EstimatedDays;
  double ShippingCost = 0, InsuranceCost = 0, TotalCostWithShipping = 0;
  static constexpr auto fields() {
    return std::tuple{field("courier_id", &ShippingOption::CourierID),
                      field("courier_name", &ShippingOption::CourierName),
                      field("estimated_days", &ShippingOption::EstimatedDays),
                      field("shipping_cost", &ShippingOption::ShippingCost),
                      field("insurance_cost", &ShippingOption::InsuranceCost),
                      field("total_cost_with_shipping", &ShippingOption::TotalCostWithShipping)};
  }
};

struct ShippingEstimateResult {
  bool OK = false;
  std::string Error;
  double CartSubtotal = 0, CartWeightKg = 0;
  std::vector<ShippingOption> ShippingOptions;
  static constexpr auto fields() {
    return std::tuple{field("ok", &ShippingEstimateResult::OK),
                      field("error", &ShippingEstimateResult::Error, Omit::WhenEmpty),
                      field("cart_subtotal", &ShippingEstimateResult::CartSubtotal),
                      field("cart_weight_kg", &ShippingEstimateResult::CartWeightKg),
                      field("shipping_options", &ShippingEstimateResult::ShippingOptions)};
  }
};

struct CheckoutSummary {
  double Subtotal = 0, ShippingCost = 0, InsuranceCost = 0, GrandTotal = 0;
  std::string Courier;
  static constexpr auto fields() {
    return std::tuple{field("subtotal", &CheckoutSummary::Subtotal),
                      field("shipping_cost", &CheckoutSummary::ShippingCost),
                      field("insurance_cost", &CheckoutSummary::InsuranceCost),
                      field("grand_total", &CheckoutSummary::GrandTotal),
                      field("courier", &CheckoutSummary::Courier)};
  }
};

struct CheckoutResult {
  bool OK = false;
  std::string Error, Message, InvoiceNumber, PaymentInstructions;
  CheckoutSummary Summary;
  static constexpr auto fields() {
    return std::tuple{field("ok", &CheckoutResult::OK),
                      field("error", &CheckoutResult::Error, Omit::WhenEmpty),
                      field("message", &CheckoutResult::Message),
                      field("invoice_number", &CheckoutResult::InvoiceNumber),
                      field("payment_instructions", &CheckoutResult::PaymentInstructions, Omit::WhenEmpty),
                      field("summary", &CheckoutResult::Summary)};
  }
};

struct OrderCard {
  std::string NoInv, Date, Status, StatusLabel;
  double GrandTotal = 0;
  static constexpr auto fields() {
    return std::tuple{field("noinv", &OrderCard::NoInv), field("date", &OrderCard::Date),
                      field("status", &OrderCard::Status), field("status_label", &OrderCard::StatusLabel),
                      field("grand_total", &OrderCard::GrandTotal)};
  }
};

struct OrdersResult {
  bool OK = false;
  std::vector<OrderCard> Orders;
  static constexpr auto fields() {
    return std::tuple{field("ok", &OrdersResult::OK), field("orders", &OrdersResult::Orders)};
  }
};

struct OrderItem {
  std::string Name;
  int64_t Qty = 0;
  double Subtotal = 0;
  static constexpr auto fields() {
    return std::tuple{field("name", &OrderItem::Name), field("qty", &OrderItem::Qty),
                      field("subtotal", &OrderItem::Subtotal)};
  }
};

struct ShippingAddress {
  std::string Name, Address, City;
  static constexpr auto fields() {
    return std::tuple{field("name", &ShippingAddress::Name), field("address", &ShippingAddress::Address),
                      field("city", &ShippingAddress::City)};
  }
};

struct OrderDetail {
  std::string NoInv, Date, StatusLabel;
  double GrandTotal = 0, ShippingCost = 0, InsuranceCost = 0, VoucherDiscount = 0, SaldoUsed = 0;
  std::vector<OrderItem> Items;
  ShippingAddress Address;
  std::string TrackingNo;
  static constexpr auto fields() {
    return std::tuple{field("noinv", &OrderDetail::NoInv),
                      field("date", &OrderDetail::Date),
                      field("status_label", &OrderDetail::StatusLabel),
                      field("grand_total", &OrderDetail::GrandTotal),
                      field("shipping_cost", &OrderDetail::ShippingCost),
                      field("insurance_cost", &OrderDetail::InsuranceCost),
                      field("voucher_discount", &OrderDetail::VoucherDiscount),
                      field("saldo_used", &OrderDetail::SaldoUsed),
                      field("items", &OrderDetail::Items),
                      field("shipping_address", &OrderDetail::Address),
                      field("tracking_no", &OrderDetail::TrackingNo)};
  }
};

struct OrderDetailResult {
  bool OK = false;
  OrderDetail Order;
  static constexpr auto fields() {
    return std::tuple{field("ok", &OrderDetailResult::OK), field("order", &OrderDetailResult::Order)};
  }
};

// Messages of the writes that dry-run mode simulates.
inline constexpr std::string_view kCartUpdateSimulated = "Cart update simulated. No changes were made.";
inline constexpr std::string_view kCartRemovalSimulated = "Cart removal simulated. No changes were made.";
inline constexpr std::string_view kCheckoutSimulated = "Checkout simulated. No order was created.";

class Service {
 public:
  // The service on the loaded configuration, or the load's error unchanged.
  static Result<std::shared_ptr<Service>> New(const config::Loaded& loaded, bool dry_run);
  Service(const config::Config& config, bool dry_run);

  // As loaded when the service was made; a token refresh changes only the
  // client's own copy.
  const config::Config Config;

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

// Stock status code in words: "24" and "R1" in stock, "KS" out of stock,
// anything else as it comes.
std::string NormalizeProductStatus(const std::string& code);

}  // namespace tarvo::service
