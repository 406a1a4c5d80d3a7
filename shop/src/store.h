// The shop's database: its schema, the accounts and what is written for
// them outside a request (the demo account's history).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::shop {

class Database;

// Creates the schema and the catalogue in an empty database; accepts a
// database this program created before, and gives either the indexes a
// later version added. Returns an error text otherwise.
std::optional<std::string> prepare_database(Database& db);

struct NewAccount {
  std::string email;
  std::string password;
  std::string name;
  bool sample_data = false;  // addresses, orders, vouchers, balance, wishlist and a cart line
};

// The id of the account with that e-mail address, creating it first when
// there is none. An existing account is left as it is.
std::optional<int64_t> ensure_account(Database& db, const NewAccount& account, int iterations, int64_t now,
                                      std::string& error);

// The `created_at` of a wishlist entry whose date is not known.
inline constexpr int64_t kUnknownWishlistTime = 0;

struct OrderLine {
  std::string kode;
  std::string name;
  int64_t price = 0;
  int64_t qty = 0;
};

struct OrderDraft {
  int64_t account_id = 0;
  int64_t created_at = 0;
  std::string status = "O";
  std::string courier_id;
  std::string courier_name;
  int64_t shipping_cost = 0;
  int64_t insurance_cost = 0;
  int64_t voucher_discount = 0;
  int64_t saldo_used = 0;
  std::string ship_name;
  std::string ship_address;
  std::string ship_city;
  std::string tracking_no;
  std::vector<OrderLine> lines;

  int64_t subtotal() const;
  int64_t grand_total() const;
};

// Stores the order with its lines and returns its invoice number.
std::string create_order(Database& db, const OrderDraft& order);

}  // namespace tarvo::shop
