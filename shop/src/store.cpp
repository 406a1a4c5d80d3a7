/*
 * Prepares the shop's database and writes accounts and orders into it. At start the schema version
 * decides whether the file is used as it is, filled from nothing or refused, and the indexes are
 * made afterwards. An account is created together with its optional sample data in one
 * transaction, and the sample orders go through the same order-writing function that is offered to
 * other code. Errors gather on the connection while the rows are written; the commit turns into a
 * rollback if there is one, and the error is then taken and returned as text.
 */
#include "store.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "catalogue.h"
#include "credentials.h"
#include "reference_data.h"
#include "sqlite_db.h"
#include "time_text.h"

namespace tarvo::shop {
namespace {

// Written to SQLite's user_version when the schema is created and compared on every start. There
// are no upgrade steps here: raising it makes prepare_database refuse files that carry the old
// number.
constexpr int kSchemaVersion = 1;
constexpr int64_t kDay = 86400;

// Run once, on an empty database, so a change here does not reach files that already exist. Order
// lines copy the name and price and do not reference products, so an old order keeps what was sold
// even when the catalogue changes. The invoice and quotation numbers may be null, and UNIQUE lets
// several nulls stand side by side in SQLite; an order needs that because its number is made from
// its row id.
constexpr const char* kSchema = R"sql(
CREATE TABLE categories(
  kat TEXT PRIMARY KEY, name TEXT NOT NULL,
  parent TEXT REFERENCES categories(kat), position INTEGER NOT NULL);
CREATE TABLE products(
  kode TEXT PRIMARY KEY, name TEXT NOT NULL, brand TEXT NOT NULL, type TEXT NOT NULL,
  kat TEXT NOT NULL REFERENCES categories(kat), price INTEGER NOT NULL,
  base_price INTEGER NOT NULL, status TEXT NOT NULL, weight_kg REAL NOT NULL,
  description TEXT NOT NULL, is_new INTEGER NOT NULL, popularity INTEGER NOT NULL,
  arrival INTEGER NOT NULL);
CREATE INDEX products_by_kat ON products(kat);
CREATE TABLE product_specs(
  kode TEXT NOT NULL REFERENCES products(kode), position INTEGER NOT NULL,
  name TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY(kode, position));
CREATE TABLE product_ratings(
  kode TEXT NOT NULL REFERENCES products(kode), rating TEXT NOT NULL, value REAL NOT NULL,
  PRIMARY KEY(kode, rating));
CREATE TABLE accounts(
  id INTEGER PRIMARY KEY, email TEXT NOT NULL UNIQUE COLLATE NOCASE, name TEXT NOT NULL,
  phone TEXT NOT NULL DEFAULT '', telp TEXT NOT NULL DEFAULT '', fax TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '', province_id INTEGER NOT NULL DEFAULT 0,
  city TEXT NOT NULL DEFAULT '', postal_code TEXT NOT NULL DEFAULT '',
  password_salt TEXT NOT NULL, password_hash TEXT NOT NULL, password_iterations INTEGER NOT NULL,
  member_since INTEGER NOT NULL, balance INTEGER NOT NULL DEFAULT 0);
CREATE TABLE sessions(
  id INTEGER PRIMARY KEY, token_hash TEXT NOT NULL UNIQUE,
  account_id INTEGER REFERENCES accounts(id), family INTEGER NOT NULL DEFAULT 0,
  version INTEGER NOT NULL DEFAULT 1, created_at INTEGER NOT NULL, expires_at INTEGER NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0);
CREATE TABLE refresh_tokens(
  id INTEGER PRIMARY KEY, token_hash TEXT NOT NULL UNIQUE,
  account_id INTEGER NOT NULL REFERENCES accounts(id), family INTEGER NOT NULL,
  version INTEGER NOT NULL, created_at INTEGER NOT NULL, expires_at INTEGER NOT NULL,
  spent INTEGER NOT NULL DEFAULT 0);
CREATE TABLE cart_lines(
  id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id),
  kode TEXT NOT NULL REFERENCES products(kode), qty INTEGER NOT NULL, added_at INTEGER NOT NULL,
  UNIQUE(account_id, kode));
CREATE TABLE addresses(
  id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id),
  label TEXT NOT NULL, recipient_name TEXT NOT NULL, address TEXT NOT NULL,
  province_id INTEGER NOT NULL, city TEXT NOT NULL, postal_code TEXT NOT NULL,
  phone TEXT NOT NULL, telp TEXT NOT NULL, fax TEXT NOT NULL, is_default INTEGER NOT NULL);
