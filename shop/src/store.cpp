#include "store.h"

#include <cstdio>

#include "catalogue.h"
#include "credentials.h"
#include "sqlite_db.h"
#include "time_text.h"

namespace tarvo::shop {
namespace {

constexpr int kSchemaVersion = 1;
constexpr int64_t kDay = 86400;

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
CREATE TABLE telemetry_events(
  id INTEGER PRIMARY KEY, received_at INTEGER NOT NULL, event_name TEXT NOT NULL,
  body TEXT NOT NULL);
)sql";

std::string invoice_number(int64_t created_at, int64_t order_id) {
  char sequence[16];
  std::snprintf(sequence, sizeof sequence, "%06lld", static_cast<long long>(order_id));
  return "INV/" + compact_date(created_at) + "/" + sequence;
}

std::string first_in_stock(Database& db, const char* kat, int skip) {
  return db.text("SELECT kode FROM products WHERE kat = ?1 AND status <> 'KS' ORDER BY kode "
                 "LIMIT 1 OFFSET ?2",
                 kat, skip)
      .value_or("");
}

OrderLine line_for(Database& db, const std::string& kode, int64_t qty) {
  Statement row = db.query("SELECT name, price FROM products WHERE kode = ?1", kode);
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

constexpr SampleAddress kSampleAddresses[] = {
    {"Rumah", "Budi Santoso", "Jl. Kemang Raya No. 45, RT 003/RW 002, Bangka, Mampang Prapatan", 31,
     "Jakarta Selatan", "12730", "081234567890"},
    {"Gudang", "Joko Prasetyo", "Jl. Raya Narogong Km 7 No. 12, Bantargebang", 32, "Bekasi", "17151",
     "081398765432"},
};

void add_sample_profile(Database& db, int64_t account_id) {
  const SampleAddress& home = kSampleAddresses[0];
  db.run("UPDATE accounts SET phone = ?2, address = ?3, province_id = ?4, city = ?5, "
         "postal_code = ?6 WHERE id = ?1",
         account_id, home.phone, home.street, home.province_id, home.city, home.postal_code);
  bool is_default = true;
  for (const SampleAddress& a : kSampleAddresses) {
    db.run("INSERT INTO addresses(account_id, label, recipient_name, address, province_id, city, "
           "postal_code, phone, telp, fax, is_default) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, '', '', ?9)",
           account_id, a.label, a.recipient, a.street, a.province_id, a.city, a.postal_code, a.phone,
           is_default);
    is_default = false;
  }
}

OrderDraft past_order(int64_t account_id, int64_t created_at, const char* status) {
  const SampleAddress& home = kSampleAddresses[0];
  OrderDraft order;
  order.account_id = account_id;
  order.created_at = created_at;
  order.status = status;
  order.ship_name = home.recipient;
  order.ship_address = home.street;
  order.ship_city = home.city;
  return order;
}

// A cancelled order refunded to the balance, a delivered order paid partly
// from that balance, and one on its way.
void add_sample_orders(Database& db, int64_t account_id, int64_t now) {
  OrderDraft cancelled = past_order(account_id, now - 60 * kDay, "C");
  cancelled.courier_id = "JNE";
  cancelled.courier_name = "JNE Reguler";
  cancelled.shipping_cost = 27000;
  cancelled.lines = {line_for(db, first_in_stock(db, "GENSTB", 0), 1)};
  const std::string cancelled_inv = create_order(db, cancelled);
  const int64_t refund = cancelled.grand_total();

  OrderDraft delivered = past_order(account_id, now - 40 * kDay, "D");
  delivered.courier_id = "JNE";
  delivered.courier_name = "JNE Reguler";
  delivered.shipping_cost = 18000;
  delivered.insurance_cost = 5600;
  delivered.saldo_used = 50000;
  delivered.tracking_no = "JNE0142857319066";
  delivered.lines = {line_for(db, first_in_stock(db, "TOLBOR", 0), 1),
                     line_for(db, first_in_stock(db, "TOLKNC", 0), 2)};
  const std::string delivered_inv = create_order(db, delivered);

  OrderDraft shipped = past_order(account_id, now - 3 * kDay, "K");
  shipped.courier_id = "SICEPAT";
  shipped.courier_name = "SiCepat REG";
  shipped.shipping_cost = 56000;
  shipped.tracking_no = "004512873311";
  shipped.lines = {line_for(db, first_in_stock(db, "POMDKL", 0), 1)};
  create_order(db, shipped);

  const char* kHistory = "INSERT INTO balance_history(account_id, nilai, action, note, created_at) "
                         "VALUES (?1, ?2, ?3, ?4, ?5)";
  db.run(kHistory, account_id, refund, "R", "Refund pembatalan pesanan " + cancelled_inv,
         now - 58 * kDay);
  db.run(kHistory, account_id, -delivered.saldo_used, "U", "Dipakai untuk pembayaran " + delivered_inv,
         now - 40 * kDay);
  db.run("UPDATE accounts SET balance = ?2 WHERE id = ?1", account_id, refund - delivered.saldo_used);
}

void add_sample_vouchers(Database& db, int64_t account_id, int64_t now) {
  const char* kVoucher =
      "INSERT INTO evouchers(account_id, nov, kategori, nilai, jumlah, used, limit_amount, "
      "start_date, expire_date, policy, pg) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";
  const std::optional<int64_t> no_limit;
  const std::optional<std::string> open;
  db.run(kVoucher, account_id, "LMD50RB-7K2Q", "N", 50000, 1, 0, std::optional<int64_t>(500000),
         std::optional(calendar_date(now - 10 * kDay)), std::optional(calendar_date(now + 50 * kDay)),
         "Potongan Rp 50.000 untuk belanja minimal Rp 500.000. Tidak dapat digabung dengan promo lain.",
         open);
  db.run(kVoucher, account_id, "POMPA10-X93M", "P", 10, 3, 1, std::optional<int64_t>(250000), open,
         std::optional(calendar_date(now + 90 * kDay)),
         "Diskon 10% maksimal Rp 250.000 untuk produk kategori Pompa Air.",
         std::optional<std::string>("Transfer BCA"));
  db.run(kVoucher, account_id, "ONGKIR20-JB88", "O", 20000, 0, 2, no_limit, open, open,
         "Subsidi ongkos kirim hingga Rp 20.000 untuk tujuan Jabodetabek.", open);
  db.run(kVoucher, account_id, "LMD25RB-EXP1", "N", 25000, 1, 0, no_limit,
         std::optional(calendar_date(now - 40 * kDay)), std::optional(calendar_date(now - 5 * kDay)),
         "Potongan Rp 25.000 tanpa minimum belanja.", open);
}

void add_sample_wishlist(Database& db, int64_t account_id, int64_t now) {
  const char* kats[] = {"POMJET", "GENBNS", "KEBJET"};
  int64_t added = now - 20 * kDay;
  for (const char* kat : kats) {
    db.run("INSERT INTO wishlist(account_id, kode, created_at) VALUES (?1, ?2, ?3)", account_id,
           first_in_stock(db, kat, 1), added);
    added += 6 * kDay;
  }
}

}  // namespace

int64_t OrderDraft::subtotal() const {
  int64_t total = 0;
  for (const OrderLine& line : lines) total += line.price * line.qty;
  return total;
}

int64_t OrderDraft::grand_total() const {
  return subtotal() + shipping_cost + insurance_cost - voucher_discount - saldo_used;
}

std::string create_order(Database& db, const OrderDraft& o) {
  db.run("INSERT INTO orders(account_id, created_at, status, courier_id, courier_name, subtotal, "
         "shipping_cost, insurance_cost, voucher_discount, saldo_used, grand_total, ship_name, "
         "ship_address, ship_city, tracking_no) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)",
         o.account_id, o.created_at, o.status, o.courier_id, o.courier_name, o.subtotal(),
         o.shipping_cost, o.insurance_cost, o.voucher_discount, o.saldo_used, o.grand_total(),
         o.ship_name, o.ship_address, o.ship_city, o.tracking_no);
  const int64_t order_id = db.last_insert_id();
  const std::string noinv = invoice_number(o.created_at, order_id);
  db.run("UPDATE orders SET noinv = ?2 WHERE id = ?1", order_id, noinv);
  int position = 0;
  for (const OrderLine& line : o.lines) {
    db.run("INSERT INTO order_lines(order_id, position, kode, name, price, qty) "
           "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
           order_id, position++, line.kode, line.name, line.price, line.qty);
  }
  return noinv;
}

std::optional<std::string> prepare_database(Database& db) {
  const int64_t version = db.integer("PRAGMA user_version").value_or(-1);
  if (auto error = db.take_error()) return "cannot read database: " + *error;
  if (version == kSchemaVersion) return std::nullopt;
  if (version != 0 || db.integer("SELECT count(*) FROM sqlite_master").value_or(0) != 0) {
    return "the database was not created by this shop (schema version " + std::to_string(version) + ")";
  }
  Transaction transaction(db);
  db.exec(kSchema);
  seed_catalogue(db);
  db.exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
  transaction.commit();
  if (auto error = db.take_error()) return "cannot create the catalogue: " + *error;
  return std::nullopt;
}

std::optional<int64_t> ensure_account(Database& db, const NewAccount& account, int iterations,
                                      int64_t now, std::string& error) {
  if (auto id = db.integer("SELECT id FROM accounts WHERE email = ?1", account.email)) return id;
  const auto hash = hash_password(account.password, iterations);
  if (!hash) {
    error = "cannot hash the password of " + account.email;
    return std::nullopt;
  }
  Transaction transaction(db);
  db.run("INSERT INTO accounts(email, name, password_salt, password_hash, password_iterations, "
         "member_since) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
         account.email, account.name, hash->salt_hex, hash->digest_hex, hash->iterations,
         now - (account.sample_data ? 400 * kDay : 0));
  const int64_t id = db.last_insert_id();
  if (account.sample_data) {
    add_sample_profile(db, id);
    add_sample_orders(db, id, now);
    add_sample_vouchers(db, id, now);
    add_sample_wishlist(db, id, now);
  }
  transaction.commit();
  if (auto failure = db.take_error()) {
    error = "cannot create account " + account.email + ": " + *failure;
    return std::nullopt;
  }
  return id;
}

}  // namespace tarvo::shop
