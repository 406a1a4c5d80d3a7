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

namespace tarvo::api {

using json::field;

struct SearchCard {
  std::string id, name, brand, type;
  double price = 0;
  std::string status;
  std::optional<std::vector<std::string>> specs_summary;
  static constexpr auto fields() {
    return std::tuple{field("id", &SearchCard::id),
                      field("name", &SearchCard::name),
                      field("brand", &SearchCard::brand),
                      field("type", &SearchCard::type),
                      field("price", &SearchCard::price),
                      field("status", &SearchCard::status),
                      field("specs_summary", &SearchCard::specs_summary)};
  }
};

struct searchResponse {
  bool ok = false;
  std::string query;
  int64_t page = 0;
  std::optional<std::vector<SearchCard>> results;
  static constexpr auto fields() {
    return std::tuple{field("ok", &searchResponse::ok), field("query", &searchResponse::query),
                      field("page", &searchResponse::page), field("results", &searchResponse::results)};
  }
};

struct ProductDetail {
  std::string id, name, brand, type;
  double price = 0;
  std::string status;
  double weight_kg = 0;
  std::string description;
  std::optional<std::map<std::string, std::string>> specifications;
  static constexpr auto fields() {
    return std::tuple{field("id", &ProductDetail::id),
                      field("name", &ProductDetail::name),
                      field("brand", &ProductDetail::brand),
                      field("type", &ProductDetail::type),
                      field("price", &ProductDetail::price),
                      field("status", &ProductDetail::status),
                      field("weight_kg", &ProductDetail::weight_kg),
                      field("description", &ProductDetail::description),
                      field("specifications", &ProductDetail::specifications)};
  }
};

struct productResponse {
  bool ok = false;
  std::optional<ProductDetail> product;
  static constexpr auto fields() {
    return std::tuple{field("ok", &productResponse::ok), field("product", &productResponse::product)};
  }
};

struct BrowseCard {
  std::string id, name, brand, type;
  double price = 0, base_price = 0;
  std::string status;
  bool is_new = false;
  static constexpr auto fields() {
    return std::tuple{field("id", &BrowseCard::id),         field("name", &BrowseCard::name),
                      field("brand", &BrowseCard::brand),   field("type", &BrowseCard::type),
                      field("price", &BrowseCard::price),   field("base_price", &BrowseCard::base_price),
                      field("status", &BrowseCard::status), field("is_new", &BrowseCard::is_new)};
  }
};

struct browseResponse {
  bool ok = false;
  int64_t page = 0, per_page = 0, total = 0;
  bool has_more = false;
  std::string sort, kat;
  std::optional<std::vector<BrowseCard>> results;
  static constexpr auto fields() {
    return std::tuple{field("ok", &browseResponse::ok),
                      field("page", &browseResponse::page),
                      field("per_page", &browseResponse::per_page),
                      field("total", &browseResponse::total),
                      field("has_more", &browseResponse::has_more),
                      field("sort", &browseResponse::sort),
                      field("kat", &browseResponse::kat),
                      field("results", &browseResponse::results)};
  }
};

struct CategoryParent {
  std::string kat, name;
  static constexpr auto fields() {
    return std::tuple{field("kat", &CategoryParent::kat), field("name", &CategoryParent::name)};
  }
};

struct CategoryEntry {
  std::string kat, name;
  int64_t child_count = 0, product_count = 0;
  static constexpr auto fields() {
    return std::tuple{field("kat", &CategoryEntry::kat), field("name", &CategoryEntry::name),
                      field("child_count", &CategoryEntry::child_count),
                      field("product_count", &CategoryEntry::product_count)};
  }
};

struct categoriesResponse {
  bool ok = false;
  std::string scope;
  std::optional<CategoryParent> parent;
  std::optional<std::vector<CategoryEntry>> items;
  static constexpr auto fields() {
    return std::tuple{field("ok", &categoriesResponse::ok), field("scope", &categoriesResponse::scope),
                      field("parent", &categoriesResponse::parent), field("items", &categoriesResponse::items)};
  }
};

struct BrowseQuery {
  int64_t page = 1;
  int64_t per_page = 20;
  std::string sort = "popular";
  std::string kat;  // empty: every category
};

}  // namespace tarvo::api
