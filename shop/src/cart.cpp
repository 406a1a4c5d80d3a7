/*
 * Reads and changes the cart lines an account has stored, and works out where the cart can go and
 * what couriers would charge. A stored line holds the product code and quantity; name, status,
 * price and weight are taken from the products table at load time. To get quotes, a caller loads a
 * CartContents, resolves a Destination, then passes the cart and the resolved city to
 * shipping_quotes. A refusal comes back as a Reply, and an empty optional means success.
 */
#include "cart.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "catalog_view.h"
#include "sqlite_db.h"

namespace tarvo::shop {

int64_t CartContents::subtotal() const {
  int64_t total = 0;
  for (const CartLine& line : lines) total += line.price * line.qty;
  return total;
}

double CartContents::weight_kg() const {
  double total = 0;
  for (const CartLine& line : lines) total += line.weight_kg * static_cast<double>(line.qty);
  // Rounding to two decimals removes floating-point drift before shipping_quotes rounds up to
  // whole kilograms; a sum a hair above 3 would otherwise be billed as 4.
  return std::round(total * 100) / 100;
}

CartContents load_cart(Database& db, int64_t account_id) {
  // The inner join leaves out a line whose product row is gone. The selected columns must follow
  // the member order of CartLine, because each line is built by position.
  Statement rows = db.query(
      "SELECT c.id, p.kode, p.name, p.status, p.price, c.qty, p.weight_kg FROM cart_lines c "
      "JOIN products p ON p.kode = c.kode WHERE c.account_id = ?1 ORDER BY c.id",
      account_id);
  CartContents cart;
  while (rows.next()) {
    cart.lines.push_back(
        {rows.integer(0), rows.text(1), rows.text(2), rows.text(3), rows.integer(4), rows.integer(5), rows.real(6)});
  }
  return cart;
}

void empty_cart(Database& db, int64_t account_id) {
  db.run("DELETE FROM cart_lines WHERE account_id = ?1", account_id);
}

std::optional<Reply> add_to_cart(ShopContext& context, int64_t account_id, const std::string& kode, int64_t qty,
                                 std::string& message) {
  if (qty < 1) return failure(400, "qty must be at least 1");
  const auto product = find_product(context.db, kode);
  if (!product) return failure(404, "product not found: " + kode);
  const int64_t held =
      context.db.integer("SELECT qty FROM cart_lines WHERE account_id = ?1 AND kode = ?2", account_id, kode)
          .value_or(0);
  // Subtracting the held quantity avoids the overflow that held + qty could cause. With 995 held,
  // 4 more are accepted and 5 are refused.
  if (qty > kMaxLineQty - held) {
    return failure(400, "at most " + std::to_string(kMaxLineQty) +
                            " of one product fit in a cart line; "
                            "submit an RFQ for larger quantities");
  }
  // A repeated add raises the quantity of the existing line and leaves its added_at alone.
  context.db.run(
      "INSERT INTO cart_lines(account_id, kode, qty, added_at) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT(account_id, kode) DO UPDATE SET qty = qty + excluded.qty",
      account_id, kode, qty, context.now());
  message = "Added " + std::to_string(qty) + " x " + product->name + " to cart.";
  return std::nullopt;
}

namespace {

// Uses the default address, or the one with the lowest id when none is marked. The profile is read
// when no address is saved at all, not when the saved city is unknown.
const City* default_address_city(Database& db, int64_t account_id, Destination& destination) {
  Statement row = db.query(
      "SELECT recipient_name, address, city FROM addresses WHERE account_id = ?1 "
      "ORDER BY is_default DESC, id LIMIT 1",
      account_id);
  if (row.next()) {
    destination.recipient = row.text(0);
    destination.street = row.text(1);
    return find_city_by_name(row.text(2));
  }
  Statement profile = db.query("SELECT name, address, city FROM accounts WHERE id = ?1", account_id);
  if (!profile.next()) return nullptr;
  destination.recipient = profile.text(0);
  destination.street = profile.text(1);
  return find_city_by_name(profile.text(2));
}

// Ships to the account's own address in that city when it has one. A
// street from another city would send the parcel astray, so without one
// the street is recorded as unknown for the shop to ask about.
void address_in_city(Database& db, int64_t account_id, Destination& destination) {
  Statement row = db.query(
      "SELECT recipient_name, address, city FROM addresses WHERE account_id = ?1 "
      "ORDER BY is_default DESC, id",
      account_id);
  while (row.next()) {
    // This compares pointers, so both lookups must return the same City object for one city. The
    // city must be set beforehand, or an unrecognised address city would match null.
    if (find_city_by_name(row.text(2)) == destination.city) {
      destination.recipient = row.text(0);
      destination.street = row.text(1);
      return;
    }
  }
  Statement profile = db.query("SELECT name, address, city FROM accounts WHERE id = ?1", account_id);
  if (!profile.next()) return;
  destination.recipient = profile.text(0);
  const bool profile_in_city = find_city_by_name(profile.text(2)) == destination.city;
  destination.street = profile_in_city && !profile.text(1).empty() ? profile.text(1) : kUnknownStreet;
}

}  // namespace

// kota_id wins over city_name, and 0 counts as not given. The default-address branch returns early
// because recipient and street are already filled; the other two still need address_in_city.
std::optional<Reply> resolve_destination(Database& db, int64_t account_id, int64_t kota_id,
                                         const std::string& city_name, Destination& destination) {
  if (kota_id < 0) return failure(400, "kota_id must be a positive city id");
  if (kota_id > 0) {
    // Capping before the cast stops a large id from wrapping to another one: 5000000000 would
    // become 705032704.
    destination.city = find_city(static_cast<int>(std::min<int64_t>(kota_id, INT32_MAX)));
    if (!destination.city) return failure(404, "unknown kota_id " + std::to_string(kota_id));
  } else if (!trim(city_name).empty()) {
    destination.city = find_city_by_name(city_name);
    if (!destination.city) return failure(404, unknown_city_text(city_name));
  } else {
    destination.city = default_address_city(db, account_id, destination);
    if (!destination.city) {
      return failure(400,
                     "no default shipping address with a city we ship to; add one under "
                     "account/address or give kota_id or city_name");
    }
    return std::nullopt;
  }
  address_in_city(db, account_id, destination);
  return std::nullopt;
}

std::vector<ShippingQuote> shipping_quotes(const CartContents& cart, const City& city) {
  const double weight = cart.weight_kg();
  const int64_t subtotal = cart.subtotal();
  const auto zone = static_cast<size_t>(city.zone - 1);
  std::vector<ShippingQuote> quotes;
  for (const Courier& courier : couriers()) {
    const int64_t rate = courier.rupiah_per_kg[zone];
    // A rate of 0 marks a zone the courier does not serve.
    if (rate == 0 || weight > courier.max_kg) continue;
    // Weight is billed in whole kilograms, with the courier's minimum as the floor: 2.3 kg counts
    // as 3, or as 5 when the minimum is 5.
    const auto billed_kg = std::max<int64_t>(courier.min_billed_kg, static_cast<int64_t>(std::ceil(weight)));
    int64_t insurance = 0;
    if (courier.insurance_basis_points > 0) {
      // Adding 9999 rounds the division up: 12345 at 20 basis points gives 256899 / 10000 = 25
      // rather than 24. The fixed fee comes on top.
      insurance = (subtotal * courier.insurance_basis_points + 9999) / 10000 + courier.insurance_fee;
    }
    quotes.push_back({&courier, courier.days[zone], rate * billed_kg, insurance});
  }
  return quotes;
}

}  // namespace tarvo::shop