CREATE TABLE orders(
  id INTEGER PRIMARY KEY, noinv TEXT UNIQUE, account_id INTEGER NOT NULL REFERENCES accounts(id),
  created_at INTEGER NOT NULL, status TEXT NOT NULL, courier_id TEXT NOT NULL,
  courier_name TEXT NOT NULL, subtotal INTEGER NOT NULL, shipping_cost INTEGER NOT NULL,
  insurance_cost INTEGER NOT NULL, voucher_discount INTEGER NOT NULL, saldo_used INTEGER NOT NULL,
  grand_total INTEGER NOT NULL, ship_name TEXT NOT NULL, ship_address TEXT NOT NULL,
  ship_city TEXT NOT NULL, tracking_no TEXT NOT NULL);
CREATE TABLE order_lines(
  order_id INTEGER NOT NULL REFERENCES orders(id), position INTEGER NOT NULL,
  kode TEXT NOT NULL, name TEXT NOT NULL, price INTEGER NOT NULL, qty INTEGER NOT NULL,
  PRIMARY KEY(order_id, position));
CREATE TABLE payment_confirmations(
  id INTEGER PRIMARY KEY, order_id INTEGER NOT NULL REFERENCES orders(id),
  amount INTEGER NOT NULL, sender_name TEXT NOT NULL, sender_bank TEXT NOT NULL,
  sender_account TEXT NOT NULL, target_name TEXT NOT NULL, target_bank TEXT NOT NULL,
  target_account TEXT NOT NULL, notes TEXT NOT NULL, created_at INTEGER NOT NULL);
CREATE TABLE rfqs(
  id INTEGER PRIMARY KEY, rfq_id TEXT UNIQUE, account_id INTEGER NOT NULL REFERENCES accounts(id),
  created_at INTEGER NOT NULL);
CREATE TABLE rfq_lines(
  rfq INTEGER NOT NULL REFERENCES rfqs(id), kode TEXT NOT NULL, name TEXT NOT NULL,
  qty INTEGER NOT NULL, price INTEGER NOT NULL);
CREATE TABLE wishlist(
  account_id INTEGER NOT NULL REFERENCES accounts(id), kode TEXT NOT NULL REFERENCES products(kode),
  created_at INTEGER NOT NULL, PRIMARY KEY(account_id, kode));
CREATE TABLE evouchers(
  id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id),
  nov TEXT NOT NULL, kategori TEXT NOT NULL, nilai INTEGER NOT NULL, jumlah INTEGER NOT NULL,
  used INTEGER NOT NULL, limit_amount INTEGER, start_date TEXT, expire_date TEXT,
  policy TEXT NOT NULL, pg TEXT);
CREATE TABLE balance_history(
  id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id),
  nilai INTEGER NOT NULL, action TEXT NOT NULL, note TEXT NOT NULL, created_at INTEGER NOT NULL);
)sql";

// Indexes made on every start, so that a database file of an earlier
// version gets them too. They keep the upkeep of the token tables, which
// runs under the database lock, from reading the whole tables: dropping
// expired tokens, capping the sessions not signed in yet (in the order of
// their ids, which an index holds after its columns), ending sign-ins.
constexpr const char* kIndexes = R"sql(
CREATE INDEX IF NOT EXISTS sessions_by_expiry ON sessions(expires_at);
CREATE INDEX IF NOT EXISTS sessions_by_account ON sessions(account_id);
CREATE INDEX IF NOT EXISTS refresh_tokens_by_expiry ON refresh_tokens(expires_at);
CREATE INDEX IF NOT EXISTS refresh_tokens_by_sign_in ON refresh_tokens(account_id, family);
)sql";

