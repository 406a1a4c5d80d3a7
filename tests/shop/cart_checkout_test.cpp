/*
 * Exercises the way from cart to paid order through the shop's endpoints: changing lines,
 * estimating shipping, checking out or asking for a quotation, and confirming payment. The fixture
 * signs in and empties the cart, and its token ties the later requests to that one sign-in. The
 * cart lives in the server between requests, so order matters: estimates and checkouts need a
 * filled cart, and a successful checkout or quotation leaves it empty. Expected amounts come from
 * the server's own answers, while city ids, names and streets are written out here.
 */
#include <thread>
#include <vector>

#include "shop_fixture.h"

namespace tarvo::shop::testing {
namespace {

class CartCheckoutTest : public ShopFixture {
 protected:
  // The demo account starts with a seeded cart line; these tests start
  // from an empty cart.
  void SetUp() override {
    // Must come first: it starts the server that sign_in() talks to.
    ShopFixture::SetUp();
    token_ = sign_in().token;
    // Kept in a variable because cart() returns by value: looping over cart()["items"] directly
    // would, before C++23, refer into a destroyed temporary. The snapshot also stays unchanged
    // while the lines are removed on the server.
    const Json seeded = cart();
    for (const Json& line : seeded["items"]) {
      // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so no test runs
      // on a half-emptied cart.
      ASSERT_EQ(post("cart/remove.php", {{"product_id", line["product_id"]}}, token_).status, 200);
    }
  }
  // A product code of the given stock status in a category.
  std::string product_with_status(const std::string& kat, bool out_of_stock) {
    // Only this one page is searched; a match beyond its 50 cards counts as missing.
    const Json cards = get("browse.php?per_page=50&kat=" + kat).body["results"];
    for (const Json& card : cards) {
      // "KS" counts as out of stock and any other status as in stock. With out_of_stock false, a
      // "KS" card gives true == false and is passed over.
      if ((card["status"] == "KS") == out_of_stock) return card["id"];
    }
    // ASSERT_* returns without a value and so cannot be used in a function returning a string. The
    // failure is recorded and the test goes on with an empty code.
    ADD_FAILURE() << "no such product in " << kat;
    return "";
  }
  Json cart() { return get("cart/index.php", token_).body; }

