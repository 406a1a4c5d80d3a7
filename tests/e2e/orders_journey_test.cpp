// After the purchase, on the real binary against the bundled local shop:
// following the orders, confirming a transfer (after the shop's
// objections), comparing products and asking the pump advisor. No run may
// leak the password or a token into its output or the local logs.
#include <algorithm>

#include "journey_fixture.h"

namespace tarvo::testing {
namespace {

using nlohmann::json;

// The questions run together on one line because the answers come from standard input and are not
// echoed, line ends included.
const std::string kPrompts =
    "Amount Transferred: Sender Name: Sender Bank: Target Account Name: Target Bank Name: Target Account Number: ";

class OrdersJourney : public JourneyTest {
 protected:
  void SetUp() override {
    shop::ServerOptions options;
    // A fixed time, so nothing that depends on the shop's clock changes between runs.
    options.clock = [] { return int64_t{1'800'000'000}; };
    startShop(options);
  }

  // Runs after every test, so each one must have written both logs, and its output is searched
  // without the test having to ask.
  void TearDown() override {
    EXPECT_FALSE(log("audit.log").empty());
    EXPECT_FALSE(log("telemetry.log").empty());
    std::set<std::string> secrets = {shop::kDefaultDemoPassword};
    // A test that never signs in has empty tokens. An empty string is found at position 0 of any
    // text, so searching for one would always fail.
    if (!demo.token.empty()) secrets.insert({demo.token, demo.refresh_token});
    expectNoSecrets(secrets);
  }

  json post(const std::string& endpoint, const json& body) {
    httplib::Headers bearer = {{"Authorization", "Bearer " + demo.token}};
    auto answer =
        http().Post((std::string(shop::kApiPath) + "/" + endpoint).c_str(), bearer, body.dump(), "application/json");
    EXPECT_TRUE(answer);
    // No answer gives null and a body that is not JSON gives a discarded value, so a broken reply
    // does not throw here.
    return answer ? json::parse(answer->body, nullptr, false) : json();
  }

  // Checks the cart out into a new order awaiting payment.
  json newOrder(const std::string& kode) {
    // Needs `demo` signed in, as post sends its token. The product goes into the cart first
    // because the checkout turns the cart into the order.
    EXPECT_TRUE(post("cart/add.php", {{"product_id", kode}, {"qty", 1}})["ok"].get<bool>());
    json order = post("checkout/generate.php", json::object());
    EXPECT_TRUE(order["ok"].get<bool>()) << order.dump();
    return order;
  }

  Tokens demo;
};

TEST_F(OrdersJourney, OrdersAreListedFilteredAndShown) {
  auto signed_out = run({"orders", "list"});
  // Status 4 is how a script can tell "sign in first" from other failures, which exit with 1 in
  // these tests.
  EXPECT_EQ(signed_out.status, 4);
  EXPECT_EQ(signed_out.err,
            "\33[31mError: API error: sign-in required: access token is missing, expired or revoked\33[0m\n");

  demo = signIn(home);
  // The JSON list is the reference for the table and the filters below, so no particular orders
  // are assumed up to there.
  json all = runJson({"orders", "list"});
  ASSERT_FALSE(all["orders"].empty()) << all.dump();
  auto table = run({"orders", "list"});
  EXPECT_EQ(table.out.rfind("+", 0), 0u);
  for (const json& order : all["orders"]) {
    const std::string noinv = order["noinv"], label = order["status_label"];
    EXPECT_NE(table.out.find("| " + noinv + " "), std::string::npos);
    EXPECT_NE(table.out.find(" " + label + " "), std::string::npos);
  }

  // The filter keeps exactly the orders of that status.
  for (const char* status : {"K", "B"}) {
    size_t expected = 0;
    // The comparison adds 1 or 0. The equal count shows that no matching order was dropped, the
    // loop below that no other slipped in.
    for (const json& order : all["orders"]) expected += order["status"] == status;
    json filtered = runJson({"orders", "list", "-s", status});
    ASSERT_EQ(filtered["orders"].size(), expected) << status;
    for (const json& order : filtered["orders"]) EXPECT_EQ(order["status"], status);
  }

  // Each match overwrites the last, so the final order with status D is the one viewed.
  std::string delivered;
  for (const json& order : all["orders"])
    if (order["status"] == "D") delivered = order["noinv"];
  auto detail = run({"orders", "view", delivered});
  EXPECT_EQ(detail.status, 0) << detail.err;
  EXPECT_EQ(detail.out.rfind("\33[1;36mOrder Detailed: " + delivered + "\33[0m\nDate: ", 0), 0u) << detail.out;
  // The balance deduction of 50000 and the two items further down belong to that particular order;
  // changing the shop's seeded orders can break these checks.
  for (const char* part : {"Tracking No: ", "\nShipping to:\n", "\nItems:\n+", "\nSummary:\nShipping:  Rp ",
                           "Insurance: Rp ", "Saldo:    -Rp 50000\n", "\33[1;32mGrand Total: Rp "})
    EXPECT_NE(detail.out.find(part), std::string::npos) << part;
  json order = runJson({"orders", "view", delivered})["order"];
  EXPECT_EQ(order["noinv"], delivered);
  EXPECT_EQ(order["items"].size(), 2u);

  auto missing = run({"orders", "view", "INV/NONE"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "\33[31mError: API error: order not found: INV/NONE\33[0m\n");
}

TEST_F(OrdersJourney, ATransferIsConfirmedOnceTheShopAcceptsIt) {
  demo = signIn(home);
  json pumps = runJson({"browse", "--kat", "POMDKL"});
  ASSERT_FALSE(pumps["results"].empty());
  json order = newOrder(pumps["results"][0]["id"]);
  const std::string noinv = order["invoice_number"];
  // The confirmation must match this total, so it is read from the order instead of being written
  // into the test.
  const int64_t total = order["summary"]["grand_total"];

  // With --amount given, the first question is skipped and the input has five lines instead of
  // six.
  auto simulated = run({"payment", "confirm", noinv, "--dry-run", "--amount", std::to_string(total)},
                       "Budi\nBCA\nPT Lumendra Teknik Indonesia\nBCA\n5270318888\n");
  EXPECT_NE(simulated.out.find("[dry-run] Payment confirmation simulated. No confirmation was submitted."),
            std::string::npos);

  // The amount and the target bank are both wrong. All six questions are asked before anything is
  // refused, and both objections are reported, one per line, hence the two line ends counted
  // below.
  auto refused = run({"payment", "confirm", noinv}, "1000\nBudi\nBCA\nPT Lumendra\nBank Lain\n123\n");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, kPrompts);
  EXPECT_EQ(refused.err.rfind("\33[31mError: amount Rp", 0), 0u) << refused.err;
  EXPECT_TRUE(refused.err.ends_with(
      "\33[0m\n\33[31mError: target_bank must be one of the shop's banks: BCA, Mandiri, BNI, BRI\33[0m\n"))
      << refused.err;
  EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 2);
  // Still awaiting payment, so neither the dry run nor the refused attempt moved the order on.
  EXPECT_NE(run({"orders", "view", noinv}).out.find("| Status: Menunggu Pembayaran\n"), std::string::npos);

  const std::string transfer = std::to_string(total);
  // The spaces around the sender's name and the dashes in the account number must be accepted:
  // 527-031-8888 has the same digits as 5270318888.
  auto accepted = run({"payment", "confirm", noinv},
                      transfer + "\n  Budi Santoso \nBCA\nPT Lumendra Teknik Indonesia\nBCA\n527-031-8888\n");
  EXPECT_EQ(accepted.status, 0) << accepted.err;
  // The expected text stops at "KB-" because the rest of the confirmation ID is not known
  // beforehand.
  EXPECT_EQ(accepted.out.rfind(kPrompts + "\33[32mPayment confirmation received; we will verify it within 1x24 hours. "
                                          "Confirmation ID: KB-",
                               0),
            0u)
      << accepted.out;
  EXPECT_NE(run({"orders", "view", noinv}).out.find("| Status: Menunggu Verifikasi Pembayaran\n"), std::string::npos);
  // The order must now also appear under the filter for status B, not only show the new label in
  // its own view.
  json awaiting = runJson({"orders", "list", "-s", "B"});
  EXPECT_TRUE(std::any_of(awaiting["orders"].begin(), awaiting["orders"].end(), [&](const json& o) {
    return o["noinv"] == noinv;
  })) << awaiting.dump();

  // A repeated confirmation is refused because of the order's status. The wording comes from the
  // shop, as "API error" shows.
  auto again = run({"payment", "confirm", noinv, "--amount", std::to_string(total)}, "a\nb\nc\nBCA\n5270318888\n");
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "\33[31mError: API error: invoice " + noinv +
                           " is not awaiting payment (Menunggu Verifikasi Pembayaran)\33[0m\n");
}

TEST_F(OrdersJourney, ProductsAreComparedAndAPumpIsRecommended) {
  json pumps = runJson({"browse", "--kat", "POMDKL"});
  ASSERT_GE(pumps["results"].size(), 2u);
  // Deliberately the reverse of the listing, so the checks below prove that the comparison follows
  // the order of the arguments and not the catalogue's.
  const std::string first = pumps["results"][1]["id"], second = pumps["results"][0]["id"];
  json compared = runJson({"compare", first, second});
  EXPECT_EQ(compared["product_count"], 2);
  ASSERT_EQ(compared["products"].size(), 2u);
  EXPECT_EQ(compared["products"][0]["id"], first);
  EXPECT_EQ(compared["products"][1]["id"], second);
  ASSERT_FALSE(compared["spec_keys"].empty()) << "pumps of one family share specifications";
  auto text = run({"compare", first, second, "--ai-prompt"});
  // Title and prompt come from the JSON run, so the text output is checked against the same
  // comparison and not against fixed wording.
  const std::string title = compared["title"], prompt = compared["ai_explanation_prompt"];
  EXPECT_EQ(text.out.rfind("\33[1;36m" + title + "\33[0m\n+", 0), 0u) << text.out;
  EXPECT_NE(text.out.find("\nSpecifications Comparison:\n+"), std::string::npos);
  for (const std::string key : compared["spec_keys"]) EXPECT_NE(text.out.find("| " + key + " "), std::string::npos);
  EXPECT_TRUE(text.out.ends_with("\nAI Explanation Prompt:\n" + prompt + "\n"));
  EXPECT_EQ(run({"compare", first, "ZZ999"}).err.rfind("\33[31mError: API error: ", 0), 0u);

  // One numbered choice per line for the advisor's six questions. The same answers serve the JSON
  // run and the text run, so their results can be compared.
  const std::string shallow_well = "1\n2\n1\n1\n2\n4\n";
  json advice = runJson({"pump", "advisor"}, shallow_well);
  EXPECT_EQ(advice["answers"]["water_depth_bucket"], "6_7m");
  EXPECT_EQ(advice["main_recommendation"]["type"], "sumur_dangkal");
  ASSERT_FALSE(advice["matched_products"].empty());
  auto shown = run({"pump", "advisor"}, shallow_well);
  EXPECT_EQ(shown.status, 0) << shown.err;
  const std::string headline = advice["main_recommendation"]["title"], collection = advice["cta_tag_url"];
  // The headline must follow directly after the last question, with nothing printed between them.
  EXPECT_NE(shown.out.find("Pilih nomor [4]: \n\33[1;36m" + headline + "\33[0m\n"), std::string::npos) << shown.out;
  for (const json& product : advice["matched_products"]) {
    const std::string kode = product["kode"], price = std::to_string(product["harga"].get<int64_t>());
    EXPECT_NE(shown.out.find("| " + kode + " "), std::string::npos);
    EXPECT_NE(shown.out.find("| Rp " + price + " "), std::string::npos);
  }
  EXPECT_TRUE(shown.out.ends_with("\nLihat koleksi: " + collection + "\n"));

  // Only the first question gets a choice; the five blank lines accept what the advisor offers,
  // and the water depth still ends up filled in.
  json roof_tank = runJson({"pump", "advisor"}, "5\n\n\n\n\n");
  EXPECT_EQ(roof_tank["answers"]["source_type"], "tandon_atas");
  EXPECT_EQ(roof_tank["answers"]["water_depth_bucket"], "lte_5m");
  EXPECT_EQ(roof_tank["main_recommendation"]["type"], "booster");

  // The questions are still read, but the run ends with status 1 and names the request it held
  // back, unlike the credentials dry run, which exits with 0.
  auto simulated = run({"pump", "advisor", "--dry-run"}, "\n\n\n\n\n\n");
  EXPECT_EQ(simulated.status, 1);
  EXPECT_EQ(simulated.err, "\33[31mError: dry-run: POST pump/recommend.php\33[0m\n");
}

}  // namespace
}  // namespace tarvo::testing