// The id is padded to at least six digits, so order 42 ends in "000042", while order 1234567 keeps
// all seven digits. Uniqueness comes from the id, not from the date.
std::string invoice_number(int64_t created_at, int64_t order_id) {
  char sequence[16];
  std::snprintf(sequence, sizeof sequence, "%06lld", static_cast<long long>(order_id));
  return "INV/" + compact_date(created_at) + "/" + sequence;
}

// Ordering by kode makes the choice repeatable for the same catalogue: skip 0 gives the first
// match and skip 1 the second. Products are matched on this exact category, not on its
// subcategories. When there are too few, the result is an empty string and no error is noted.
std::string first_in_stock(Database& db, const char* kat, int skip) {
  return db
      .text(
          "SELECT kode FROM products WHERE kat = ?1 AND status <> 'KS' ORDER BY kode "
          "LIMIT 1 OFFSET ?2",
          kat, skip)
      .value_or("");
}

OrderLine line_for(Database& db, const std::string& kode, int64_t qty) {
  Statement row = db.query("SELECT name, price FROM products WHERE kode = ?1", kode);
  // A kode without a product still gives a line, with the kode as its name and a price of 0, so a
  // gap in the catalogue does not stop the order from being written.
  if (!row.next()) return {kode, kode, 0, qty};
  return {kode, row.text(0), row.integer(1), qty};
}

struct SampleAddress {
  const char* label;
  const char* recipient;
  const char* street;
  int province_id;
  const char* city;
  const char* postal_code;
  const char* phone;
};

// The order matters: the first entry also fills the account's own profile and becomes the default
// address, and the sample orders refer to entries by index.
constexpr SampleAddress kSampleAddresses[] = {
    {"Rumah", "Budi Santoso", "Jl. Kemang Raya No. 45, RT 003/RW 002, Bangka, Mampang Prapatan", 31, "Jakarta Selatan",
     "12730", "081234567890"},
    {"Gudang", "Joko Prasetyo", "Jl. Raya Narogong Km 7 No. 12, Bantargebang", 32, "Bekasi", "17151", "081398765432"},
};

void add_sample_profile(Database& db, int64_t account_id) {
  const SampleAddress& home = kSampleAddresses[0];
  db.run(
      "UPDATE accounts SET phone = ?2, address = ?3, province_id = ?4, city = ?5, "
      "postal_code = ?6 WHERE id = ?1",
      account_id, home.phone, home.street, home.province_id, home.city, home.postal_code);
  // True for the first insert only, so the account gets exactly one default address from this
  // loop.
  bool is_default = true;
  for (const SampleAddress& a : kSampleAddresses) {
    db.run(
        "INSERT INTO addresses(account_id, label, recipient_name, address, province_id, city, "
        "postal_code, phone, telp, fax, is_default) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, '', '', ?9)",
        account_id, a.label, a.recipient, a.street, a.province_id, a.city, a.postal_code, a.phone, is_default);
    is_default = false;
  }
}

