// A customer's shopping trip on the real binary against the bundled local
// shop: signing in from a script and at a terminal, filling the cart,
// estimating shipping, checking out, asking for a quotation, renewing the
// token and signing out. Along the way no password or token may show up in
// the audit log, the telemetry file, the collector or the program's output.
#include <sys/wait.h>

#include <set>

#include "journey_fixture.h"
#include "terminal.h"

namespace tarvo::testing {
namespace {

using nlohmann::json;

const std::string kDemoEmail = shop::kDefaultDemoEmail;
const std::string kDemoPassword = shop::kDefaultDemoPassword;

class ShoppingJourney : public JourneyTest {
 protected:
  void SetUp() override {
    shop::ServerOptions options;
    options.enable_faults = true;  // serves the collector's stored events
    options.clock = [this] { return now.load(); };
    startShop(options);
  }

  json config() const { return json::parse(home.readConfig()); }

  // Every token the configuration has held is a secret from then on.
  void noteTokens() {
    json saved = config();
    for (const char* key : {"token", "refresh_token"})
      if (saved.contains(key) && !saved[key].get<std::string>().empty()) secrets.insert(saved[key]);
  }

  std::string productCode(const std::string& kat, bool out_of_stock) {
    json page = runJson({"browse", "--kat", kat, "--per-page", "50"});
    for (const json& card : page["results"])
      if ((card["status"] == "KS") == out_of_stock) return card["id"];
    ADD_FAILURE() << "no such product in " << kat;
    return "";
  }

  // The cart's quantity of a product, 0 when it is not in the cart.
  int64_t quantityInCart(const std::string& code) {
    json cart = runJson({"cart", "view"});
    if (!cart["items"].is_array()) return 0;
    for (const json& line : cart["items"])
      if (line["product_id"] == code) return line["qty"];
    return 0;
  }

