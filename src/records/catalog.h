// What the catalogue area of the shop API answers: search, product detail,
// browse and the category tree; and the query a browse is asked with.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "json/record.h"
#include "records/codes.h"

namespace tarvo::api {

using json::field;

// Holds the shop's catalogue answers, from short product cards in lists to one product in full and
// one level of the category tree, plus the settings a browse is asked with. The answer records
// carry a static fields() tuple that binds JSON keys to members and describes them; the browse
// settings have none. Codes link the records: a product code from a card leads to the detail, and
// a category code from the tree narrows a browse.
struct SearchCard {
  std::string id, name, brand, type;
  double price = 0;
  std::string status;
  // Without a value there is no summary at all, which differs from an empty list; check before
  // looping over it.
  std::optional<std::vector<std::string>> specs_summary;
  static constexpr auto fields() {
    return std::tuple{field("id", &SearchCard::id, "product code, as product, compare and cart_add take it"),
                      field("name", &SearchCard::name, "product name"),
                      field("brand", &SearchCard::brand, "brand"),
                      field("type", &SearchCard::type, "model or type"),
                      field("price", &SearchCard::price, "price in whole rupiah"),
                      field("status", &SearchCard::status, codes::kStockStatus),
                      field("specs_summary", &SearchCard::specs_summary, "a few key specifications, as short texts")};
  }
};

struct searchResponse {
  bool ok = false;
  std::string query;
  // Unlike a browse, a search carries neither a total nor a has-more flag, so a caller pages until
  // the results come back empty: if page 3 is the last with matches, page 4 shows the end.
  int64_t page = 0;
  std::optional<std::vector<SearchCard>> results;
  static constexpr auto fields() {
    return std::tuple{
        field("ok", &searchResponse::ok, codes::kOk),
        field("query", &searchResponse::query, "the query as the shop read it"),
        field("page", &searchResponse::page,
              "this page's number, from 1: ask for page + 1 for more; an empty results list is past the last page"),
        field("results", &searchResponse::results, "matching products, at most one page of them")};
  }
};

struct ProductDetail {
  std::string id, name, brand, type;
  double price = 0;
  std::string status;
  double weight_kg = 0;
  std::string description;
  // A std::map keeps one value per name and iterates in sorted name order, so any order the shop
  // gave the specifications in is not kept.
  std::optional<std::map<std::string, std::string>> specifications;
  static constexpr auto fields() {
    return std::tuple{field("id", &ProductDetail::id, "product code"),
                      field("name", &ProductDetail::name, "product name"),
                      field("brand", &ProductDetail::brand, "brand"),
                      field("type", &ProductDetail::type, "model or type"),
                      field("price", &ProductDetail::price, "price in whole rupiah"),
                      field("status", &ProductDetail::status, codes::kStockStatus),
                      field("weight_kg", &ProductDetail::weight_kg, "shipping weight in kilograms"),
                      field("description", &ProductDetail::description, "free text from the shop"),
                      field("specifications", &ProductDetail::specifications, "specification name to value")};
  }
};

struct productResponse {
  bool ok = false;
  // An answer can arrive without a product, so test this before reading any detail; a default
  // ProductDetail would look like a real product with price 0.
  std::optional<ProductDetail> product;
  static constexpr auto fields() {
    return std::tuple{field("ok", &productResponse::ok, codes::kOk),
                      field("product", &productResponse::product, "the product; null when the shop sent none")};
  }
};

struct BrowseCard {
  std::string id, name, brand, type;
  // Equal prices mean no promotion. With price 900000 and base_price 1000000 the reduction is
  // 100000, which the reader must work out, as no member holds it.
  double price = 0, base_price = 0;
  std::string status;
  bool is_new = false;
  static constexpr auto fields() {
    return std::tuple{field("id", &BrowseCard::id, "product code"),
                      field("name", &BrowseCard::name, "product name"),
                      field("brand", &BrowseCard::brand, "brand"),
                      field("type", &BrowseCard::type, "model or type"),
                      field("price", &BrowseCard::price, "price now, in whole rupiah"),
                      field("base_price", &BrowseCard::base_price, "price before any promotion, in whole rupiah"),
                      field("status", &BrowseCard::status, codes::kStockStatus),
                      field("is_new", &BrowseCard::is_new, "a new arrival")};
  }
};

struct browseResponse {
  bool ok = false;
  // The total counts the whole listing, not this page: with per_page 20 and total 45, pages 1 and
  // 2 hold 20 products each and page 3 the last 5.
  int64_t page = 0, per_page = 0, total = 0;
  // Starts false, so a record that was never filled in does not invite a request for another page.
  bool has_more = false;
  std::string sort, kat;
  std::optional<std::vector<BrowseCard>> results;
  static constexpr auto fields() {
    return std::tuple{field("ok", &browseResponse::ok, codes::kOk),
                      field("page", &browseResponse::page, "this page's number, from 1"),
                      field("per_page", &browseResponse::per_page, "products per page"),
                      field("total", &browseResponse::total, "products in the whole listing"),
                      field("has_more", &browseResponse::has_more, "true: ask for page + 1 for more"),
                      field("sort", &browseResponse::sort, "sort mode used"),
                      field("kat", &browseResponse::kat, "category code filtered on; empty: every category"),
                      field("results", &browseResponse::results, "this page's products")};
  }
};

struct CategoryParent {
  std::string kat, name;
  static constexpr auto fields() {
    return std::tuple{field("kat", &CategoryParent::kat, "category code"),
                      field("name", &CategoryParent::name, "category name")};
  }
};

struct CategoryEntry {
  std::string kat, name;
  // The first counts subcategories and the second products, so a child_count of 0 marks a category
  // with nothing below it to list, even when it has products.
  int64_t child_count = 0, product_count = 0;
  static constexpr auto fields() {
    return std::tuple{
        field("kat", &CategoryEntry::kat, "category code: browse takes it as kat, categories_show as its argument"),
        field("name", &CategoryEntry::name, "category name"),
        field("child_count", &CategoryEntry::child_count, "subcategories below it"),
        field("product_count", &CategoryEntry::product_count, "products in it")};
  }
};

struct categoriesResponse {
  bool ok = false;
  std::string scope;
  // Has no value at the top level, where the listed categories have no common parent; check it
  // before reading its code or name.
  std::optional<CategoryParent> parent;
  std::optional<std::vector<CategoryEntry>> items;
  static constexpr auto fields() {
    return std::tuple{
        field("ok", &categoriesResponse::ok, codes::kOk),
        field("scope", &categoriesResponse::scope, "which level was listed"),
        field("parent", &categoriesResponse::parent, "the category whose children these are; null at the top level"),
        field("items", &categoriesResponse::items, "the categories")};
  }
};

// Left untouched, this asks for the first 20 products of every category in the "popular" order.
// Pages count from 1, so the next request after page 1 sets page to 2 and keeps the other members
// the same, or the pages would not belong to one listing.
struct BrowseQuery {
  int64_t page = 1;
  int64_t per_page = 20;
  std::string sort = "popular";
  std::string kat;  // empty: every category
};

}  // namespace tarvo::api