// Dates are counted from now, so at creation the set holds vouchers that are running, one that
// expired five days ago and some without a start or an end. The codes must match those named in
// kSampleOrders, which are redeemed later.
void add_sample_vouchers(Database& db, int64_t account_id, int64_t now) {
  constexpr const char* kVoucher =
      "INSERT INTO evouchers(account_id, nov, kategori, nilai, jumlah, used, limit_amount, "
      "start_date, expire_date, policy, pg) VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6, ?7, ?8, ?9, ?10)";
  // Empty optionals bind as SQL NULL, which is kept apart from a limit of 0 or an empty date.
  const std::optional<int64_t> no_limit;
  const std::optional<std::string> open;
  const auto day = [now](int64_t offset) { return std::optional(calendar_date(now + offset * kDay)); };
  db.run(kVoucher, account_id, "LMD50RB-7K2Q", "N", 50000, 1, std::optional<int64_t>(500000), day(-10), day(50),
         "Potongan Rp 50.000 untuk belanja minimal Rp 500.000. Tidak dapat digabung dengan promo lain.", open);
  db.run(kVoucher, account_id, "POMPA10-X93M", "P", 10, 3, std::optional<int64_t>(250000), open, day(90),
         "Diskon 10% maksimal Rp 250.000 untuk produk kategori Pompa Air.", std::optional<std::string>("Transfer BCA"));
  db.run(kVoucher, account_id, "ONGKIR20-JB88", "O", 20000, 0, no_limit, day(-90), day(120),
         "Subsidi ongkos kirim hingga Rp 20.000 untuk tujuan Jabodetabek, tanpa batas pemakaian.", open);
  db.run(kVoucher, account_id, "LMD15RB-NX7P", "N", 15000, 2, no_limit, day(-30), open,
         "Potongan Rp 15.000 tanpa minimum belanja, tanpa batas waktu.", open);
  db.run(kVoucher, account_id, "LMD25RB-EXP1", "N", 25000, 1, no_limit, day(-40), day(-5),
         "Potongan Rp 25.000 tanpa minimum belanja.", open);
}

// The discount an e-voucher gives the order, counted as one of its uses:
// "N" takes its value off (the limit is the minimum spend), "P" a percentage
// of the goods up to the limit, "O" the shipping up to its value.
int64_t redeem_voucher(Database& db, int64_t account_id, const std::string& nov, const OrderDraft& order) {
  Statement row = db.query("SELECT kategori, nilai, limit_amount FROM evouchers WHERE account_id = ?1 AND nov = ?2",
                           account_id, nov);
  // An unknown code, or one that belongs to another account, gives no discount and counts no use.
  if (!row.next()) return 0;
  const std::string kind = row.text(0);
  const int64_t nilai = row.integer(1);
  const bool limited = !row.is_null(2);
  const int64_t limit = limited ? row.integer(2) : 0;
  int64_t discount = 0;
  // Without a limit the minimum is 0, so the full value comes off whatever the goods cost.
  if (kind == "N" && order.subtotal() >= limit) discount = nilai;
  if (kind == "P") {
    // Multiplying before dividing keeps the precision, and the division drops the fraction. At 10
    // percent, goods of 3000000 give 300000, which a limit of 250000 cuts to 250000; goods of
    // 1999999 give 199999.
    discount = order.subtotal() * nilai / 100;
    if (limited) discount = std::min(discount, limit);
  }
  // The discount cannot exceed the shipping cost: with a value of 20000, shipping of 18000 is
  // covered in full, and shipping of 56000 drops to 36000.
  if (kind == "O") discount = std::min(order.shipping_cost, nilai);
  db.run("UPDATE evouchers SET used = used + 1 WHERE account_id = ?1 AND nov = ?2", account_id, nov);
  return discount;
}

// The defaults matter: a sample order that lists one line leaves the second array slot with a null
// kat, which sample_draft skips.
struct SampleLine {
  const char* kat = nullptr;  // none: no line
  int skip = 0;               // which in-stock product of the category
  int64_t qty = 0;
};

// Prices are not given here, because they come from the catalogue when the draft is built.
// Shipping, insurance and saldo are fixed amounts, while the voucher discount is worked out from
// the finished lines.
struct SampleOrder {
  int64_t age_hours;
  const char* status;
  const char* courier_id;
  int64_t shipping_cost;
  int64_t insurance_cost;
  const char* voucher;  // nov of the e-voucher applied, or empty
  int64_t saldo_used;
  int64_t cashback;  // credited to the balance after delivery
  const char* tracking_no;
  int address;  // index into kSampleAddresses
  SampleLine lines[2];
};

