/*
 * Checks that one account can neither see nor change what belongs to another, and that hostile or
 * broken input is stored as plain text or refused. Two accounts are signed in before each test,
 * demo_ with existing data and other_ starting without addresses, orders or wishlist entries. The
 * tests mostly take a snapshot, act with the wrong account or with odd input, and compare the
 * snapshot with a fresh answer.
 */
#include <cctype>

#include "shop_fixture.h"

namespace tarvo::shop::testing {
namespace {

class IsolationTest : public ShopFixture {
 protected:
  void SetUp() override {
    // The base SetUp must come first, since signing in needs the running server.
    ShopFixture::SetUp();
    demo_ = sign_in().token;
    other_ = sign_in(kOtherEmail, kOtherPassword).token;
  }
  std::string demo_;
  std::string other_;
};

// Escapes each byte that is not a letter or digit as % and two hex digits: an apostrophe is 0x27,
// so 2 and 7 give "%27", and a space gives "%20". The byte is unsigned because a negative char
// would break both isalnum() and the index into kHex.
std::string query_escaped(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c))
      out.push_back(static_cast<char>(c));
    else
      out += std::string("%") + kHex[c >> 4] + kHex[c & 15];
  }
  return out;
}

Json address_body(int64_t id, const std::string& label) {
  return {{"id", id},       {"label", label},  {"recipient_name", "Siti Rahma"}, {"address", "Jl. Melati 3"},
          {"province", ""}, {"city", "Depok"}, {"postal_code", "16412"},         {"phone", "0812 7777 8888"},
          {"telp", ""},     {"fax", ""}};
}

TEST_F(IsolationTest, AnotherAccountsAddressIsRefusedAndUntouched) {
  const Json demo_addresses = get("account/address/list.php", demo_).body["addresses"];
  ASSERT_EQ(demo_addresses.size(), 2u);
  const int64_t demo_id = demo_addresses[0]["id"];

  expect_refused(post("account/address/update.php", address_body(demo_id, "Dibajak"), other_), 404);
  expect_refused(post("account/address/delete.php", {{"id", demo_id}}, other_), 404);
  expect_refused(post("account/address/set_default.php", {{"id", demo_id}}, other_), 404);
  // Comparing the whole list catches a changed label as well as a lost entry or a moved default.
  EXPECT_EQ(get("account/address/list.php", demo_).body["addresses"], demo_addresses);
  EXPECT_TRUE(get("account/address/list.php", other_).body["addresses"].empty());
}

TEST_F(IsolationTest, CartsOrdersAndWishlistsStayWithTheirAccount) {
  const std::string demo_invoice = get("orders.php", demo_).body["orders"][0]["noinv"];
  // An order of another account gets the same 404 as an invoice number that does not exist, so the
  // answer does not reveal that the order is there.
  expect_refused(get("orders.php?noinv=" + demo_invoice, other_), 404);
  EXPECT_TRUE(get("orders.php", other_).body["orders"].empty());
  expect_refused(post("payment_confirm.php", {{"noinv", demo_invoice}, {"amount", 1}}, other_), 404);

  // The snapshot is taken before the other account adds its product, so a cart shared by mistake
  // would show up as a difference.
  const Json demo_cart = get("cart/index.php", demo_).body;
  ASSERT_EQ(post("cart/add.php", {{"product_id", "TM201"}, {"qty", 1}}, other_).status, 200);
  EXPECT_EQ(get("cart/index.php", demo_).body, demo_cart);
  EXPECT_EQ(get("account/wishlist/list.php", other_).body["count"], 0);
  EXPECT_EQ(get("account/wishlist/list.php", demo_).body["count"], 3);
}

TEST_F(IsolationTest, InjectionLookingInputIsOnlyEverData) {
  // Compared again after all attacks, to show that the catalogue still answers as it did.
  const Json before = get("browse.php?per_page=1").body;
  const std::string attacks[] = {
      "' OR '1'='1",  "\"; DROP TABLE products; --",     "TM279' UNION SELECT email, password_hash FROM accounts --",
      "%' OR 1=1 --", "\\'; DELETE FROM cart_lines; --",
  };
  for (const std::string& attack : attacks) {
    SCOPED_TRACE(attack);
    const std::string escaped = query_escaped(attack);
    EXPECT_TRUE(get("search.php?q=" + escaped).body["results"].empty());
    expect_refused(get("product.php?id=" + escaped), 404);
    expect_refused(get("browse.php?kat=" + escaped), 404);
    expect_refused(get("orders.php?noinv=" + escaped, demo_), 404);
    expect_refused(post("cart/add.php", {{"product_id", attack}, {"qty", 1}}, demo_), 404);
    // Saves to the other account because it starts with no addresses: the five attacks must leave
    // exactly five there, while the demo account keeps its two.
    const Answer saved = post("account/address/add.php", address_body(0, attack), other_);
    ASSERT_EQ(saved.status, 200) << saved.raw;
    EXPECT_EQ(saved.body["address"]["label"], attack);
  }
  EXPECT_EQ(get("browse.php?per_page=1").body, before);
  EXPECT_EQ(get("account/address/list.php", other_).body["addresses"].size(), std::size(attacks));
  EXPECT_EQ(get("account/address/list.php", demo_).body["addresses"].size(), 2u);
}

TEST_F(IsolationTest, MalformedBodiesAnswer400WithAnEnvelope) {
  // Covers broken syntax, valid JSON that is not an object, nesting 200 levels deep, and the bytes
  // 0xFF 0xFE, which cannot occur in UTF-8.
  const std::string bodies[] = {
      "{",
      "[1, 2, 3]",
      "\"just text\"",
      "{\"product_id\": \"TM201\", \"qty\": }",
      std::string(200, '[') + std::string(200, ']'),
      "{\"product_id\": \"\xff\xfe\", \"qty\": 1}",
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body.substr(0, 40));
    expect_refused(post_raw("cart/add.php", body, demo_), 400);
  }
  // These two parse as objects but hold the wrong types: a number as product id and a fraction as
  // quantity.
  expect_refused(post_raw("cart/add.php", "{\"product_id\": 12, \"qty\": 1}", demo_), 400);
  expect_refused(post_raw("cart/add.php", "{\"product_id\": \"TM201\", \"qty\": 1.5}", demo_), 400);
  EXPECT_EQ(get("cart/index.php", demo_).status, 200);
}

}  // namespace
}  // namespace tarvo::shop::testing
