/*
 * Answers the requests a signed-in customer makes about their own account: reading and changing
 * the profile, changing e-mail address and password, and listing vouchers and balance history. The
 * route table at the end ties each path to its handler, and every handler takes the account id
 * from request.caller, not from the body. Changes are validated in full before the first write. A
 * password change runs in two steps: prepare_credentials does the slow hashing without the
 * database lock and leaves the results in the request, then update_credentials checks everything
 * again under the lock and stores it.
 */
#include <algorithm>
#include <cctype>

#include "api.h"
#include "auth.h"
#include "contact_rules.h"
#include "credentials.h"
#include "sqlite_db.h"
#include "time_text.h"

namespace tarvo::shop {
namespace {

// The refusal text in check_new_password spells out both limits, so change them together.
constexpr size_t kMinPassword = 8;
constexpr size_t kMaxPassword = 64;

// Columns are read by position, in the order of the SELECT. An account that is not found gives an
// empty object.
Json profile_of(Database& db, int64_t account_id) {
  Statement row = db.query(
      "SELECT email, name, phone, address, city, postal_code, member_since FROM accounts WHERE id = ?1", account_id);
  if (!row.next()) return Json::object();
  std::string address = row.text(3);
  // Joins the filled parts into one line: "Jl. Melati 5", "Bandung" and "40111" become "Jl. Melati
  // 5, Bandung 40111". Without a street the comma is left out.
  if (!row.text(4).empty()) address += (address.empty() ? "" : ", ") + row.text(4);
  if (!row.text(5).empty()) address += " " + row.text(5);
  return {{"email", row.text(0)},
          {"name", row.text(1)},
          {"phone", row.text(2)},
          {"address", address},
          {"member_since", display_date(row.integer(6))}};
}

Reply profile(ShopContext& context, const ApiRequest& request) {
  return success({{"user", profile_of(context.db, request.caller.account_id)}});
}

// The values to store, where an empty string or province 0 means "not given". A stored value can
// therefore be replaced but not cleared this way. any() has to name every field, or a change to a
// forgotten one alone would not be written.
struct ProfileChange {
  std::string name, address, city, postal_code, phone, telp, fax;
  int province_id = 0;
  bool any() const {
    return !(name.empty() && address.empty() && city.empty() && postal_code.empty() && phone.empty() && telp.empty() &&
             fax.empty() && province_id == 0);
  }
};

// Validates the non-empty values; an empty value keeps what is stored.
std::optional<std::string> read_profile_change(Fields& fields, ProfileChange& change) {
  // Trimming comes first, so a value of nothing but spaces counts as not given.
  change.name = trim(fields.text("name"));
  change.address = trim(fields.text("address"));
  const std::string province = trim(fields.text("province"));
  const std::string city = trim(fields.text("city"));
  change.postal_code = trim(fields.text("postal_code"));
  change.phone = trim(fields.text("phone"));
  change.telp = trim(fields.text("telp"));
  change.fax = trim(fields.text("fax"));
  // One check covers all the reads above, before any of their values is judged.
  if (fields.error()) return fields.error();
  if (auto e = check_length("name", change.name, 100)) return e;
  if (auto e = check_length("address", change.address, 300)) return e;
  if (!province.empty()) {
    const Province* found = province_from_text(province);
    if (!found) return "province must be a province id such as 31 (DKI Jakarta)";
    change.province_id = found->id;
  }
  if (!city.empty()) {
    const City* found = find_city_by_name(city);
    if (!found) return unknown_city_text(city);
    // Stores the spelling of the city list, not the one the caller typed.
    change.city = found->name;
  }
  if (!change.postal_code.empty()) {
    if (auto e = check_postal_code(change.postal_code)) return e;
  }
  // The three numbers share one rule; the name beside each goes into the error text.
  for (const auto& [field, value] :
       {std::pair{"phone", &change.phone}, std::pair{"telp", &change.telp}, std::pair{"fax", &change.fax}}) {
    if (!value->empty()) {
      if (auto e = check_phone(field, *value)) return e;
    }
  }
  return std::nullopt;
}

Reply update_profile(ShopContext& context, const ApiRequest& request) {
  Fields fields(request.body);
  ProfileChange change;
  // Returns before the UPDATE, so one bad value means none of the others is stored either.
  if (auto problem = read_profile_change(fields, change)) return failure(400, *problem);
  if (change.any()) {
    // NULLIF turns an empty value into NULL and COALESCE then falls back to the column itself, so
    // a request with only a city rewrites only the city. The province is a number and uses 0 for
    // the same purpose. The arguments follow the numbering, with the account id as ?1.
    context.db.run(
        "UPDATE accounts SET name = COALESCE(NULLIF(?2, ''), name), "
        "address = COALESCE(NULLIF(?3, ''), address), "
        "province_id = CASE WHEN ?4 = 0 THEN province_id ELSE ?4 END, "
        "city = COALESCE(NULLIF(?5, ''), city), postal_code = COALESCE(NULLIF(?6, ''), postal_code), "
        "phone = COALESCE(NULLIF(?7, ''), phone), telp = COALESCE(NULLIF(?8, ''), telp), "
        "fax = COALESCE(NULLIF(?9, ''), fax) WHERE id = ?1",
        request.caller.account_id, change.name, change.address, change.province_id, change.city, change.postal_code,
        change.phone, change.telp, change.fax);
  }
  // The profile is read again after the write, so the reply shows what is stored. Having nothing
  // to change is still a success.
  return success({{"message", change.any() ? "Profile updated." : "Nothing to update."},
                  {"user", profile_of(context.db, request.caller.account_id)}});
}

// Guessable passwords are refused: the current one again, or one that
// spells out the name of the account's e-mail address.
std::optional<std::string> check_guessable(const std::string& password, const std::string& current,
                                           const std::string& email) {
  if (password == current) return "new_password must differ from the current password";
  const std::string mail_name = lower(email.substr(0, email.find('@')));
  if (mail_name.size() >= 3 && lower(password).find(mail_name) != std::string::npos) {
    return "new_password must not contain the name of your e-mail address (" + mail_name + ")";
  }
  return std::nullopt;
}

// "demo12345" passes, while "password" fails for want of a digit and an empty text for its length.
// The characters are taken as unsigned char because the ctype functions are undefined for negative
// values.
std::optional<std::string> check_new_password(const std::string& password) {
  const bool alphanumeric =
      std::all_of(password.begin(), password.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
  const bool letter =
      std::any_of(password.begin(), password.end(), [](unsigned char c) { return std::isalpha(c) != 0; });
  const bool digit =
      std::any_of(password.begin(), password.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
  if (password.size() < kMinPassword || password.size() > kMaxPassword || !alphanumeric || !letter || !digit) {
    return "new_password must be 8 to 64 letters and digits, with at least one of each";
  }
  return std::nullopt;
}

// The account's e-mail address and stored password hash.
std::pair<std::string, PasswordHash> account_password(Database& db, int64_t account_id) {
  Statement row = db.query(
      "SELECT email, password_salt, password_hash, password_iterations FROM accounts WHERE id = ?1", account_id);
  // An account that is not found gives an empty address and an empty hash.
  if (!row.next()) return {};
  return {row.text(0), PasswordHash{row.text(1), row.text(2), static_cast<int>(row.integer(3))}};
}

// The slow half of a credentials change, for a signed-in caller: the
// current password hashed like the stored one, and the new one hashed when
// it is acceptable, both outside the database lock.
std::optional<Reply> prepare_credentials(Preparation& preparation, ApiRequest& request) {
  Fields fields(request.body);
  const std::string current = fields.required_text("current_password");
  const std::string password = fields.text("new_password");
  // An empty result lets the request go on to update_credentials, which reads the same fields
  // again and answers with the 400.
  if (fields.error()) return std::nullopt;
  std::optional<Caller> caller;
  std::pair<std::string, PasswordHash> stored;
  // Only the lookups happen inside read. What they find is copied to the locals, so the hashing
  // below can run after the database is free again.
  const bool read = preparation.read([&](ShopContext& context) {
    caller = authenticate(context, request.bearer);
    if (caller) stored = account_password(context.db, caller->account_id);
  });
  if (!read) return failure(500, "internal database error");
  if (!caller) return std::nullopt;
  // Only prepares the comparison; whether the password is right is decided in update_credentials.
  if (auto refusal = hash_presented_password(preparation, request, stored.first, current, stored.second)) {
    return refusal;
  }
  // An unacceptable password is not worth the cost of hashing: the handler applies the same rule
  // and refuses it before it looks for the hash. The new hash uses the iteration count now
  // configured, while an older stored one keeps its own.
  if (!password.empty() && !check_new_password(password)) {
    request.new_password = hash_password(password, preparation.settings().password_iterations);
  }
  return std::nullopt;
}

// Answers 400 for a malformed address and 409 for one that belongs to another account. The
// caller's own row is left out of the search, so sending the present address again is accepted.
std::optional<Reply> refuse_email(ShopContext& context, const Caller& caller, const std::string& email) {
  if (auto problem = check_email(email)) return failure(400, *problem);
  if (context.db.integer("SELECT id FROM accounts WHERE email = ?1 AND id <> ?2", email, caller.account_id)) {
    return failure(409, "that e-mail address is already registered");
  }
  return std::nullopt;
}

// Applies the form rule first, then the comparison with the current password and the stored e-mail
// address.
std::optional<Reply> refuse_password(ShopContext& context, const Caller& caller, const std::string& password,
                                     const std::string& current) {
  if (auto problem = check_new_password(password)) return failure(400, *problem);
  const std::string email = context.db.text("SELECT email FROM accounts WHERE id = ?1", caller.account_id).value_or("");
  if (auto problem = check_guessable(password, current, email)) return failure(400, *problem);
  return std::nullopt;
}

// A new password ends every other sign-in of the account; the one making
// the change stays signed in.
void store_password(ShopContext& context, const Caller& caller, const PasswordHash& hash) {
  // Salt, digest and iteration count belong together: a password can only be checked with all
  // three, so they are written in one statement.
  context.db.run("UPDATE accounts SET password_salt = ?2, password_hash = ?3, password_iterations = ?4 WHERE id = ?1",
                 caller.account_id, hash.salt_hex, hash.digest_hex, hash.iterations);
  revoke_other_sign_ins(context, caller);
}

// Both changes are checked before either is stored, so a refused one
// leaves the account as it was.
Reply update_credentials(ShopContext& context, const ApiRequest& request) {
  Fields fields(request.body);
  const std::string current = fields.required_text("current_password");
  const std::string password = fields.text("new_password");
  const std::string email = trim(fields.text("new_email"));
  if (fields.error()) return failure(400, *fields.error());
  const Caller& caller = request.caller;
  // Read again instead of relying on the preparation, which let go of the database before hashing;
  // another request may have changed the password meanwhile.
  const PasswordHash stored = account_password(context.db, caller.account_id).second;
  // Comes before any check of the new values, so a caller without the current password gets the
  // 403 and cannot find out here which addresses are registered.
  if (!presented_password_matches(context, request, stored)) {
    return failure(403, "current password is incorrect");
  }
  if (password.empty() && email.empty()) return failure(400, "give new_password, new_email or both");
  if (!email.empty()) {
    if (auto refusal = refuse_email(context, caller, email)) return *refusal;
  }
  std::optional<PasswordHash> hash;
  if (!password.empty()) {
    if (auto refusal = refuse_password(context, caller, password, current)) return *refusal;
    // Filled by prepare_credentials. If it is missing, the request fails here, before either
    // change is written.
    hash = request.new_password;
    if (!hash) return failure(500, "cannot store the new password");
  }
  // The first write. The route holds the database lock, so the address found free above is still
  // free.
  if (!email.empty()) context.db.run("UPDATE accounts SET email = ?2 WHERE id = ?1", caller.account_id, email);
  if (hash) store_password(context, caller, *hash);
  return success(
      {{"message", "Credentials updated."}, {"email_changed", !email.empty()}, {"password_changed", hash.has_value()}});
}

// `percent` decides how a voucher's value is shown: 10 as "10%" or as an amount in rupiah.
struct VoucherKind {
  std::string_view code;
  std::string_view label;
  bool percent;
};

constexpr VoucherKind kVoucherKinds[] = {
    {"N", "Potongan harga", false},
    {"P", "Diskon persen", true},
    {"O", "Subsidi ongkos kirim", false},
};

// Gives null for a code not in the table, which callers must allow for.
const VoucherKind* voucher_kind(const std::string& code) {
  const auto* it = std::find_if(std::begin(kVoucherKinds), std::end(kVoucherKinds),
                                [&code](const VoucherKind& k) { return k.code == code; });
  return it == std::end(kVoucherKinds) ? nullptr : it;
}

// Keeps a missing value apart from an empty one: NULL becomes JSON null, not "".
Json nullable_text(const Statement& row, int column) {
  return row.is_null(column) ? Json(nullptr) : Json(row.text(column));
}

// The end date itself still counts: a voucher that expires today is listed until the day is over.
Reply evouchers(ShopContext& context, const ApiRequest& request) {
  // Active: not past its end date and not used up (0 uses granted = unlimited).
  Statement rows = context.db.query(
      "SELECT nov, kategori, nilai, jumlah, used, limit_amount, start_date, expire_date, policy, pg "
      "FROM evouchers WHERE account_id = ?1 AND (expire_date IS NULL OR expire_date >= ?2) "
      "AND (jumlah = 0 OR used < jumlah) ORDER BY id",
      request.caller.account_id, calendar_date(context.now()));
  Json list = Json::array();
  while (rows.next()) {
    // A voucher with an unknown code is still listed, with an empty label and its value shown in
    // rupiah.
    const VoucherKind* kind = voucher_kind(rows.text(1));
    const int64_t nilai = rows.integer(2);
    const int64_t jumlah = rows.integer(3);
    // With jumlah 3 and one use, remaining_usage is 2; for an unlimited voucher it is -1, since 0
    // would read as used up.
    list.push_back({{"nov", rows.text(0)},
                    {"kategori", rows.text(1)},
                    {"kategori_label", kind ? kind->label : ""},
                    {"nilai", nilai},
                    {"nilai_formatted", kind && kind->percent ? std::to_string(nilai) + "%" : rupiah_text(nilai)},
                    {"jumlah", jumlah},
                    {"used", rows.integer(4)},
                    {"remaining_usage", jumlah == 0 ? -1 : jumlah - rows.integer(4)},
                    {"limit", rows.is_null(5) ? Json(nullptr) : Json(rows.integer(5))},
                    {"start", nullable_text(rows, 6)},
                    {"expire", nullable_text(rows, 7)},
                    {"policy", rows.text(8)},
                    {"pg", nullable_text(rows, 9)}});
  }
  // Taken before the list is moved into the reply, after which its size can no longer be relied
  // on.
  const size_t count = list.size();
  return success({{"count", count}, {"evouchers", std::move(list)}});
}

constexpr Label kBalanceActions[] = {
    {"R", "Refund pesanan"},
    {"U", "Dipakai untuk belanja"},
    {"B", "Bonus / cashback"},
};

// Lists the newest entry first, with the id settling the order of entries made in the same second.
// The current balance is the figure kept on the account, not a sum of the history, and is 0 if the
// account is not found.
Reply balance(ShopContext& context, const ApiRequest& request) {
  const int64_t account = request.caller.account_id;
  Statement rows = context.db.query(
      "SELECT nilai, action, note, created_at FROM balance_history WHERE account_id = ?1 "
      "ORDER BY created_at DESC, id DESC",
      account);
  Json history = Json::array();
  while (rows.next()) {
    history.push_back({{"nilai", rows.integer(0)},
                       {"action", rows.text(1)},
                       {"action_label", label_for(kBalanceActions, rows.text(1))},
                       {"date", display_time(rows.integer(3))},
                       {"note", rows.text(2)}});
  }
  const size_t count = history.size();
  return success(
      {{"current_balance", context.db.integer("SELECT balance FROM accounts WHERE id = ?1", account).value_or(0)},
       {"history_count", count},
       {"history", std::move(history)}});
}

// Every route demands a signed-in caller, which is why the handlers use request.caller without
// checking it. The password route also needs its preparation step: without it no new hash would
// reach update_credentials and every password change would fail.
constexpr Route kRoutes[] = {
    {"GET", "profile.php", Access::signed_in, profile},
    {"POST", "account/update.php", Access::signed_in, update_profile},
    {"POST", "account/password.php", Access::signed_in, update_credentials, Lock::database, prepare_credentials},
    {"GET", "account/evouchers.php", Access::signed_in, evouchers},
    {"GET", "account/balance.php", Access::signed_in, balance},
};

}  // namespace

// The span points at a constant table that lives as long as the program, so callers may keep it.
std::span<const Route> account_routes() { return kRoutes; }

}  // namespace tarvo::shop
