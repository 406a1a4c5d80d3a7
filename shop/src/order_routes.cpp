/*
 * Turns a signed-in customer's cart into an order or a quotation request, shows past orders and
 * records payment confirmations. checkout and submit_rfq both read the stored cart and empty it
 * only after their rows are written, so a refusal leaves it as it was. An order is looked up by
 * invoice number together with the caller's account id, so another account's invoice is answered
 * as not found. A confirmation is taken only while the order has status O and moves it to B.
 */
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "api.h"
#include "cart.h"
#include "catalog_view.h"
#include "sqlite_db.h"
#include "store.h"
#include "time_text.h"

namespace tarvo::shop {
namespace {

// Two days, 172800 seconds, added to the order's creation time to give the deadline quoted in the
// payment instructions.
constexpr int64_t kPaymentWindowSeconds = 2 * 86400;
// The message in confirmation_problems spells this number out, so both have to change together.
constexpr size_t kMaxNotes = 500;

// Joins the prefix, the compact date and the row id, as in "RFQ-", the date, then "-000042" for
// row 42. The row id is what tells two ids of the same day apart.
std::string sequence_id(const char* prefix, int64_t created_at, int64_t id) {
  char number[16];
  // Six digits is a minimum width: 1234567 keeps all seven. snprintf cuts off what does not fit
  // the buffer instead of writing past it.
  std::snprintf(number, sizeof number, "%06lld", static_cast<long long>(id));
  return std::string(prefix) + compact_date(created_at) + "-" + number;
}

// Lets account numbers be compared whatever separators were typed: "123-456 7" and "1234567" both
// give "1234567".
std::string digits_of(std::string_view text) {
  std::string digits;
  for (char c : text) {
    // isdigit is undefined for negative values, which a plain char can hold for non-ASCII bytes,
    // hence the cast.
    if (std::isdigit(static_cast<unsigned char>(c))) digits.push_back(c);
  }
  return digits;
}

// One line with status KS refuses the whole cart, and the message names the first such product.
// submit_rfq skips this check, which is why the message can point there.
std::optional<Reply> refuse_unavailable(const CartContents& cart) {
  for (const CartLine& line : cart.lines) {
    if (line.status == "KS") {
      return failure(409, "product " + line.kode +
                              " is out of stock; remove it from the cart or "
                              "submit an RFQ instead");
    }
  }
  return std::nullopt;
}

// The requested courier, or the cheapest one when none was asked for.
std::optional<Reply> choose_quote(const std::vector<ShippingQuote>& quotes, const std::string& asked, const City& city,
                                  ShippingQuote& chosen) {
  // Past this check there is at least one quote, which the dereferenced min_element below depends
  // on. `chosen` is written only on the paths that return nullopt.
  if (quotes.empty()) return failure(400, "no courier can deliver this cart to " + std::string(city.name));
  if (trim(asked).empty()) {
    // Cheapest means shipping plus insurance: 20000 + 0 beats 18000 + 3000. On a tie the earlier
    // quote wins.
    chosen = *std::min_element(quotes.begin(), quotes.end(), [](const auto& a, const auto& b) {
      return a.shipping_cost + a.insurance_cost < b.shipping_cost + b.insurance_cost;
    });
    return std::nullopt;
  }
  const Courier* courier = find_courier(asked);
  if (!courier) return failure(400, "unknown courier '" + trim(asked) + "'");
  // Compares addresses, not ids, so the quotes and find_courier must point at the same Courier
  // objects. A courier that exists but has no quote gets its own message, apart from the unknown
  // one above.
  const auto it =
      std::find_if(quotes.begin(), quotes.end(), [courier](const ShippingQuote& q) { return q.courier == courier; });
  if (it == quotes.end()) {
    return failure(400,
                   "courier " + std::string(courier->id) + " does not deliver this cart to " + std::string(city.name));
  }
  chosen = *it;
  return std::nullopt;
}

// Lists one line for each account in bank_accounts(). confirm_payment later holds the customer's
// target bank and account number against the shop's own.
std::string payment_instructions(const std::string& noinv, int64_t amount, int64_t due) {
  std::string text = "Please transfer exactly " + rupiah_text(amount) + " before " + display_time(due) +
                     " WIB to one of these accounts:\n";
  for (const BankAccount& bank : bank_accounts()) {
    text += "- " + std::string(bank.bank) + " " + std::string(bank.number) +
            " (account holder: " + std::string(bank.holder) + ")\n";
  }
  return text + "Write the invoice number " + noinv + " in the transfer note.\n" +
         "After paying, confirm with: tarvo payment confirm " + noinv;
}

// Copies the cart's names, prices and quantities into the order along with the chosen shipping.
// destination.city and quote.courier are dereferenced here, so both must have been resolved first.
OrderDraft draft_order(const ShopContext& context, int64_t account_id, const CartContents& cart,
                       const Destination& destination, const ShippingQuote& quote) {
  OrderDraft order;
  order.account_id = account_id;
  // Read once and kept in the draft, so checkout counts the payment deadline from the same moment
  // the order carries.
  order.created_at = context.now();
  order.courier_id = quote.courier->id;
  order.courier_name = quote.courier->name;
  order.shipping_cost = quote.shipping_cost;
  order.insurance_cost = quote.insurance_cost;
  order.ship_name = destination.recipient;
  order.ship_address = destination.street;
  order.ship_city = destination.city->name;
  for (const CartLine& line : cart.lines) order.lines.push_back({line.kode, line.name, line.price, line.qty});
  return order;
}

// kUnknownStreet marks a destination with only a city known; the customer is then told that the
// street will be asked for.
std::string confirmation_text(const Destination& destination) {
  if (destination.street != kUnknownStreet) return "Order created.";
  return "Order created; we will ask you for the street address in " + std::string(destination.city->name) + ".";
}

// Runs its checks from cart to stock to destination to courier, and each one can end the request
// with its own refusal. Nothing in this function creates the order or empties the cart until all
// of them have passed.
Reply checkout(ShopContext& context, const ApiRequest& request) {
  Fields fields(request.body);
  const int64_t kota_id = fields.integer("kota_id");
  const std::string city_name = fields.text("city_name");
  const std::string courier_id = fields.text("courier_id");
  // One check after the three reads is enough to refuse a body with a badly typed field, before
  // the database is touched.
  if (fields.error()) return failure(400, *fields.error());
  const int64_t account = request.caller.account_id;
  const CartContents cart = load_cart(context.db, account);
  if (cart.lines.empty()) return failure(400, "your cart is empty");
  if (auto refusal = refuse_unavailable(cart)) return *refusal;
  Destination destination;
  if (auto refusal = resolve_destination(context.db, account, kota_id, city_name, destination)) {
    return *refusal;
  }
  ShippingQuote quote;
  // Quotes depend on both the cart and the city, so the destination has to be resolved before this
  // call.
  if (auto refusal = choose_quote(shipping_quotes(cart, *destination.city), courier_id, *destination.city, quote)) {
    return *refusal;
  }
  const OrderDraft order = draft_order(context, account, cart, destination, quote);
  const std::string noinv = create_order(context.db, order);
  // Comes after create_order, so an exception thrown there leaves this line unreached and the cart
  // unemptied.
  empty_cart(context.db, account);
  return success({{"message", confirmation_text(destination)},
                  {"invoice_number", noinv},
                  {"payment_instructions",
                   payment_instructions(noinv, order.grand_total(), order.created_at + kPaymentWindowSeconds)},
                  {"summary",
                   {{"subtotal", order.subtotal()},
                    {"shipping_cost", order.shipping_cost},
                    {"insurance_cost", order.insurance_cost},
                    {"grand_total", order.grand_total()},
                    {"courier", order.courier_name}}}});
}

// Works from the same cart as checkout but needs no destination or courier and accepts products
// that are out of stock.
Reply submit_rfq(ShopContext& context, const ApiRequest& request) {
  const int64_t account = request.caller.account_id;
  const CartContents cart = load_cart(context.db, account);
  if (cart.lines.empty()) return failure(400, "your cart is empty");
  // The row goes in without its rfq_id, because that text contains the row's own id, known only
  // after the insert. The update below fills it in.
  context.db.run("INSERT INTO rfqs(account_id, created_at) VALUES (?1, ?2)", account, context.now());
  // Has to be read before the rfq_lines inserts, since each of those moves SQLite's last insert id
  // on.
  const int64_t id = context.db.last_insert_id();
  const std::string rfq_id = sequence_id("RFQ-", context.now(), id);
  context.db.run("UPDATE rfqs SET rfq_id = ?2 WHERE id = ?1", id, rfq_id);
  // Name and price are copied into the request's lines, so they stay as the cart showed them at
  // this moment.
  for (const CartLine& line : cart.lines) {
    context.db.run("INSERT INTO rfq_lines(rfq, kode, name, qty, price) VALUES (?1, ?2, ?3, ?4, ?5)", id, line.kode,
                   line.name, line.qty, line.price);
  }
  empty_cart(context.db, account);
  // Counts cart lines, not pieces: two lines of five pieces each are reported as 2 product(s).
  return success(
      {{"message", "Request for quotation submitted for " + std::to_string(cart.lines.size()) + " product(s)."},
       {"rfq_id", rfq_id}});
}

// An empty label means the code is unknown; list_orders uses that to validate its filter.
std::string status_label(const std::string& code) { return std::string(label_for(order_statuses(), code)); }

Reply list_orders(ShopContext& context, const ApiRequest& request) {
  const std::string status = normalize_code(request.param("status"));
  // The normalized code is checked, but the message quotes the parameter as the caller typed it.
  // An absent or empty status skips the check and lists everything.
  if (!status.empty() && status_label(status).empty()) {
    return failure(400, "unknown order status '" + request.param("status") + "'; use one of O, B, C, P, K, D, T");
  }
  // ?2 appears twice so that one statement serves both cases: an empty string switches the status
  // filter off. The id settles the order of rows created in the same second.
  Statement rows = context.db.query(
      "SELECT noinv, created_at, status, grand_total FROM orders "
      "WHERE account_id = ?1 AND (?2 = '' OR status = ?2) ORDER BY created_at DESC, id DESC",
      request.caller.account_id, status);
  Json orders = Json::array();
  while (rows.next()) {
    orders.push_back({{"noinv", rows.text(0)},
                      {"date", display_time(rows.integer(1))},
                      {"status", rows.text(2)},
                      {"status_label", status_label(rows.text(2))},
                      {"grand_total", rows.integer(3)}});
  }
  return success({{"orders", std::move(orders)}});
}

// The subtotal is worked out from the price stored with the order line, so a later change to the
// product's price does not alter an old order.
Json order_items(Database& db, int64_t order_id) {
  Statement rows =
      db.query("SELECT name, qty, price * qty FROM order_lines WHERE order_id = ?1 ORDER BY position", order_id);
  Json items = Json::array();
  while (rows.next()) {
    items.push_back({{"name", rows.text(0)}, {"qty", rows.integer(1)}, {"subtotal", rows.integer(2)}});
  }
  return items;
}

Reply not_found_order(const std::string& noinv) { return failure(404, "order not found: " + noinv); }

Reply order_detail(ShopContext& context, const ApiRequest& request) {
  const std::string noinv = trim(request.param("noinv"));
  Statement row = context.db.query(
      "SELECT id, noinv, created_at, status, grand_total, shipping_cost, insurance_cost, "
      "voucher_discount, saldo_used, ship_name, ship_address, ship_city, tracking_no "
      "FROM orders WHERE noinv = ?1 AND account_id = ?2",
      noinv, request.caller.account_id);
  if (!row.next()) return not_found_order(noinv);
  // The column numbers follow the SELECT list, from id at 0 to tracking_no at 12. A column added
  // in the middle shifts every index after it.
  return success({{"order",
                   {{"noinv", row.text(1)},
                    {"date", display_time(row.integer(2))},
                    {"status_label", status_label(row.text(3))},
                    {"grand_total", row.integer(4)},
                    {"shipping_cost", row.integer(5)},
                    {"insurance_cost", row.integer(6)},
                    {"voucher_discount", row.integer(7)},
                    {"saldo_used", row.integer(8)},
                    {"items", order_items(context.db, row.integer(0))},
                    {"shipping_address", {{"name", row.text(9)}, {"address", row.text(10)}, {"city", row.text(11)}}},
                    {"tracking_no", row.text(12)}}}});
}

Reply orders(ShopContext& context, const ApiRequest& request) {
  // Tests whether the parameter is present, not whether it has text, so an empty noinv goes to the
  // detail lookup rather than to the list.
  if (request.query.count("noinv")) return order_detail(context, request);
  return list_orders(context, request);
}

// Holds the fields as sent, apart from noinv, which is trimmed on reading. The other texts are
// trimmed only when they are checked or stored.
struct Confirmation {
  std::string noinv;
  int64_t amount = 0;
  std::string sender_name, sender_bank, sender_account, target_name, target_bank, target_account, notes;
};

// Text made up of blanks counts as missing.
void require(std::vector<std::string>& problems, const std::string& value, const char* field) {
  if (trim(value).empty()) problems.push_back(std::string(field) + " is required");
}

// Gathers all the problems instead of stopping at the first, so the customer can correct them in
// one go. sender_account is optional and gets no check.
std::vector<std::string> confirmation_problems(const Confirmation& c, int64_t grand_total) {
  std::vector<std::string> problems;
  // Paying more than the total is accepted: for a total of 150000, 149999 is a problem and 150001
  // is not. An amount of 0 or less gets only the first message.
  if (c.amount <= 0) {
    problems.push_back("amount must be greater than 0");
  } else if (c.amount < grand_total) {
    problems.push_back("amount " + rupiah_text(c.amount) + " is less than the invoice total " +
                       rupiah_text(grand_total));
  }
  require(problems, c.sender_name, "sender_name");
  require(problems, c.sender_bank, "sender_bank");
  require(problems, c.target_name, "target_name");
  // Without a known bank there is no account number to compare with, so only the bank is reported.
  const BankAccount* bank = find_bank(c.target_bank);
  if (!bank) {
    problems.push_back("target_bank must be one of the shop's banks: BCA, Mandiri, BNI, BRI");
  } else if (digits_of(c.target_account) != digits_of(bank->number)) {
    problems.push_back("target_account does not match the shop's " + std::string(bank->bank) + " account " +
                       std::string(bank->number));
  }
  if (c.notes.size() > kMaxNotes) problems.push_back("notes must be at most 500 characters");
  return problems;
}

Reply confirm_payment(ShopContext& context, const ApiRequest& request) {
  Fields fields(request.body);
  Confirmation c;
  // Only the invoice number is demanded at this stage. Other fields left out come through to
  // confirmation_problems, which reports them in its list.
  c.noinv = trim(fields.required_text("noinv"));
  c.amount = fields.integer("amount");
  c.sender_name = fields.text("sender_name");
  c.sender_bank = fields.text("sender_bank");
  c.sender_account = fields.text("sender_account");
  c.target_name = fields.text("target_name");
  c.target_bank = fields.text("target_bank");
  c.target_account = fields.text("target_account");
  c.notes = fields.text("notes");
  if (fields.error()) return failure(400, *fields.error());
  Statement order = context.db.query("SELECT id, status, grand_total FROM orders WHERE noinv = ?1 AND account_id = ?2",
                                     c.noinv, request.caller.account_id);
  if (!order.next()) return not_found_order(c.noinv);
  const int64_t order_id = order.integer(0);
  const std::string status = order.text(1);
  const int64_t grand_total = order.integer(2);
  // A repeated confirmation ends here, because the first accepted one has already moved the order
  // to B.
  if (status != "O") {
    return failure(409, "invoice " + c.noinv + " is not awaiting payment (" + status_label(status) + ")");
  }
  const auto problems = confirmation_problems(c, grand_total);
  // Rejected details still get a success reply; the client has to look at `errors` or the empty
  // confirmation_id. No row is written and the order stays at O, so the customer can try again.
  if (!problems.empty()) {
    return success({{"message", "Payment confirmation was not accepted; please correct the errors."},
                    {"errors", problems},
                    {"confirmation_id", ""}});
  }
  context.db.run(
      "INSERT INTO payment_confirmations(order_id, amount, sender_name, sender_bank, sender_account, "
      "target_name, target_bank, target_account, notes, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
      order_id, c.amount, trim(c.sender_name), trim(c.sender_bank), trim(c.sender_account), trim(c.target_name),
      trim(c.target_bank), trim(c.target_account), c.notes, context.now());
  // Uses the id of the confirmation row inserted just above, so no other insert may come between
  // the two.
  const std::string confirmation_id = sequence_id("KB-", context.now(), context.db.last_insert_id());
  // From here on the status check above refuses further confirmations for this invoice.
  context.db.run("UPDATE orders SET status = 'B' WHERE id = ?1", order_id);
  return success({{"message", "Payment confirmation received; we will verify it within 1x24 hours."},
                  {"errors", Json::array()},
                  {"confirmation_id", confirmation_id}});
}

// The handlers use request.caller.account_id without testing it, so each of these routes has to
// stay signed_in.
constexpr Route kRoutes[] = {
    {"POST", "checkout/generate.php", Access::signed_in, checkout},
    {"POST", "rfq/submit.php", Access::signed_in, submit_rfq},
    {"GET", "orders.php", Access::signed_in, orders},
    {"POST", "payment_confirm.php", Access::signed_in, confirm_payment},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run of the program.
std::span<const Route> order_routes() { return kRoutes; }

}  // namespace tarvo::shop