// One order in every status, oldest first: a cancelled one refunded to the
// balance, which later orders spend; vouchers of each kind redeemed.
constexpr SampleOrder kSampleOrders[] = {
    {60 * 24, "C", "JNE", 27000, 0, "", 0, 0, "", 0, {{"GENSTB", 0, 1}}},
    {40 * 24,
     "D",
     "JNE",
     18000,
     5600,
     "ONGKIR20-JB88",
     50000,
     25000,
     "JNE0142857319066",
     0,
     {{"TOLBOR", 0, 1}, {"TOLKNC", 0, 2}}},
    {12 * 24, "T", "GTS", 35000, 0, "LMD15RB-NX7P", 100000, 0, "", 1, {{"GENBNS", 0, 1}}},
    {5 * 24, "P", "JNT", 25500, 0, "POMPA10-X93M", 0, 0, "", 1, {{"POMJET", 0, 1}}},
    {3 * 24, "K", "SICEPAT", 56000, 0, "ONGKIR20-JB88", 0, 0, "004512873311", 0, {{"POMDKL", 0, 1}}},
    {26, "B", "JNE", 18000, 0, "", 0, 0, "", 1, {{"LASMMA", 0, 1}}},
    {3, "O", "LMD", 12000, 0, "", 0, 0, "", 0, {{"TOLKNC", 1, 2}}},
};

// Turns one table row into a draft without writing the order itself, though redeeming its voucher
// does update the database. The account's vouchers must therefore exist before this is called.
OrderDraft sample_draft(Database& db, int64_t account_id, int64_t now, const SampleOrder& sample) {
  const SampleAddress& address = kSampleAddresses[sample.address];
  OrderDraft order;
  order.account_id = account_id;
  order.created_at = now - sample.age_hours * 3600;
  order.status = sample.status;
  order.courier_id = sample.courier_id;
  // The result is used without a null check, so each courier id in kSampleOrders must be one that
  // find_courier knows.
  order.courier_name = find_courier(sample.courier_id)->name;
  order.shipping_cost = sample.shipping_cost;
  order.insurance_cost = sample.insurance_cost;
  order.saldo_used = sample.saldo_used;
  order.ship_name = address.recipient;
  order.ship_address = address.street;
  order.ship_city = address.city;
  order.tracking_no = sample.tracking_no;
  for (const SampleLine& line : sample.lines) {
    if (line.kat) order.lines.push_back(line_for(db, first_in_stock(db, line.kat, line.skip), line.qty));
  }
  // This has to come after the lines and the shipping cost are set, since the discount is computed
  // from both.
  if (*sample.voucher) order.voucher_discount = redeem_voucher(db, account_id, sample.voucher, order);
  return order;
}

// The sign of nilai carries the direction: negative for balance spent on an order, positive for a
// refund or cashback. The account's balance column is not touched here.
void add_balance_movement(Database& db, int64_t account_id, int64_t nilai, const char* action, const std::string& note,
                          int64_t at) {
  db.run(
      "INSERT INTO balance_history(account_id, nilai, action, note, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5)",
      account_id, nilai, action, note, at);
}

// The payment confirmation an order awaiting verification was sent with.
void add_sample_confirmation(Database& db, const std::string& noinv, const OrderDraft& order) {
  const BankAccount& bank = bank_accounts().front();
  // Selecting from orders turns the invoice number into the order's id. If no order has that
  // number, nothing is inserted and no error is noted. The confirmation is dated two hours after
  // the order.
  db.run(
      "INSERT INTO payment_confirmations(order_id, amount, sender_name, sender_bank, sender_account, "
      "target_name, target_bank, target_account, notes, created_at) "
      "SELECT id, ?2, ?3, 'BCA', '8730012345', ?4, ?5, ?6, '', ?7 FROM orders WHERE noinv = ?1",
      noinv, order.grand_total(), order.ship_name, bank.holder, bank.bank, bank.number, order.created_at + 2 * 3600);
}

