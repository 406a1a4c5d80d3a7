// How products appear in answers: cards in lists, full details, and the
// lookups shared by the endpoints that name products.
#pragma once

#include <optional>
#include <string>

#include "api.h"

namespace tarvo::shop {

class Statement;

// Columns a card is built from; select them first, in this order.
inline constexpr const char* kCardColumns =
    "p.kode, p.name, p.brand, p.type, p.price, p.base_price, p.status, p.is_new";

// A search or browse card from a row that starts with kCardColumns.
Json product_card(Database& db, const Statement& row);

// Product codes are written in upper case; what the user typed is matched
// after trimming and upper-casing.
std::string normalize_code(std::string_view code);

// The product's specifications as a name-to-value object, in shop order.
Json specifications(Database& db, const std::string& kode);
// The first few specifications as "Name: Value" lines.
Json specs_summary(Database& db, const std::string& kode);

std::string status_text(const std::string& status);

struct ProductBrief {
  std::string kode, name, status;
  int64_t price = 0;
  double weight_kg = 0;
};
std::optional<ProductBrief> find_product(Database& db, const std::string& kode);

}  // namespace tarvo::shop
