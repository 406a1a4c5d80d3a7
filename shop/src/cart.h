// The cart an account keeps on the shop's side, and the shipping quotes
// computed for it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api.h"
#include "reference_data.h"

namespace tarvo::shop {

inline constexpr int64_t kMaxLineQty = 999;

struct CartLine {
  int64_t line_id = 0;
  std::string kode, name, status;
  int64_t price = 0;
  int64_t qty = 0;
  double weight_kg = 0;
};

struct CartContents {
  std::vector<CartLine> lines;
  int64_t subtotal() const;
  double weight_kg() const;
};

CartContents load_cart(Database& db, int64_t account_id);
void empty_cart(Database& db, int64_t account_id);

// Adds `qty` of a product to the cart. Returns the refusal, or nothing on
// success with `message` describing the change.
std::optional<Reply> add_to_cart(ShopContext& context, int64_t account_id, const std::string& kode, int64_t qty,
                                 std::string& message);

// The street of an order sent to a city where the account keeps no address.
inline constexpr const char* kUnknownStreet = "(street address unknown: no saved address in this city)";

struct Destination {
  const City* city = nullptr;
  std::string recipient;
  std::string street;
};

// The city asked for by id or name, else the account's default address.
// Returns the refusal when none can be found.
std::optional<Reply> resolve_destination(Database& db, int64_t account_id, int64_t kota_id,
                                         const std::string& city_name, Destination& destination);

struct ShippingQuote {
  const Courier* courier = nullptr;
  std::string_view days;
  int64_t shipping_cost = 0;
  int64_t insurance_cost = 0;
};

// Every courier that serves the city and carries the weight, in table order.
std::vector<ShippingQuote> shipping_quotes(const CartContents& cart, const City& city);

}  // namespace tarvo::shop
