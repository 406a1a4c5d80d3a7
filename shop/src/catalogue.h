// The shop's product catalogue: a fixed category tree and product families
// from which the products are generated, the same on every run.
#pragma once

namespace tarvo::shop {

class Database;

// Numeric ratings kept beside each product's specification texts so that the pump
// advisor can compare products without parsing text.
inline constexpr const char* kRatingWatt = "watt";
inline constexpr const char* kRatingSuction = "suction_m";
inline constexpr const char* kRatingHead = "head_m";
inline constexpr const char* kRatingFlow = "flow_lpm";

// Writes categories, products, specifications and ratings into an empty
// catalogue. Errors are left in the database's error slot.
void seed_catalogue(Database& db);

}  // namespace tarvo::shop
