// One page of the customer's wishlist as the shop answers it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record.h"

namespace tarvo::api {

struct WishlistItem {
  std::string kode, nama, merk, tipe, status;
  bool is_new = false, is_promo = false;
  double harga = 0;
  std::optional<double> harga_promo;
  double harga_final = 0;
  std::optional<std::string> created_at;
  static constexpr auto fields() {
    using json::field;
    return std::tuple{field("kode", &WishlistItem::kode),
                      field("nama", &WishlistItem::nama),
                      field("merk", &WishlistItem::merk),
                      field("tipe", &WishlistItem::tipe),
                      field("status", &WishlistItem::status),
                      field("is_new", &WishlistItem::is_new),
                      field("is_promo", &WishlistItem::is_promo),
                      field("harga", &WishlistItem::harga),
                      field("harga_promo", &WishlistItem::harga_promo),
                      field("harga_final", &WishlistItem::harga_final),
                      field("created_at", &WishlistItem::created_at)};
  }
};

struct wishlistResponse {
  bool ok = false;
  int64_t page = 0, limit = 0, count = 0;
  std::optional<std::vector<WishlistItem>> items;
  static constexpr auto fields() {
    using json::field;
    return std::tuple{field("ok", &wishlistResponse::ok), field("page", &wishlistResponse::page),
                      field("limit", &wishlistResponse::limit), field("count", &wishlistResponse::count),
                      field("items", &wishlistResponse::items)};
  }
};

}  // namespace tarvo::api
