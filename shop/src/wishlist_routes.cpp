/*
 * Serves the signed-in account's wishlist: a paged listing, adding, removing, and buying, which
 * moves an entry to the cart. The three writes first take a normalized product code from the body
 * through read_kode and stop at its refusal. They then look the entry up with in_wishlist, since
 * the answer depends on whether it is already there. Each query is bound to the caller's account
 * id, so one account's requests do not touch another's entries.
 */
#include <algorithm>

#include "api.h"
#include "cart.h"
#include "catalog_view.h"
#include "sqlite_db.h"
#include "store.h"
#include "time_text.h"

namespace tarvo::shop {
namespace {

constexpr int64_t kDefaultLimit = 20;
constexpr int64_t kMaxLimit = 100;
constexpr int64_t kMaxPage = 100000;

// Catalogue names end with the brand and the model, which the wishlist
// gives in members of their own: its name stands alone.
std::string name_alone(const std::string& name, const std::string& brand, const std::string& type) {
  // The leading space makes the match start at a word boundary: name "Mouse Acme X1" with brand
  // "Acme" and type "X1" gives "Mouse". A name that is nothing more than this suffix is returned
  // whole, so the result is not emptied.
  const std::string maker = " " + brand + " " + type;
  if (name.size() > maker.size() && name.ends_with(maker)) return name.substr(0, name.size() - maker.size());
  return name;
}

// An unknown date goes out as null; formatting the marker value 0 would show a false date in 1970.
Json added_at(int64_t created_at) {
  return created_at == kUnknownWishlistTime ? Json(nullptr) : Json(display_time(created_at));
}

// Columns are read by position, so the numbers here must follow the order of the SELECT in list.
Json wishlist_item(const Statement& row) {
  const int64_t price = row.integer(5);
  const int64_t base_price = row.integer(6);
  // Only a price below the base price counts as a promotion: 90 against 100 gives harga 100,
  // harga_promo 90 and harga_final 90, while equal prices leave harga_promo null.
  const bool promo = price < base_price;
  return {{"kode", row.text(0)},
          {"nama", name_alone(row.text(1), row.text(2), row.text(3))},
          {"merk", row.text(2)},
          {"tipe", row.text(3)},
          {"status", row.text(4)},
          {"is_new", row.integer(7) != 0},
          {"is_promo", promo},
          {"harga", base_price},
          {"harga_promo", promo ? Json(price) : Json(nullptr)},
          {"harga_final", price},
          {"created_at", added_at(row.integer(8))}};
}

Reply list(ShopContext& context, const ApiRequest& request) {
  const auto page = query_integer(request, "page", 1);
  const auto limit = query_integer(request, "limit", kDefaultLimit);
  if (!page || !limit) return failure(400, "query parameters 'page' and 'limit' must be whole numbers");
  // Out-of-range values are adjusted, not refused: page 0 becomes 1, limit 0 becomes 20 and limit
  // 500 becomes 100. The answer reports the adjusted values. The page cap also keeps the offset
  // product small, at most 9,999,900.
  const int64_t served_page = std::clamp<int64_t>(*page, 1, kMaxPage);
  const int64_t served_limit = *limit < 1 ? kDefaultLimit : std::min(*limit, kMaxLimit);
  const int64_t account = request.caller.account_id;
  // Newest entries come first, and the product code breaks ties so that entries with equal times
  // keep their order from page to page. Page 3 with limit 20 skips 40 rows.
  Statement rows = context.db.query(
      "SELECT p.kode, p.name, p.brand, p.type, p.status, p.price, p.base_price, p.is_new, w.created_at "
      "FROM wishlist w JOIN products p ON p.kode = w.kode WHERE w.account_id = ?1 "
      "ORDER BY w.created_at DESC, p.kode LIMIT ?2 OFFSET ?3",
      account, served_limit, (served_page - 1) * served_limit);
  Json items = Json::array();
  while (rows.next()) items.push_back(wishlist_item(rows));
  // The count covers the account's whole wishlist, not just this page, so a client can work out
  // how many pages there are.
  return success(
      {{"page", served_page},
       {"limit", served_limit},
       {"count", context.db.integer("SELECT count(*) FROM wishlist WHERE account_id = ?1", account).value_or(0)},
       {"items", std::move(items)}});
}

// Returns the refusal to send, or nullopt when kode is ready to use. The error is tested after the
// field is read, because reading is what records it; on a refusal kode must not be used.
std::optional<Reply> read_kode(const ApiRequest& request, std::string& kode) {
  Fields fields(request.body);
  kode = normalize_code(fields.required_text("kode"));
  if (fields.error()) return failure(400, *fields.error());
  return std::nullopt;
}

// Only the presence of a row matters, so the query selects a constant and the value itself is
// ignored.
bool in_wishlist(Database& db, int64_t account, const std::string& kode) {
  return db.integer("SELECT 1 FROM wishlist WHERE account_id = ?1 AND kode = ?2", account, kode).has_value();
}

Reply not_in_wishlist(const std::string& kode) { return failure(404, "product " + kode + " is not in your wishlist"); }

Reply add(ShopContext& context, const ApiRequest& request) {
  std::string kode;
  if (auto refusal = read_kode(request, kode)) return *refusal;
  const auto product = find_product(context.db, kode);
  if (!product) return failure(404, "product not found: " + kode);
  const int64_t account = request.caller.account_id;
  // Adding a product twice succeeds without a second row, and the entry keeps its first date and
  // so its place in the list.
  if (in_wishlist(context.db, account, kode)) {
    return success({{"message", product->name + " is already in your wishlist."}, {"kode", kode}});
  }
  context.db.run("INSERT INTO wishlist(account_id, kode, created_at) VALUES (?1, ?2, ?3)", account, kode,
                 context.now());
  return success({{"message", "Added " + product->name + " to your wishlist."}, {"kode", kode}});
}

Reply remove(ShopContext& context, const ApiRequest& request) {
  std::string kode;
  if (auto refusal = read_kode(request, kode)) return *refusal;
  const int64_t account = request.caller.account_id;
  // Removing an absent entry is answered with 404, so repeating a successful removal fails the
  // second time.
  if (!in_wishlist(context.db, account, kode)) return not_in_wishlist(kode);
  context.db.run("DELETE FROM wishlist WHERE account_id = ?1 AND kode = ?2", account, kode);
  return success({{"message", "Removed " + kode + " from your wishlist."}, {"kode", kode}});
}

// Moves one piece of the product into the cart and off the wishlist.
Reply buy(ShopContext& context, const ApiRequest& request) {
  std::string kode;
  if (auto refusal = read_kode(request, kode)) return *refusal;
  const int64_t account = request.caller.account_id;
  if (!in_wishlist(context.db, account, kode)) return not_in_wishlist(kode);
  std::string message;
  // The cart comes first: if it refuses the piece, the function returns before the DELETE and the
  // wishlist entry stays.
  if (auto refusal = add_to_cart(context, account, kode, 1, message)) return *refusal;
  context.db.run("DELETE FROM wishlist WHERE account_id = ?1 AND kode = ?2", account, kode);
  return success({{"message", message + " It was removed from your wishlist."}, {"kode", kode}});
}

// The handlers use the caller's account id without checking it themselves, so these routes need
// signed_in access.
constexpr Route kRoutes[] = {
    {"GET", "account/wishlist/list.php", Access::signed_in, list},
    {"POST", "account/wishlist/add.php", Access::signed_in, add},
    {"POST", "account/wishlist/remove.php", Access::signed_in, remove},
    {"POST", "account/wishlist/buy.php", Access::signed_in, buy},
};

}  // namespace

std::span<const Route> wishlist_routes() { return kRoutes; }

}  // namespace tarvo::shop
