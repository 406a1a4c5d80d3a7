/*
 * Answers the signed-in cart and shipping-estimate endpoints. The route table maps each path to a
 * handler that works on the caller's own account_id and turns the result into JSON. Handlers that
 * take a body read their fields first and check fields.error() once, before touching the database.
 * The rules for adding and for destinations live in the cart functions, whose refusals are passed
 * on unchanged, while update and remove run their own SQL.
 */
#include "api.h"
#include "cart.h"
#include "catalog_view.h"
#include "sqlite_db.h"

namespace tarvo::shop {
namespace {

Reply view_cart(ShopContext& context, const ApiRequest& request) {
  const CartContents cart = load_cart(context.db, request.caller.account_id);
  Json items = Json::array();
  for (const CartLine& line : cart.lines) {
    items.push_back({{"id", std::to_string(line.line_id)},
                     {"product_id", line.kode},
                     {"name", line.name},
                     {"price", line.price},
                     {"qty", line.qty},
                     {"subtotal", line.price * line.qty}});
  }
  return success({{"items", std::move(items)}, {"total", cart.subtotal()}});
}

Reply add(ShopContext& context, const ApiRequest& request) {
  Fields fields(request.body);
  const std::string kode = normalize_code(fields.required_text("product_id"));
  // A missing qty means one piece; the range check is left to add_to_cart.
  const int64_t qty = fields.integer("qty", 1);
  if (fields.error()) return failure(400, *fields.error());
  std::string message;
  if (auto refusal = add_to_cart(context, request.caller.account_id, kode, qty, message)) {
    return *refusal;
  }
  return success({{"message", message}});
}

// The name of a product in the caller's cart, or nothing.
std::optional<std::string> name_in_cart(Database& db, int64_t account_id, const std::string& kode) {
  return db.text(
      "SELECT p.name FROM cart_lines c JOIN products p ON p.kode = c.kode "
      "WHERE c.account_id = ?1 AND c.kode = ?2",
      account_id, kode);
}

Reply not_in_cart(const std::string& kode) { return failure(404, "product " + kode + " is not in your cart"); }

// Sets the quantity outright, where add increases it: with 3 in the cart, qty 5 gives 5 here and 8
// through add. Zero removes the line instead of storing an empty one.
Reply update(ShopContext& context, const ApiRequest& request) {
  Fields fields(request.body);
  const std::string kode = normalize_code(fields.required_text("product_id"));
  const int64_t qty = fields.required_integer("qty");
  if (fields.error()) return failure(400, *fields.error());
  if (qty < 0 || qty > kMaxLineQty) {
    return failure(400, "qty must be between 0 and " + std::to_string(kMaxLineQty));
  }
  // The lookup both proves the line exists and supplies the name for the message, so it has to run
  // before the delete.
  const auto name = name_in_cart(context.db, request.caller.account_id, kode);
  if (!name) return not_in_cart(kode);
  if (qty == 0) {
    context.db.run("DELETE FROM cart_lines WHERE account_id = ?1 AND kode = ?2", request.caller.account_id, kode);
    return success({{"message", "Removed " + *name + " from cart."}});
  }
  context.db.run("UPDATE cart_lines SET qty = ?3 WHERE account_id = ?1 AND kode = ?2", request.caller.account_id, kode,
                 qty);
  return success({{"message", "Updated " + *name + " quantity to " + std::to_string(qty) + "."}});
}

// Drops the whole line whatever its quantity. A product that is not in the cart gets a 404, so
// repeating the same request does not succeed twice.
Reply remove(ShopContext& context, const ApiRequest& request) {
  Fields fields(request.body);
  const std::string kode = normalize_code(fields.required_text("product_id"));
  if (fields.error()) return failure(400, *fields.error());
  const auto name = name_in_cart(context.db, request.caller.account_id, kode);
  if (!name) return not_in_cart(kode);
  context.db.run("DELETE FROM cart_lines WHERE account_id = ?1 AND kode = ?2", request.caller.account_id, kode);
  return success({{"message", "Removed " + *name + " from cart."}});
}

Reply estimate(ShopContext& context, const ApiRequest& request) {
  Fields fields(request.body);
  const int64_t kota_id = fields.integer("kota_id");
  const std::string city_name = fields.text("city_name");
  if (fields.error()) return failure(400, *fields.error());
  const CartContents cart = load_cart(context.db, request.caller.account_id);
  // Checked before the destination, so an empty cart gets this refusal even when the city is
  // unknown as well.
  if (cart.lines.empty()) return failure(400, "your cart is empty");
  Destination destination;
  if (auto refusal = resolve_destination(context.db, request.caller.account_id, kota_id, city_name, destination)) {
    return *refusal;
  }
  Json options = Json::array();
  // The city is set whenever resolve_destination returns no refusal, so it can be dereferenced
  // here. When no courier fits the zone and weight, the reply still succeeds with an empty list.
  for (const ShippingQuote& quote : shipping_quotes(cart, *destination.city)) {
    // The total covers goods, shipping and insurance: 100000 + 18000 + 300 gives 118300.
    options.push_back({{"courier_id", quote.courier->id},
                       {"courier_name", quote.courier->name},
                       {"estimated_days", quote.days},
                       {"shipping_cost", quote.shipping_cost},
                       {"insurance_cost", quote.insurance_cost},
                       {"total_cost_with_shipping", cart.subtotal() + quote.shipping_cost + quote.insurance_cost}});
  }
  return success({{"cart_subtotal", cart.subtotal()},
                  {"cart_weight_kg", cart.weight_kg()},
                  {"shipping_options", std::move(options)}});
}

// The handlers take request.caller.account_id as the cart's owner without checking it themselves,
// so these entries must stay signed_in.
constexpr Route kRoutes[] = {
    {"GET", "cart/index.php", Access::signed_in, view_cart},
    {"POST", "cart/add.php", Access::signed_in, add},
    {"POST", "cart/update.php", Access::signed_in, update},
    {"POST", "cart/remove.php", Access::signed_in, remove},
    {"POST", "shipping/estimate.php", Access::signed_in, estimate},
};

}  // namespace

// The span refers to a constant array with static lifetime, so callers may keep it.
std::span<const Route> cart_routes() { return kRoutes; }

}  // namespace tarvo::shop