// Orders with their balance movements; the balance is the sum of them.
void add_sample_orders(Database& db, int64_t account_id, int64_t now) {
  for (const SampleOrder& sample : kSampleOrders) {
    const OrderDraft order = sample_draft(db, account_id, now, sample);
    // The order is written first because its invoice number goes into the notes of the movements
    // below.
    const std::string noinv = create_order(db, order);
    if (order.saldo_used > 0) {
      add_balance_movement(db, account_id, -order.saldo_used, "U", "Dipakai untuk pembayaran " + noinv,
                           order.created_at);
    }
    if (order.status == "C") {
      // The grand total already has the spent balance taken off, so that part is added back to
      // refund the whole payment. Goods of 100000 with 27000 shipping and 30000 from the balance
      // give a total of 97000 and a refund of 127000.
      add_balance_movement(db, account_id, order.grand_total() + order.saldo_used, "R",
                           "Refund pembatalan pesanan " + noinv, order.created_at + 2 * kDay);
    }
    if (sample.cashback > 0) {
      add_balance_movement(db, account_id, sample.cashback, "B", "Cashback pesanan " + noinv,
                           order.created_at + 5 * kDay);
    }
    if (order.status == "B") add_sample_confirmation(db, noinv, order);
  }
  // Recomputing the column from the history keeps the two in step, whatever the loop added. The
  // sum over no rows is NULL, which the NOT NULL column would reject, hence the coalesce.
  db.run(
      "UPDATE accounts SET balance = (SELECT coalesce(sum(nilai), 0) FROM balance_history "
      "WHERE account_id = ?1) WHERE id = ?1",
      account_id);
}

// A cart line, so that a demo can estimate, check out or ask for a
// quotation right after signing in.
void add_sample_cart(Database& db, int64_t account_id, int64_t now) {
  // The second product in stock is taken, whereas the sample order from this category uses the
  // first. The kode must exist, because cart_lines references products and foreign keys are
  // enforced; a failure here undoes the whole account.
  db.run("INSERT INTO cart_lines(account_id, kode, qty, added_at) VALUES (?1, ?2, 1, ?3)", account_id,
         first_in_stock(db, "POMDKL", 1), now - kDay);
}

// The first entry was saved before the wishlist kept dates.
void add_sample_wishlist(Database& db, int64_t account_id, int64_t now) {
  const char* kats[] = {"POMJET", "GENBNS", "KEBJET"};
  int64_t added = kUnknownWishlistTime;
  for (const char* kat : kats) {
    db.run("INSERT INTO wishlist(account_id, kode, created_at) VALUES (?1, ?2, ?3)", account_id,
           first_in_stock(db, kat, 1), added);
    // The first entry gets the unknown time, the second is dated 14 days before now, and the third
    // six days later, which is 8 days before now.
    added = added == kUnknownWishlistTime ? now - 14 * kDay : added + 6 * kDay;
  }
}

// Creates the schema and the catalogue in an empty database.
std::optional<std::string> create_schema(Database& db, int64_t version) {
  // SQLite reports version 0 both for a new file and for one whose creator never set it, so the
  // object count tells them apart. A file with version 0 and existing tables is refused rather
  // than written into.
  if (version != 0 || db.integer("SELECT count(*) FROM sqlite_master").value_or(0) != 0) {
    return "the database was not created by this shop (schema version " + std::to_string(version) + ")";
  }
  // The tables, the catalogue and the version number are committed together. If one step fails,
  // the file stays at version 0 without tables, and the next start can try again from the
  // beginning.
  Transaction transaction(db);
  db.exec(kSchema);
  seed_catalogue(db);
  db.exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
  transaction.commit();
  if (auto error = db.take_error()) return "cannot create the catalogue: " + *error;
  return std::nullopt;
}

}  // namespace

int64_t OrderDraft::subtotal() const {
  int64_t total = 0;
  for (const OrderLine& line : lines) total += line.price * line.qty;
  return total;
}

// Discount and saldo are both subtracted, so this is what is left to pay. Goods of 200000,
// shipping 18000, insurance 5600, a discount of 18000 and 50000 of saldo give 155600.
int64_t OrderDraft::grand_total() const {
  return subtotal() + shipping_cost + insurance_cost - voucher_discount - saldo_used;
}

