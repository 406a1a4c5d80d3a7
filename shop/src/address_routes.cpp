/*
 * Lets a signed-in caller list, add, change, delete and pick a default among the account's saved
 * addresses. Bodies pass through read_address, which fills an AddressInput with trimmed, checked
 * values, and add or update then writes those to the addresses table. Handlers that name an
 * existing row first go through own_address_id, because the later one_address lookup and several
 * of the writes select by id alone. The handlers also share one rule about is_default: the first
 * address gets the flag, and deleting its holder passes it on.
 */
#include <tuple>

#include "api.h"
#include "contact_rules.h"
#include "sqlite_db.h"

namespace tarvo::shop {
namespace {

// Checked in add against the rows already held, so an account with 19 addresses may add one more
// and an account with 20 gets a 409. The refusal text spells the number out and has to change with
// it.
constexpr int64_t kMaxAddresses = 20;

// Filled by read_address. An empty string or a province_id of 0 means the body gave nothing for
// that field, and update relies on this to keep the stored value.
struct AddressInput {
  std::string label, recipient, street, city, postal_code, phone, telp, fax;
  int province_id = 0;
};

// Reads and checks an address body. With `complete` the fields an address
// cannot do without must be present; otherwise empty values mean "keep".
std::optional<std::string> read_address(const Json& body, bool complete, AddressInput& in) {
  // Fields keeps the first problem and returns empty values afterwards, so the members can be read
  // in one run and the error checked once, before values are used.
  Fields fields(body);
  in.label = trim(fields.text("label"));
  in.recipient = trim(complete ? fields.required_text("recipient_name") : fields.text("recipient_name"));
  in.street = trim(complete ? fields.required_text("address") : fields.text("address"));
  const std::string province = trim(fields.text("province"));
  const std::string city = trim(complete ? fields.required_text("city") : fields.text("city"));
  in.postal_code = trim(fields.text("postal_code"));
  in.phone = trim(complete ? fields.required_text("phone") : fields.text("phone"));
  in.telp = trim(fields.text("telp"));
  in.fax = trim(fields.text("fax"));
  if (fields.error()) return fields.error();
  // The tuples hold pointers into the input, so the limits apply to the trimmed values that will
  // be stored.
  for (const auto& [field, value, max] :
       {std::tuple{"label", &in.label, 100}, std::tuple{"recipient_name", &in.recipient, 100},
        std::tuple{"address", &in.street, 300}}) {
    if (auto e = check_length(field, *value, static_cast<size_t>(max))) return e;
  }
  // The stored city is the spelling from the city table, not the caller's, and it brings its
  // province with it. An update that sends just a city therefore changes the province too.
  if (!city.empty()) {
    const City* found = find_city_by_name(city);
    if (!found) return unknown_city_text(city);
    in.city = found->name;
    in.province_id = found->province_id;
  }
  // Runs after the city lookup on purpose: a province given in the body replaces the one derived
  // from the city.
  if (!province.empty()) {
    const Province* found = province_from_text(province);
    if (!found) return "province must be a province id such as 31 (DKI Jakarta)";
    in.province_id = found->id;
  }
  if (!in.postal_code.empty()) {
    if (auto e = check_postal_code(in.postal_code)) return e;
  }
  for (const auto& [field, value] :
       {std::pair{"phone", &in.phone}, std::pair{"telp", &in.telp}, std::pair{"fax", &in.fax}}) {
    // Blank numbers are skipped because telp and fax are optional, and so is phone in an update.
    // For a new address, required_text has already refused a blank phone.
    if (!value->empty()) {
      if (auto e = check_phone(field, *value)) return e;
    }
  }
  return std::nullopt;
}

// Reads columns by position, so the indexes must follow the order in kAddressColumns: city is 4
// and province_id is 5, for example. A province id with no match gives an empty province_name
// instead of an error.
Json address_json(const Statement& row) {
  const Province* province = find_province(static_cast<int>(row.integer(5)));
  return {{"id", row.integer(0)},
          {"label", row.text(1)},
          {"recipient_name", row.text(2)},
          {"address", row.text(3)},
          {"province_name", province ? province->name : ""},
          {"city", row.text(4)},
          {"postal_code", row.text(6)},
          {"phone", row.text(7)},
          {"is_default", row.integer(8) != 0}};
}

// Shared start of the address queries; callers append their own WHERE. Adding or moving a column
// here means renumbering the reads in address_json.
constexpr const char* kAddressColumns =
    "SELECT id, label, recipient_name, address, city, province_id, postal_code, phone, is_default "
    "FROM addresses";

// Does not check the owner, so callers pass an id they have just inserted or have had confirmed by
// own_address_id. A missing row gives an empty object.
Json one_address(Database& db, int64_t id) {
  Statement row = db.query(std::string(kAddressColumns) + " WHERE id = ?1", id);
  return row.next() ? address_json(row) : Json::object();
}

Reply list(ShopContext& context, const ApiRequest& request) {
  Statement rows =
      context.db.query(std::string(kAddressColumns) + " WHERE account_id = ?1 ORDER BY id", request.caller.account_id);
  Json addresses = Json::array();
  while (rows.next()) addresses.push_back(address_json(rows));
  return success({{"addresses", std::move(addresses)}});
}

// The id from the body when it names one of the caller's own addresses.
// Another account's address is reported exactly like a missing one.
std::optional<Reply> own_address_id(ShopContext& context, const ApiRequest& request, int64_t& id) {
  Fields fields(request.body);
  id = fields.required_integer("id");
  if (fields.error()) return failure(400, *fields.error());
  if (id <= 0) return failure(400, "id must be a positive address id");
  // The test is whether a row came back, not what its value is. Matching id and account in the
  // same query is what makes both kinds of miss look alike.
  if (!context.db.integer("SELECT id FROM addresses WHERE id = ?1 AND account_id = ?2", id,
                          request.caller.account_id)) {
    return failure(404, "address not found: " + std::to_string(id));
  }
  return std::nullopt;
}

Reply add(ShopContext& context, const ApiRequest& request) {
  AddressInput in;
  if (auto problem = read_address(request.body, true, in)) return failure(400, *problem);
  const int64_t account = request.caller.account_id;
  const int64_t held = context.db.integer("SELECT count(*) FROM addresses WHERE account_id = ?1", account).value_or(0);
  if (held >= kMaxAddresses) return failure(409, "an account can keep at most 20 addresses");
  // Numbered from the count before the insert: with three addresses held, an unnamed fourth
  // becomes "Alamat 4".
  if (in.label.empty()) in.label = "Alamat " + std::to_string(held + 1);
  // The last value, held == 0, makes an account's first address its default without a separate
  // step.
  context.db.run(
      "INSERT INTO addresses(account_id, label, recipient_name, address, province_id, city, "
      "postal_code, phone, telp, fax, is_default) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
      account, in.label, in.recipient, in.street, in.province_id, in.city, in.postal_code, in.phone, in.telp, in.fax,
      held == 0);
  return success({{"message", "Address saved."}, {"address", one_address(context.db, context.db.last_insert_id())}});
}

Reply update(ShopContext& context, const ApiRequest& request) {
  int64_t id = 0;
  if (auto refusal = own_address_id(context, request, id)) return *refusal;
  AddressInput in;
  if (auto problem = read_address(request.body, false, in)) return failure(400, *problem);
  // NULLIF turns an empty string into NULL and COALESCE then falls back to the column, so a phone
  // of '' leaves the stored phone alone. The province uses 0 as its "keep" value instead. The row
  // is matched by id alone, which relies on the ownership check above.
  context.db.run(
      "UPDATE addresses SET label = COALESCE(NULLIF(?2, ''), label), "
      "recipient_name = COALESCE(NULLIF(?3, ''), recipient_name), "
      "address = COALESCE(NULLIF(?4, ''), address), "
      "province_id = CASE WHEN ?5 = 0 THEN province_id ELSE ?5 END, "
      "city = COALESCE(NULLIF(?6, ''), city), postal_code = COALESCE(NULLIF(?7, ''), postal_code), "
      "phone = COALESCE(NULLIF(?8, ''), phone), telp = COALESCE(NULLIF(?9, ''), telp), "
      "fax = COALESCE(NULLIF(?10, ''), fax) WHERE id = ?1",
      id, in.label, in.recipient, in.street, in.province_id, in.city, in.postal_code, in.phone, in.telp, in.fax);
  return success({{"message", "Address saved."}, {"address", one_address(context.db, id)}});
}

Reply remove(ShopContext& context, const ApiRequest& request) {
  int64_t id = 0;
  if (auto refusal = own_address_id(context, request, id)) return *refusal;
  const int64_t account = request.caller.account_id;
  // Must come before the update, which looks at what is left. With addresses 3 (default), 5 and 8,
  // deleting 3 makes 5 the default, while deleting 8 changes nothing because 3 still holds the
  // flag. When no address remains, min(id) is NULL and no row matches.
  context.db.run("DELETE FROM addresses WHERE id = ?1", id);
  // The oldest remaining address takes over when the default goes.
  context.db.run(
      "UPDATE addresses SET is_default = 1 WHERE id = (SELECT min(id) FROM addresses WHERE account_id = ?1) "
      "AND NOT EXISTS (SELECT 1 FROM addresses WHERE account_id = ?1 AND is_default = 1)",
      account);
  return success({{"message", "Address deleted."}});
}

Reply set_default(ShopContext& context, const ApiRequest& request) {
  int64_t id = 0;
  if (auto refusal = own_address_id(context, request, id)) return *refusal;
  // One statement sets the flag on the chosen row and clears it on the account's others. With an
  // id from elsewhere it would clear them all, so the ownership check has to come first.
  context.db.run("UPDATE addresses SET is_default = (id = ?2) WHERE account_id = ?1", request.caller.account_id, id);
  return success({{"message", "Default address updated."}, {"address", one_address(context.db, id)}});
}

// The handlers read request.caller, which is set just for routes that need a sign-in. The default
// lock also puts them in a transaction, so the count and insert in add, or the delete and handover
// in remove, happen as one step.
constexpr Route kRoutes[] = {
    {"GET", "account/address/list.php", Access::signed_in, list},
    {"POST", "account/address/add.php", Access::signed_in, add},
    {"POST", "account/address/update.php", Access::signed_in, update},
    {"POST", "account/address/delete.php", Access::signed_in, remove},
    {"POST", "account/address/set_default.php", Access::signed_in, set_default},
};

}  // namespace

std::span<const Route> address_routes() { return kRoutes; }

}  // namespace tarvo::shop
