// What the demo account starts with: answers shaped as the client decodes
// them, and history that adds up, so that every line the commands print
// about orders, vouchers, balance and wishlist can be shown.
#include <set>

#include "shop_fixture.h"

namespace tarvo::shop::testing {
namespace {

// Signs in to the demo account before each test and keeps its session token in demo_, which the
// tests pass with every request about that account.
class DemoDataTest : public ShopFixture {
 protected:
  void SetUp() override {
    // The base setup must come first, because signing in needs a running server.
    ShopFixture::SetUp();
    demo_ = sign_in().token;
  }
  // Replaces the server in the middle of a test. SetUp here is this class's own, so it also signs
  // in again and overwrites demo_; a token copied before the call belongs to the old server.
  void restart() {
    server_->stop();
    server_.reset();
    SetUp();
  }
  // Fetches one order's detail by its number. Slashes are escaped for the query string, so A/1 is
  // sent as A%2F1; other characters go through unchanged, so the number must not hold any that
  // need escaping.
  Json order(const std::string& noinv) {
    std::string escaped;
    for (char c : noinv) escaped += c == '/' ? std::string("%2F") : std::string(1, c);
    return get("orders.php?noinv=" + escaped, demo_).body["order"];
  }
  std::string demo_;
};

// Tests a value against a type name, where a |null ending also admits null. For number|null, null
// passes at once and 5 passes as a number. The number type accepts integers, but integer rejects
// 5.0. An unknown type name matches nothing, so a misspelt shape fails instead of passing
// unnoticed.
bool has_type(const Json& value, const std::string& type) {
  if (type.ends_with("|null") && value.is_null()) return true;
  // Without a bar, find returns npos and substr keeps the whole name.
  const std::string base = type.substr(0, type.find('|'));
  if (base == "string") return value.is_string();
  if (base == "integer") return value.is_number_integer();
  if (base == "number") return value.is_number();
  if (base == "boolean") return value.is_boolean();
  return false;
}

// `shape` names each key's type; an object describes an object, a one-item
// array a non-empty list whose every entry has that shape.
void expect_shape(const Json& value, const Json& shape, const std::string& path) {
  if (shape.is_string()) {
    EXPECT_TRUE(has_type(value, shape)) << path << " should be " << shape << ", is " << value;
  } else if (shape.is_array()) {
    // A failed ASSERT leaves only this call, so the callers further up go on to check the
    // remaining keys and entries.
    ASSERT_TRUE(value.is_array()) << path;
    EXPECT_FALSE(value.empty()) << path << " is empty: no entry shows its types";
    // The path grows with each step down, so a failure names its place, such as
    // answer.orders[0].noinv.
    for (size_t i = 0; i < value.size(); ++i) expect_shape(value[i], shape[0], path + "[" + std::to_string(i) + "]");
  } else {
    ASSERT_TRUE(value.is_object()) << path;
    // Comparing the two key sets catches missing keys and unexpected ones alike. A new key in an
    // answer therefore needs adding to its shape as well.
    std::set<std::string> keys, expected;
    for (const auto& [key, member] : value.items()) keys.insert(key);
    for (const auto& [key, member] : shape.items()) {
      expected.insert(key);
      // An absent key is not descended into, since reading it from a const object is not allowed;
      // the set comparison below reports it.
      if (value.contains(key)) expect_shape(value[key], member, path + "." + key);
    }
    EXPECT_EQ(keys, expected) << path;
  }
}

TEST_F(DemoDataTest, AnswersHaveTheKeysAndTypesTheClientDecodes) {
  struct Case {
    std::string endpoint;
    Json shape;
  };
  const Json order_card = {{"noinv", "string"},
                           {"date", "string"},
                           {"status", "string"},
                           {"status_label", "string"},
                           {"grand_total", "number"}};
  // Taking the number from the list ensures that the detail case below asks for an order this
  // account has.
  const std::string noinv = get("orders.php", demo_).body["orders"][0]["noinv"];
  // Nested braces holding key and value pairs become JSON objects, while Json::array makes the
  // list explicit. The two order shapes differ on purpose: a card carries both status and
  // status_label, the detail only status_label.
  const Case cases[] = {
      {"profile.php",
       {{"ok", "boolean"},
        {"user",
         {{"email", "string"},
          {"name", "string"},
          {"phone", "string"},
          {"address", "string"},
          {"member_since", "string"}}}}},
      {"account/address/list.php",
       {{"ok", "boolean"},
        {"addresses", Json::array({{{"id", "integer"},
                                    {"label", "string"},
                                    {"recipient_name", "string"},
                                    {"address", "string"},
                                    {"province_name", "string"},
                                    {"city", "string"},
                                    {"postal_code", "string"},
                                    {"phone", "string"},
                                    {"is_default", "boolean"}}})}}},
      {"account/evouchers.php",
       {{"ok", "boolean"},
        {"count", "integer"},
        {"evouchers", Json::array({{{"nov", "string"},
                                    {"kategori", "string"},
                                    {"kategori_label", "string"},
                                    {"nilai", "number"},
                                    {"nilai_formatted", "string"},
                                    {"jumlah", "integer"},
                                    {"used", "integer"},
                                    {"remaining_usage", "integer"},
                                    {"limit", "number|null"},
                                    {"start", "string|null"},
                                    {"expire", "string|null"},
                                    {"policy", "string"},
                                    {"pg", "string|null"}}})}}},
      {"account/balance.php",
       {{"ok", "boolean"},
        {"current_balance", "number"},
        {"history_count", "integer"},
        {"history", Json::array({{{"nilai", "number"},
                                  {"action", "string"},
                                  {"action_label", "string"},
                                  {"date", "string"},
                                  {"note", "string"}}})}}},
      {"account/wishlist/list.php?page=1&limit=20",
       {{"ok", "boolean"},
        {"page", "integer"},
        {"limit", "integer"},
        {"count", "integer"},
        {"items", Json::array({{{"kode", "string"},
                                {"nama", "string"},
                                {"merk", "string"},
                                {"tipe", "string"},
                                {"status", "string"},
                                {"is_new", "boolean"},
                                {"is_promo", "boolean"},
                                {"harga", "number"},
                                {"harga_promo", "number|null"},
                                {"harga_final", "number"},
                                {"created_at", "string|null"}}})}}},
      {"cart/index.php",
       {{"ok", "boolean"},
        {"items", Json::array({{{"id", "string"},
                                {"product_id", "string"},
                                {"name", "string"},
                                {"price", "number"},
                                {"qty", "integer"},
                                {"subtotal", "number"}}})},
        {"total", "number"}}},
      {"orders.php", {{"ok", "boolean"}, {"orders", Json::array({order_card})}}},
      {"orders.php?noinv=" + noinv,
       {{"ok", "boolean"},
        {"order",
         {{"noinv", "string"},
          {"date", "string"},
          {"status_label", "string"},
          {"grand_total", "number"},
          {"shipping_cost", "number"},
          {"insurance_cost", "number"},
          {"voucher_discount", "number"},
          {"saldo_used", "number"},
          {"items", Json::array({{{"name", "string"}, {"qty", "integer"}, {"subtotal", "number"}}})},
          {"shipping_address", {{"name", "string"}, {"address", "string"}, {"city", "string"}}},
          {"tracking_no", "string"}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endpoint);
    const Answer answer = get(c.endpoint, demo_);
    // An answer with another status ends the whole test here, before its body is held against a
    // shape meant for success.
    ASSERT_EQ(answer.status, 200) << answer.raw;
    expect_shape(answer.body, c.shape, "answer");
  }
}

TEST_F(DemoDataTest, OrdersCoverEveryStatusAndAgreeWithVouchersAndBalance) {
  const Json cards = get("orders.php", demo_).body["orders"];
  std::set<std::string> statuses;
  // These totals are gathered over all orders and compared with the voucher and balance endpoints
  // after the loop.
  int64_t saldo_spent = 0;
  int64_t voucher_orders = 0;
  bool every_line = false;  // tracking, insurance, voucher and balance together
  bool no_extra_line = false;
  for (const Json& card : cards) {
    SCOPED_TRACE(card["noinv"].get<std::string>());
    statuses.insert(card["status"]);
    const Json detail = order(card["noinv"]);
    int64_t goods = 0;
    for (const Json& item : detail["items"]) goods += item["subtotal"].get<int64_t>();
    const auto amount = [&detail](const char* key) { return detail[key].get<int64_t>(); };
    // For example, goods of 100000 with 20000 shipping, 1000 insurance, a 10000 voucher and 5000
    // from the balance must come to 106000. The discount and the balance used are positive amounts
    // that are subtracted.
    EXPECT_EQ(amount("grand_total"), goods + amount("shipping_cost") + amount("insurance_cost") -
                                         amount("voucher_discount") - amount("saldo_used"));
    EXPECT_EQ(card["grand_total"], detail["grand_total"]);
    saldo_spent += amount("saldo_used");
    voucher_orders += amount("voucher_discount") > 0;
    const bool tracked = !detail["tracking_no"].get<std::string>().empty();
    // Each true condition adds one, so 4 means that a single order shows all the optional lines
    // and 0 that it shows none. Lines spread over several orders don't count as every_line.
    const int extras =
        tracked + (amount("insurance_cost") > 0) + (amount("voucher_discount") > 0) + (amount("saldo_used") > 0);
    every_line = every_line || extras == 4;
    no_extra_line = no_extra_line || extras == 0;
  }
  // Set equality demands that each of these statuses occurs and that no other does.
  EXPECT_EQ(statuses, (std::set<std::string>{"O", "B", "C", "P", "K", "D", "T"}));
  EXPECT_TRUE(every_line);
  EXPECT_TRUE(no_extra_line);

  int64_t uses = 0;
  const Json vouchers = get("account/evouchers.php", demo_).body;
  for (const Json& voucher : vouchers["evouchers"]) uses += voucher["used"].get<int64_t>();
  // Each order with a discount stands for one voucher use, so changing the seeded orders means
  // changing the used counts too.
  EXPECT_EQ(uses, voucher_orders);

  const Json balance = get("account/balance.php", demo_).body;
  int64_t sum = 0;
  int64_t spent = 0;
  std::set<std::string> actions;
  for (const Json& movement : balance["history"]) {
    const int64_t nilai = movement["nilai"];
    sum += nilai;
    // Spending is stored as a negative movement, so subtracting it makes spent positive. Movements
    // of R 50000, U -20000 and B 5000 give a sum of 35000 and a spent of 20000.
    spent -= movement["action"] == "U" ? nilai : 0;
    actions.insert(movement["action"]);
    EXPECT_FALSE(movement["action_label"].get<std::string>().empty());
  }
  EXPECT_EQ(balance["current_balance"], sum);
  EXPECT_GT(sum, 0);
  // What the history says was spent must be what the orders say was paid from the balance.
  EXPECT_EQ(spent, saldo_spent);
  EXPECT_EQ(actions, (std::set<std::string>{"R", "U", "B"}));
}

TEST_F(DemoDataTest, VouchersAndWishlistShowEveryKindOfEntry) {
  bool unlimited = false, counted = false, no_expiry = false, expiring = false;
  const Json vouchers = get("account/evouchers.php", demo_).body;
  for (const Json& voucher : vouchers["evouchers"]) {
    const int64_t remaining = voucher["remaining_usage"];
    // A negative remainder marks a voucher without a limit. Zero sets neither flag, so a used-up
    // voucher can't stand in for either kind.
    unlimited = unlimited || remaining < 0;
    counted = counted || remaining > 0;
    no_expiry = no_expiry || voucher["expire"].is_null();
    // Dates written year first sort as text in date order, so a plain string comparison is enough.
    // A voucher expiring on 2025-06-15 itself still passes.
    expiring = expiring || (voucher["expire"].is_string() && voucher["expire"] >= "2025-06-15");
    EXPECT_TRUE(voucher["expire"].is_null() || voucher["expire"] >= "2025-06-15") << voucher;
  }
  EXPECT_TRUE(unlimited && counted && no_expiry && expiring);

  bool undated = false, dated = false, promo = false, plain = false;
  const Json wishlist = get("account/wishlist/list.php", demo_).body;
  for (const Json& item : wishlist["items"]) {
    undated = undated || item["created_at"].is_null();
    dated = dated || item["created_at"].is_string();
    // Comparing with true and false, instead of converting, means that a value which is not a
    // boolean sets neither flag.
    promo = promo || item["is_promo"] == true;
    plain = plain || item["is_promo"] == false;
    // The client prints name, brand and type side by side.
    const std::string product = get("product.php?id=" + item["kode"].get<std::string>()).body["product"]["name"];
    // The three fields joined by spaces must rebuild the product's full name, so A, B and C have
    // to give A B C. A brand repeated inside nama would break this.
    EXPECT_EQ(
        item["nama"].get<std::string>() + " " + item["merk"].get<std::string>() + " " + item["tipe"].get<std::string>(),
        product);
  }
  EXPECT_TRUE(undated && dated && promo && plain);
}

// The demo account is already signed in on the same server, so this also shows that its seeded
// data doesn't appear under another account's token.
TEST_F(DemoDataTest, AnotherAccountStartsWithEveryListEmpty) {
  const std::string fresh = sign_in(kOtherEmail, kOtherPassword).token;
  EXPECT_TRUE(get("orders.php", fresh).body["orders"].empty());
  EXPECT_TRUE(get("cart/index.php", fresh).body["items"].empty());
  EXPECT_EQ(get("account/evouchers.php", fresh).body["count"], 0);
  EXPECT_EQ(get("account/balance.php", fresh).body["history_count"], 0);
  EXPECT_EQ(get("account/wishlist/list.php", fresh).body["count"], 0);
  EXPECT_TRUE(get("account/address/list.php", fresh).body["addresses"].empty());
}

TEST_F(DemoDataTest, SeededCartCanBeEstimatedCheckedOutOrQuotedRightAfterSignIn) {
  const Json estimate = post("shipping/estimate.php", {{"kota_id", 0}}, demo_).body;
  EXPECT_FALSE(estimate["shipping_options"].empty()) << estimate;
  EXPECT_EQ(estimate["cart_subtotal"], get("cart/index.php", demo_).body["total"]);

  // The body is empty, so the name and city checked below can't come from the request and must
  // come from what the account already holds.
  const Answer checkout = post_raw("checkout/generate.php", "", demo_);
  ASSERT_EQ(checkout.status, 200) << checkout.raw;
  // The invoice number that checkout returns is the same key that the orders endpoint looks up as
  // noinv.
  const Json shipped = order(checkout.body["invoice_number"]);
  EXPECT_EQ(shipped["shipping_address"]["city"], "Jakarta Selatan");
  EXPECT_EQ(shipped["shipping_address"]["name"], "Budi Santoso");

  // A fresh server gives the quote request the seeded cart to start from, whatever the checkout
  // did to it, and demo_ now holds the new session's token.
  restart();
  const Answer rfq = post_raw("rfq/submit.php", "", demo_);
  ASSERT_EQ(rfq.status, 200) << rfq.raw;
  EXPECT_FALSE(rfq.body["rfq_id"].get<std::string>().empty());
}

}  // namespace
}  // namespace tarvo::shop::testing
