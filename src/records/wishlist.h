// One page of the customer's wishlist as the shop answers it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record.h"
#include "records/codes.h"

namespace tarvo::api {

struct WishlistItem {
  std::string kode, nama, merk, tipe, status;
  bool is_new = false, is_promo = false;
  double harga = 0;
  // Optional, so that "no promotion" cannot be mistaken for a price of 0.
  std::optional<double> harga_promo;
  // The price to show as payable. Nothing here derives it from harga and harga_promo, so read it
  // directly instead of choosing between those two.
  double harga_final = 0;
  std::optional<std::string> created_at;
  // The using-declaration is inside the function, so this header does not itself add the name
  // field to tarvo::api.
  static constexpr auto fields() {
    using json::field;
    return std::tuple{
        field("kode", &WishlistItem::kode, "product code, as the wishlist tools take it"),
        field("nama", &WishlistItem::nama, "product name"),
        field("merk", &WishlistItem::merk, "brand"),
        field("tipe", &WishlistItem::tipe, "model or type"),
        field("status", &WishlistItem::status, codes::kStockStatus),
        field("is_new", &WishlistItem::is_new, "a new arrival"),
        field("is_promo", &WishlistItem::is_promo, "on promotion now"),
        field("harga", &WishlistItem::harga, "normal price in whole rupiah"),
        field("harga_promo", &WishlistItem::harga_promo, "promotion price in whole rupiah; null without one"),
        field("harga_final", &WishlistItem::harga_final, "price to pay now in whole rupiah"),
        field("created_at", &WishlistItem::created_at, "when it was added; null when unknown")};
  }
};

struct wishlistResponse {
  bool ok = false;
  // count covers this page, not the whole wishlist: page 3 with a limit of 20 and a count of 7
  // means 2 * 20 + 7 = 47 items. When the total is an exact multiple of limit, the last page is
  // full, and only the next page, with a count of 0, shows the end.
  int64_t page = 0, limit = 0, count = 0;
  std::optional<std::vector<WishlistItem>> items;
  static constexpr auto fields() {
    using json::field;
    return std::tuple{
        field("ok", &wishlistResponse::ok, codes::kOk),
        field("page", &wishlistResponse::page, "this page's number, from 1"),
        field("limit", &wishlistResponse::limit, "items per page"),
        field("count", &wishlistResponse::count, "items on this page: fewer than limit means the last page"),
        field("items", &wishlistResponse::items, "the items")};
  }
};

}  // namespace tarvo::api