// Opens no transaction of its own, so the caller needs one around it if a failure is not to leave
// part of an order behind. Errors are noted on the connection, and the returned number is valid
// only if none was noted.
std::string create_order(Database& db, const OrderDraft& o) {
  db.run(
      "INSERT INTO orders(account_id, created_at, status, courier_id, courier_name, subtotal, "
      "shipping_cost, insurance_cost, voucher_discount, saldo_used, grand_total, ship_name, "
      "ship_address, ship_city, tracking_no) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)",
      o.account_id, o.created_at, o.status, o.courier_id, o.courier_name, o.subtotal(), o.shipping_cost,
      o.insurance_cost, o.voucher_discount, o.saldo_used, o.grand_total(), o.ship_name, o.ship_address, o.ship_city,
      o.tracking_no);
  // Read before the lines are inserted, because each insert replaces the connection's last row id.
  const int64_t order_id = db.last_insert_id();
  const std::string noinv = invoice_number(o.created_at, order_id);
  db.run("UPDATE orders SET noinv = ?2 WHERE id = ?1", order_id, noinv);
  int position = 0;
  for (const OrderLine& line : o.lines) {
    db.run(
        "INSERT INTO order_lines(order_id, position, kode, name, price, qty) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        order_id, position++, line.kode, line.name, line.price, line.qty);
  }
  return noinv;
}

std::optional<std::string> prepare_database(Database& db) {
  // A new file reads as 0. The fallback of -1 matches no valid version, so a missing answer cannot
  // pass for an empty database.
  const int64_t version = db.integer("PRAGMA user_version").value_or(-1);
  if (auto error = db.take_error()) return "cannot read database: " + *error;
  if (version != kSchemaVersion) {
    if (auto problem = create_schema(db, version)) return problem;
  }
  // Runs for new and existing files alike, and only after the tables are known to be there.
  db.exec(kIndexes);
  if (auto error = db.take_error()) return "cannot index the database: " + *error;
  return std::nullopt;
}

// Returns the account's id, or nothing with the reason in error. An existing account is returned
// unchanged: its name and password are not updated and no sample data is added. The email column
// ignores ASCII case, so the same address in other capitals finds the same account.
std::optional<int64_t> ensure_account(Database& db, const NewAccount& account, int iterations, int64_t now,
                                      std::string& error) {
  if (auto id = db.integer("SELECT id FROM accounts WHERE email = ?1", account.email)) return id;
  // Hashing is slow by design and may fail, so it is done before the transaction opens, when there
  // is nothing to roll back.
  const auto hash = hash_password(account.password, iterations);
  if (!hash) {
    error = "cannot hash the password of " + account.email;
    return std::nullopt;
  }
  Transaction transaction(db);
  // A sample account is dated 400 days back, well before its oldest sample order at 60 days.
  db.run(
      "INSERT INTO accounts(email, name, password_salt, password_hash, password_iterations, "
      "member_since) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      account.email, account.name, hash->salt_hex, hash->digest_hex, hash->iterations,
      now - (account.sample_data ? 400 * kDay : 0));
  // Taken before the sample rows go in, since their inserts would change the last row id.
  const int64_t id = db.last_insert_id();
  if (account.sample_data) {
    add_sample_profile(db, id);
    // Vouchers come before orders, because the orders redeem them by code and would otherwise get
    // no discount.
    add_sample_vouchers(db, id, now);
    add_sample_orders(db, id, now);
    add_sample_wishlist(db, id, now);
    add_sample_cart(db, id, now);
  }
  transaction.commit();
  // The commit has already rolled back if an error was noted, so the id read above must not be
  // returned in that case.
  if (auto failure = db.take_error()) {
    error = "cannot create account " + account.email + ": " + *failure;
    return std::nullopt;
  }
  return id;
}

}  // namespace tarvo::shop
