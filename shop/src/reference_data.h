// Fixed tables a shop keeps outside its catalogue: provinces and cities it
// ships to, couriers and their tariffs, its bank accounts, and the wording
// of its status codes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarvo::shop {

struct Province {
  int id;
  std::string_view name;
};

// Zone 1 is the warehouse's own metropolitan area (Jakarta Barat); higher
// zones are further away and cost more to reach.
struct City {
  int kota_id;
  std::string_view name;
  int province_id;
  int zone;
};

struct Courier {
  std::string_view id;
  std::string_view name;
  std::array<int64_t, 5> rupiah_per_kg;  // by zone; 0 = no service there
  std::array<std::string_view, 5> days;  // by zone
  int min_billed_kg;
  int max_kg;
  int insurance_basis_points;  // share of the goods value, 25 = 0.25 %
  int64_t insurance_fee;       // added to every insured parcel
};

struct BankAccount {
  std::string_view bank;
  std::string_view number;
  std::string_view holder;
};

struct Label {
  std::string_view code;
  std::string_view text;
};

std::span<const Province> provinces();
std::span<const City> cities();
std::span<const Courier> couriers();
std::span<const BankAccount> bank_accounts();
std::span<const Label> order_statuses();
std::span<const Label> stock_statuses();

const Province* find_province(int id);
const City* find_city(int kota_id);
// Case-insensitive, ignoring surrounding blanks and a "Kota "/"Kabupaten "
// prefix; common short forms ("Jakarta", "DKI Jakarta", "Jogja") count too.
const City* find_city_by_name(std::string_view name);
// The refusal of a city name, with a few names that would be understood.
std::string unknown_city_text(std::string_view name);
const Courier* find_courier(std::string_view id);     // case-insensitive
const BankAccount* find_bank(std::string_view bank);  // case-insensitive
// The text for a code, or an empty view when the code is unknown.
std::string_view label_for(std::span<const Label> labels, std::string_view code);

}  // namespace tarvo::shop