  std::string token_;
};

TEST_F(CartCheckoutTest, CartChangesAreReflectedInLinesAndTotal) {
  const std::string drill = product_with_status("TOLBOR", false);
  const std::string pump = product_with_status("POMDKL", false);
  ASSERT_EQ(post("cart/add.php", {{"product_id", drill}, {"qty", 2}}, token_).status, 200);
  // Without a qty one piece is added, and a product already in the cart grows its line: 2 + 1 = 3
  // in a single line.
  ASSERT_EQ(post("cart/add.php", {{"product_id", drill}}, token_).status, 200);
  ASSERT_EQ(post("cart/add.php", {{"product_id", pump}, {"qty", 1}}, token_).status, 200);
  Json contents = cart();
  ASSERT_EQ(contents["items"].size(), 2u);
  EXPECT_EQ(contents["items"][0]["product_id"], drill);
  EXPECT_EQ(contents["items"][0]["qty"], 3);
  // Added up from the line subtotals, each checked against price times quantity first, so the
  // cart's total is compared with independently verified parts.
  int64_t total = 0;
  for (const Json& line : contents["items"]) {
    EXPECT_EQ(line["subtotal"], line["price"].get<int64_t>() * line["qty"].get<int64_t>());
    total += line["subtotal"].get<int64_t>();
  }
  EXPECT_EQ(contents["total"], total);

  EXPECT_EQ(post("cart/update.php", {{"product_id", drill}, {"qty", 1}}, token_).status, 200);
  EXPECT_EQ(cart()["items"][0]["qty"], 1);
  // An update to 0 removes the line, whereas cart/add.php refuses a quantity of 0.
  EXPECT_EQ(post("cart/update.php", {{"product_id", drill}, {"qty", 0}}, token_).status, 200);
  EXPECT_EQ(post("cart/remove.php", {{"product_id", pump}}, token_).status, 200);
  EXPECT_TRUE(cart()["items"].empty());
}

TEST_F(CartCheckoutTest, ConcurrentAdditionsAreAllCounted) {
  const std::string drill = product_with_status("TOLBOR", false);
  std::vector<std::thread> callers;
  for (int t = 0; t < 8; ++t) {
    // Capturing by reference is sound because the threads are joined before drill goes out of
    // scope. The answers are not checked here: a refused or lost addition shows as a sum below 8 *
    // 10 = 80.
    callers.emplace_back([&] {
      for (int i = 0; i < 10; ++i) post("cart/add.php", {{"product_id", drill}, {"qty", 1}}, token_);
    });
  }
  for (std::thread& caller : callers) caller.join();
  const Json contents = cart();
  // The first additions race to create the line, yet they must end up in one line rather than
  // several.
  ASSERT_EQ(contents["items"].size(), 1u);
  EXPECT_EQ(contents["items"][0]["qty"], 80);
}

TEST_F(CartCheckoutTest, CartRefusals) {
  const std::string drill = product_with_status("TOLBOR", false);
  expect_refused(post("cart/add.php", {{"product_id", "ZZ404"}, {"qty", 1}}, token_), 404);
  expect_refused(post("cart/add.php", {{"product_id", drill}, {"qty", 0}}, token_), 400);
  // A number sent as a string is refused, not converted.
  expect_refused(post("cart/add.php", {{"product_id", drill}, {"qty", "2"}}, token_), 400);
  expect_refused(post("cart/add.php", {{"qty", 1}}, token_), 400);
  expect_refused(post("cart/add.php", {{"product_id", drill}, {"qty", 1000}}, token_), 400);
  // From here on the refusals rely on the cart still being empty, that is, on none of the
  // additions above having left a line behind.
  expect_refused(post("cart/update.php", {{"product_id", drill}, {"qty", 2}}, token_), 404);
  expect_refused(post("cart/remove.php", {{"product_id", drill}}, token_), 404);
  expect_refused(post("checkout/generate.php", Json::object(), token_), 400);
  expect_refused(post("rfq/submit.php", Json::object(), token_), 400);
  expect_refused(post("shipping/estimate.php", Json::object(), token_), 400);
}

TEST_F(CartCheckoutTest, EstimateFindsTheDestinationByIdNameOrDefaultAddress) {
  ASSERT_EQ(post("cart/add.php", {{"product_id", product_with_status("POMJET", false)}, {"qty", 2}}, token_).status,
            200);
  const Json by_default = post("shipping/estimate.php", Json::object(), token_).body;
  const Json jakarta = post("shipping/estimate.php", {{"kota_id", 153}}, token_).body;
  const Json papua = post("shipping/estimate.php", {{"city_name", "jayapura"}}, token_).body;
  // The demo account's default address is in Jakarta Selatan (kota_id 153).
  EXPECT_EQ(by_default["shipping_options"], jakarta["shipping_options"]);
  // With no options the loop below would check nothing and the size comparison would hold
  // trivially.
  ASSERT_FALSE(papua["shipping_options"].empty());
  EXPECT_GT(papua["cart_weight_kg"].get<double>(), 20.0);
  EXPECT_LT(papua["shipping_options"].size(), jakarta["shipping_options"].size());
  for (const Json& option : papua["shipping_options"]) {
    EXPECT_EQ(option["total_cost_with_shipping"], papua["cart_subtotal"].get<int64_t>() +
                                                      option["shipping_cost"].get<int64_t>() +
                                                      option["insurance_cost"].get<int64_t>());
  }
  // Gives -1 for a courier that is not offered, so a missing JNE for papua fails the comparison
  // below. The typed int64_t{-1} is needed because both returns must deduce the same type.
  const auto cost_of = [](const Json& estimate, const std::string& courier) {
    for (const Json& option : estimate["shipping_options"]) {
      if (option["courier_id"] == courier) return option["shipping_cost"].get<int64_t>();
    }
    return int64_t{-1};
  };
  EXPECT_GT(cost_of(papua, "JNE"), cost_of(jakarta, "JNE"));
  // A well-formed but unknown destination gives 404, a malformed id such as -5 gives 400.
  expect_refused(post("shipping/estimate.php", {{"kota_id", 999999}}, token_), 404);
  expect_refused(post("shipping/estimate.php", {{"city_name", "Atlantis"}}, token_), 404);
  expect_refused(post("shipping/estimate.php", {{"kota_id", -5}}, token_), 400);
}

TEST_F(CartCheckoutTest, EstimateUnderstandsCommonCityNamesAndSuggestsSomeForAnUnknownOne) {
  ASSERT_EQ(post("cart/add.php", {{"product_id", product_with_status("POMJET", false)}, {"qty", 1}}, token_).status,
            200);
  struct Case {
    const char* name;
    int kota_id;
  };
  // Covers short names, prefixes, lower case and surrounding spaces: " solo " must lead to the
  // same answer as kota_id 445.
  const Case cases[] = {{"Jakarta", 152},         {"DKI Jakarta", 152}, {"Jogja", 501},
                        {"Kota Yogyakarta", 501}, {" solo ", 445},      {"Denpasar", 114}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer by_name = post("shipping/estimate.php", {{"city_name", c.name}}, token_);
    ASSERT_EQ(by_name.status, 200) << by_name.raw;
    EXPECT_EQ(by_name.body, post("shipping/estimate.php", {{"kota_id", c.kota_id}}, token_).body);
  }
  const Answer unknown = post("shipping/estimate.php", {{"city_name", "Atlantis"}}, token_);
  expect_refused(unknown, 404);
  const std::string error = unknown.body.value("error", "");
  EXPECT_NE(error.find("Atlantis"), std::string::npos) << error;
  // Suggestions carry the id in brackets, the same number that kota_id takes: 152 is also what
  // "Jakarta" resolves to above.
  EXPECT_NE(error.find("Jakarta Pusat (152)"), std::string::npos) << error;
  EXPECT_NE(error.find("Bandung (23)"), std::string::npos) << error;
}

// The street of an order is the account's own street in that city; a
// street of another city is never written beside it.
TEST_F(CartCheckoutTest, CheckoutShipsToTheAccountsAddressInThatCityOrMarksTheStreetUnknown) {
  struct Case {
    Json body;
    const char* city;
    const char* recipient;
    const char* street;  // the start of the street, or empty when unknown
  };
  // An empty body means the default address. Bekasi, by name or by id, has an address with its own
  // recipient. Bandung has none, so the account holder's name stands beside an unknown street.
  // "Jakarta" resolves to Jakarta Pusat, which does not match the address in Jakarta Selatan, so
  // its street is unknown too.
  const Case cases[] = {
      {Json::object(), "Jakarta Selatan", "Budi Santoso", "Jl. Kemang Raya"},
      {{{"city_name", "Bekasi"}}, "Bekasi", "Joko Prasetyo", "Jl. Raya Narogong"},
      {{{"kota_id", 54}, {"courier_id", "GTS"}}, "Bekasi", "Joko Prasetyo", "Jl. Raya Narogong"},
      {{{"city_name", "Bandung"}}, "Bandung", "Budi Santoso", ""},
      {{{"city_name", "Jakarta"}}, "Jakarta Pusat", "Budi Santoso", ""},
  };
  const std::string drill = product_with_status("TOLBOR", false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.dump());
    // Each successful checkout empties the cart, so every case fills it again.
    ASSERT_EQ(post("cart/add.php", {{"product_id", drill}, {"qty", 1}}, token_).status, 200);
    const Answer checkout = post("checkout/generate.php", c.body, token_);
    ASSERT_EQ(checkout.status, 200) << checkout.raw;
    // Read back from the stored order, since the checkout's answer is only used for its invoice
    // number and message.
    const Json address = get("orders.php?noinv=" + checkout.body["invoice_number"].get<std::string>(), token_)
                             .body["order"]["shipping_address"];
    EXPECT_EQ(address["city"], c.city);
    EXPECT_EQ(address["name"], c.recipient);
    const std::string street = address["address"];
    const std::string message = checkout.body["message"];
    if (*c.street) {
      // rfind with position 0 tests for a prefix: it gives 0 on a match at the start and npos
      // otherwise.
      EXPECT_EQ(street.rfind(c.street, 0), 0u) << street;
      EXPECT_EQ(message, "Order created.");
    } else {
      EXPECT_NE(street.find("unknown"), std::string::npos) << street;
      EXPECT_EQ(street.find("Kemang"), std::string::npos) << street;
      EXPECT_NE(message.find(std::string("street address in ") + c.city), std::string::npos) << message;
    }
  }
}

TEST_F(CartCheckoutTest, CheckoutCreatesAnOrderThatIsPaidByConfirmation) {
  const std::string pump = product_with_status("POMDKL", false);
  ASSERT_EQ(post("cart/add.php", {{"product_id", pump}, {"qty", 2}}, token_).status, 200);
  // Taken before the checkout, which empties the cart, to have figures to compare the order with.
  const Json estimate = post("shipping/estimate.php", {{"city_name", "Bandung"}}, token_).body;
  // Refused checkouts must leave the cart as it was: the one below still bills the subtotal
  // estimated here.
  expect_refused(post("checkout/generate.php", {{"city_name", "Bandung"}, {"courier_id", "LMD"}}, token_), 400);
  expect_refused(post("checkout/generate.php", {{"courier_id", "KILAT"}}, token_), 400);

  const Answer checkout = post("checkout/generate.php", {{"city_name", "Bandung"}, {"courier_id", "jne"}}, token_);
  ASSERT_EQ(checkout.status, 200) << checkout.raw;
  const std::string noinv = checkout.body["invoice_number"];
  const Json& summary = checkout.body["summary"];
  // Stays null when JNE is not offered; the comparisons with its fields then fail.
  Json jne;
  for (const Json& option : estimate["shipping_options"]) {
    if (option["courier_id"] == "JNE") jne = option;
  }
  EXPECT_EQ(summary["subtotal"], estimate["cart_subtotal"]);
  EXPECT_EQ(summary["shipping_cost"], jne["shipping_cost"]);
  EXPECT_EQ(summary["grand_total"], jne["total_cost_with_shipping"]);
  EXPECT_NE(checkout.body["payment_instructions"].get<std::string>().find(noinv), std::string::npos);
  EXPECT_TRUE(cart()["items"].empty());

  // Newest first, ahead of the seeded order awaiting payment.
  const Json listed = get("orders.php?status=O", token_).body["orders"];
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed[0]["noinv"], noinv);
  const Json order = get("orders.php?noinv=" + noinv, token_).body["order"];
  EXPECT_EQ(order["shipping_address"]["city"], "Bandung");
  EXPECT_EQ(order["items"][0]["qty"], 2);
  expect_refused(get("orders.php?noinv=INV/19990101/000999", token_), 404);
  expect_refused(get("orders.php?status=Q", token_), 400);