  std::set<std::string> secrets{kDemoPassword, "wrong-pass-77"};
};

TEST_F(ShoppingJourney, SignInShopCheckOutAskForAQuoteAndSignOut) {
  // Signing in from a script: the e-mail and the password on standard input.
  auto wrong = run({"login", "--password-stdin"}, kDemoEmail + "\nwrong-pass-77\n");
  EXPECT_EQ(wrong.status, 4) << "a refused password exits as a missing sign-in does";
  EXPECT_EQ(wrong.err.rfind("\33[31mError: API error: ", 0), 0u) << wrong.err;
  EXPECT_NE(wrong.out.find("Don't have an account yet? Register at: https://"), std::string::npos);
  EXPECT_EQ(config()["token"], "");

  auto in = run({"login", "--password-stdin"}, kDemoEmail + "\n" + kDemoPassword + "\n");
  ASSERT_EQ(in.status, 0) << in.err;
  EXPECT_NE(in.out.find("Successfully logged in as Budi Santoso (" + kDemoEmail + ")"), std::string::npos) << in.out;
  EXPECT_NE(in.out.find("\nShipping Address: "), std::string::npos);
  noteTokens();
  ASSERT_EQ(secrets.size(), 4u) << "an access and a refresh token are stored";
  auto who = run({"whoami"});
  EXPECT_NE(who.out.find("Email: " + kDemoEmail + "\nActive: true\n"), std::string::npos) << who.out;

  // Filling the cart.
  const std::string drill = productCode("TOLBOR", false);
  const std::string pump = productCode("POMDKL", false);
  const int64_t drills_before = quantityInCart(drill);
  for (const std::vector<std::string>& change :
       std::vector<std::vector<std::string>>{{"cart", "add", drill, "-q", "2"},
                                             {"cart", "add", pump},
                                             {"cart", "remove", pump},
                                             {"cart", "add", pump},
                                             {"cart", "update", drill, "--qty", "3"}}) {
    auto r = run(change);
    EXPECT_EQ(r.status, 0) << ::testing::PrintToString(change) << r.err;
    EXPECT_EQ(r.out.rfind("\33[32m", 0), 0u) << r.out;
  }
  EXPECT_EQ(drills_before, 0);
  EXPECT_EQ(quantityInCart(drill), 3);
  EXPECT_EQ(quantityInCart(pump), 1);
  auto view = run({"cart", "view"});
  EXPECT_NE(view.out.find("|   3 | " + drill + " "), std::string::npos) << view.out;
  EXPECT_NE(view.out.find("\nTotal: \33[1;32mRp "), std::string::npos);
  EXPECT_EQ(run({"cart", "add", drill, "--dry-run"}).out,
            "\33[32m[dry-run] Cart add simulated. No changes were made.\33[0m\nSimulated request: POST cart/add.php\n");
  EXPECT_EQ(quantityInCart(drill), 3);

  // Shipping: to the account's default address, and to Bandung by its id.
  auto by_default = run({"cart", "estimate", "--dry-run"});
  EXPECT_EQ(by_default.out.rfind("Cart Subtotal: Rp ", 0), 0u) << by_default.err;
  EXPECT_NE(by_default.out.find("| COURIER "), std::string::npos);
  json bandung = runJson({"cart", "estimate", "23"});
  ASSERT_TRUE(bandung["shipping_options"].is_array() && !bandung["shipping_options"].empty()) << bandung;
  const std::string courier = bandung["shipping_options"][0]["courier_id"];
  EXPECT_EQ(run({"cart", "estimate", "Bandung"}).err, "\33[31mError: invalid kota_id: must be an integer\33[0m\n");

  // Checkout: first only simulated, then for real.
  auto simulated = run({"checkout", "--kota-id", "23", "--dry-run"});
  EXPECT_EQ(simulated.out,
            "\33[32m[dry-run] Checkout simulated. No order was created.\33[0m\n"
            "Simulated request: POST checkout/generate.php\n");
  EXPECT_EQ(quantityInCart(drill), 3);
  auto order = run({"checkout", "--kota-id", "23", "--courier", courier});
  ASSERT_EQ(order.status, 0) << order.err;
  EXPECT_NE(order.out.find(" Invoice: "), std::string::npos) << order.out;
  EXPECT_NE(order.out.find("\nCourier: "), std::string::npos);
  EXPECT_NE(order.out.find("\nGrand Total: Rp "), std::string::npos);
  EXPECT_EQ(run({"cart", "view"}).out, "Your cart is empty.\n");

  // An out-of-stock product goes to a quotation instead.
  const std::string missing = productCode("POM", true);
  ASSERT_EQ(run({"cart", "add", missing, "-q", "4"}).status, 0);
  auto refused = run({"checkout"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  auto rfq = run({"rfq"});
  ASSERT_EQ(rfq.status, 0) << rfq.err;
  EXPECT_NE(rfq.out.find(" Your RFQ ID is: RFQ-"), std::string::npos) << rfq.out;
  EXPECT_TRUE(rfq.out.ends_with("\nOur team will review your request and send a quotation to your email.\n"));

  // Renewing the token, then signing out.
  const json before_refresh = config();
  EXPECT_EQ(run({"refresh", "--json"}).out, "{\n  \"ok\": true\n}\n");
  EXPECT_NE(config()["token"], before_refresh["token"]);
  noteTokens();
  EXPECT_EQ(run({"session"}).status, 0);

  auto out = run({"logout"});
  EXPECT_EQ(out.out, "\33[32mLogged out and local token cleared\33[0m\n") << out.err;
  EXPECT_EQ(config()["token"], "");
  EXPECT_FALSE(config().contains("refresh_token")) << "signing out leaves no credential behind";
  EXPECT_EQ(run({"refresh"}).err, "\33[31mError: no refresh token found; please run 'tarvo login' first\33[0m\n");
  EXPECT_EQ(run({"whoami"}).err, "\33[31mError: no local token found. Run 'tarvo login' first\33[0m\n");
  EXPECT_EQ(run({"cart", "view"}).status, 4) << "the shop refuses the cart without a sign-in";

  // Signing in again at a terminal, the password typed unseen.
  Terminal terminal({"login"}, {"HOME=" + home.dir(), "TARVO_TELEMETRY=1", "PATH=/usr/bin:/bin"});
  ASSERT_TRUE(terminal.readUntil("Email: ")) << terminal.screen();
  terminal.type(kDemoEmail + "\r");
  ASSERT_TRUE(terminal.readUntil("Password: ")) << terminal.screen();
  EXPECT_TRUE(terminal.echoBecomes(false));
  terminal.type(kDemoPassword + "\r");
  int status = terminal.finish();
  printed += terminal.screen();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << terminal.screen();
  EXPECT_TRUE(terminal.echoOn());
  EXPECT_NE(terminal.screen().find("Successfully logged in as Budi Santoso"), std::string::npos);
  noteTokens();
  EXPECT_EQ(secrets.size(), 8u) << "two sign-ins and one renewal, each with its own tokens";
  EXPECT_EQ(run({"cart", "view"}).out, "Your cart is empty.\n");
  EXPECT_EQ(run({"logout"}).status, 0);

  // No secret anywhere it could leak to.
  const std::string audit = log("audit.log");
  EXPECT_NE(audit.find("\"endpoint\":\"login.php\""), std::string::npos) << "the audit log recorded the journey";
  EXPECT_NE(audit.find("\"[redacted]\""), std::string::npos);
  EXPECT_NE(log("telemetry.log").find("\"api_request\""), std::string::npos);
  expectNoSecrets(secrets);
}

}  // namespace
}  // namespace tarvo::testing