  Json confirmation = {{"noinv", noinv},       {"amount", 1000},           {"sender_name", "Budi"},
                       {"sender_bank", "BCA"}, {"sender_account", "123"},  {"target_name", "Lumendra"},
                       {"target_bank", "BCA"}, {"target_account", "0000"}, {"notes", ""}};
  const Answer refused = post("payment_confirm.php", confirmation, token_);
  // Faults in the payment details come back with status 200 and a list of errors, so the status
  // alone does not tell whether the payment was accepted.
  ASSERT_EQ(refused.status, 200) << refused.raw;
  EXPECT_EQ(refused.body["errors"].size(), 2u) << refused.raw;  // amount too low, wrong account
  confirmation["amount"] = summary["grand_total"];
  confirmation["target_account"] = "527-031-8888";
  const Answer accepted = post("payment_confirm.php", confirmation, token_);
  EXPECT_TRUE(accepted.body["errors"].empty()) << accepted.raw;
  EXPECT_FALSE(accepted.body["confirmation_id"].get<std::string>().empty());
  // Acceptance moves the order from status O to B. The earlier faulty attempt did not use up the
  // confirmation, but repeating the accepted one is a conflict.
  EXPECT_EQ(get("orders.php?status=B", token_).body["orders"][0]["noinv"], noinv);
  expect_refused(post("payment_confirm.php", confirmation, token_), 409);
}

TEST_F(CartCheckoutTest, OutOfStockProductsGoToQuotationNotCheckout) {
  const std::string missing = product_with_status("POM", true);
  // Out-of-stock products may be put in the cart; it is the checkout that refuses them. That
  // refusal keeps the lines, which the quotation then takes over.
  ASSERT_EQ(post("cart/add.php", {{"product_id", missing}, {"qty", 5}}, token_).status, 200);
  expect_refused(post("checkout/generate.php", Json::object(), token_), 409);
  const Answer rfq = post("rfq/submit.php", Json::object(), token_);
  ASSERT_EQ(rfq.status, 200) << rfq.raw;
  EXPECT_EQ(rfq.body["rfq_id"].get<std::string>().substr(0, 4), "RFQ-");
  EXPECT_TRUE(cart()["items"].empty());
}

}  // namespace
}  // namespace tarvo::shop::testing
