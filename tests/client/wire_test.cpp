// The shopping areas of the shop API on the wire: method, endpoint, body
// (or none) and bearer token of every request function, and the records the
// answers decode into.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "api/auth.h"
#include "api/cart.h"
#include "api/checkout.h"
#include "fake_shop.h"

namespace tarvo::testing {
namespace {

// Each test scripts replies on its own FakeShop, points an api::Client at it and calls the request
// functions directly, without running a command. Checks then go two ways: back to the request the
// shop recorded, or on to the decoded record, printed again as JSON. Replies must be set before
// the call they answer. Because the shop is a member of the fixture, it outlives the clients that
// the test bodies create.
class ShoppingWire : public ::testing::Test {
 protected:
  // The second argument turns dry-run off, so writes really reach the shop. An empty token is
  // allowed and stands for a client that is not signed in.
  api::Client clientWithToken(const std::string& token) {
    return api::Client(config::Config{.BaseURL = shop.baseUrl(), .Token = token}, false);
  }
  FakeShop shop;
};

TEST_F(ShoppingWire, EachFunctionSendsItsRequest) {
  // A bare ok is enough for every endpoint here, because keys missing from an answer do not fail
  // the decoding.
  for (const char* endpoint :
       {"session.php", "login.php", "revoke.php", "refresh.php", "introspect.php", "cart/index.php", "cart/add.php",
        "cart/update.php", "cart/remove.php", "shipping/estimate.php", "checkout/generate.php", "rfq/submit.php"})
    shop.reply(endpoint, 200, R"({"ok":true})");
  // The functions return different record types, so each lambda reduces its result to a Status,
  // which holds an error or nothing. The path is relative to /api/v1/cli/.
  struct Case {
    const char* name;
    std::function<Status(api::Client&)> send;
    const char* method;
    const char* path;
    std::optional<std::string> body;  // none: no body at all
  };
  using api::Client;
  // Bodies are compared as exact text, so key order and escaping count. The inputs pin the edges:
  // a password keeps its blanks while < & > are escaped, a city is trimmed, and a blank city drops
  // its key but still sends {}. Zero and negative numbers go out unchanged.
  const Case cases[] = {
      {"session", [](Client& c) { return api::cliSession(c).status(); }, "GET", "session.php", {}},
      {"login", [](Client& c) { return api::login(c, "a@b.test", " p<&> ").status(); }, "POST", "login.php",
       R"({"email":"a@b.test","password":" p\u003c\u0026\u003e "})"},
      {"revoke", [](Client& c) { return api::revoke(c).status(); }, "POST", "revoke.php", {}},
      {"refresh", [](Client& c) { return api::refreshAccessToken(c, "r1").status(); }, "POST", "refresh.php",
       R"({"refresh_token":"r1"})"},
      {"introspect", [](Client& c) { return api::introspect(c).status(); }, "GET", "introspect.php", {}},
      {"view", [](Client& c) { return api::viewCart(c).status(); }, "GET", "cart/index.php", {}},
      {"add", [](Client& c) { return api::addToCart(c, "TM 279\"", 3).status(); }, "POST", "cart/add.php",
       R"({"product_id":"TM 279\"","qty":3})"},
      {"update", [](Client& c) { return api::updateCart(c, "TM279", -2).status(); }, "POST", "cart/update.php",
       R"({"product_id":"TM279","qty":-2})"},
      {"remove", [](Client& c) { return api::removeFromCart(c, "TM279").status(); }, "POST", "cart/remove.php",
       R"({"product_id":"TM279"})"},
      {"estimate", [](Client& c) { return api::estimateShipping(c, 0).status(); }, "POST", "shipping/estimate.php",
       R"({"kota_id":0})"},
      {"estimate by city", [](Client& c) { return api::estimateShippingToCity(c, " Bandung ").status(); }, "POST",
       "shipping/estimate.php", R"({"city_name":"Bandung"})"},
      {"estimate by blank city", [](Client& c) { return api::estimateShippingToCity(c, "  ").status(); }, "POST",
       "shipping/estimate.php", "{}"},
      {"checkout bare", [](Client& c) { return api::checkout(c, {}).status(); }, "POST", "checkout/generate.php", {}},
      {"checkout courier", [](Client& c) { return api::checkout(c, {.courier_id = "JNE"}).status(); }, "POST",
       "checkout/generate.php", R"({"courier_id":"JNE"})"},
      {"checkout all",
       [](Client& c) {
         // The keys go out in alphabetical order, not in the order the options are set here. An
         // option left unset is omitted, as the two checkout cases above show, whereas
         // checkoutToCity sends even an empty courier_id.
         return api::checkout(c, {.kota_id = -4, .city_name = "Bandung", .courier_id = "GTS"}).status();
       },
       "POST", "checkout/generate.php", R"({"city_name":"Bandung","courier_id":"GTS","kota_id":-4})"},
      {"checkout to city", [](Client& c) { return api::checkoutToCity(c, " Bogor ", "").status(); }, "POST",
       "checkout/generate.php", R"({"city_name":"Bogor","courier_id":""})"},
      {"rfq", [](Client& c) { return api::submitRfq(c).status(); }, "POST", "rfq/submit.php", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Client client = clientWithToken("tok-1");
    // A Status is true when it holds an error. Stopping here on failure matters: the last recorded
    // request could otherwise belong to the case before.
    ASSERT_FALSE(c.send(client));
    const Recorded sent = shop.requests().back();
    EXPECT_EQ(sent.method, c.method);
    EXPECT_EQ(sent.target, "/api/v1/cli/" + std::string(c.path));
    EXPECT_EQ(sent.header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(sent.body, c.body.value_or(""));
    // An absent body and an empty one both read as "" in the line above, so the header tells them
    // apart. Without a body, Content-Length may be missing or 0; with one, even {} gives 2.
    EXPECT_EQ(sent.hasHeader("Content-Length") && sent.header("Content-Length") != "0", c.body.has_value());
  }
}

TEST_F(ShoppingWire, AClientWithoutTokenSendsNoBearer) {
  shop.reply("session.php", 200, R"({"ok":true,"token":"cli-9"})");
  api::Client client = clientWithToken("");
  auto session = api::cliSession(client);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->token, "cli-9");
  // The header must be missing altogether, not sent as Bearer with nothing after it.
  EXPECT_FALSE(shop.requests().back().hasHeader("Authorization"));
}

TEST_F(ShoppingWire, RecordsDecodeTheirKeysAndPrintThemInOrder) {
  // The user's key x is unknown to the record, and the printed text below shows that it is
  // dropped.
  shop.reply("login.php", 200,
             R"({"ok":true,"message":"hi","user":{"email":"e","name":"n","phone":"p","address":"a","x":1},)"
             R"("refresh_token":"r","refresh_expires_at":"soon"})");
  shop.reply("introspect.php", 200, R"({"ok":true,"active":true,"exp":null,"version":3})");
  shop.reply("checkout/generate.php", 200, R"({"ok":true,"message":"m","invoice_number":"INV1"})");
  shop.reply("cart/index.php", 200, R"({"ok":true,"items":[{"id":"1","product_id":"P","qty":2,"price":1.5}]})");
  api::Client client = clientWithToken("t");

  auto login = api::login(client, "e", "p");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->refresh_token, "r");
  // Once cleared, the refresh token leaves no key in the printed record, unlike the empty strings
  // of the introspect record below, which print as "".
  login->refresh_token.clear();
  EXPECT_EQ(json::toJson(*login),
            "{\n  \"ok\": true,\n  \"message\": \"hi\",\n  \"user\": {\n    \"email\": \"e\",\n    \"name\": \"n\",\n"
            "    \"phone\": \"p\",\n    \"address\": \"a\"\n  },\n  \"refresh_expires_at\": \"soon\"\n}");

  auto session = api::introspect(client);
  ASSERT_TRUE(session);
  // Absent strings print as "", while the null exp stays null instead of becoming 0 or "".
  EXPECT_EQ(json::toJson(*session, json::Layout::Compact),
            R"({"ok":true,"active":true,"token_type":"","scope":"","kind":"","email":"","exp":null,)"
            R"("expires_at":"","created_at":"","version":3})");

  auto order = api::checkout(client, {});
  ASSERT_TRUE(order);
  // The answer has no summary at all, yet the record prints one whose amounts are 0 and whose
  // courier is empty.
  EXPECT_EQ(json::toJson(*order, json::Layout::Compact),
            R"({"ok":true,"message":"m","invoice_number":"INV1","summary":{"subtotal":0,"shipping_cost":0,)"
            R"("insurance_cost":0,"grand_total":0,"courier":""}})");

  auto cart = api::viewCart(client);
  ASSERT_TRUE(cart);
  // Price comes before qty although the answer had them the other way round. The subtotal stays 0
  // rather than 2 x 1.5 = 3: amounts are taken from the answer, not worked out.
  EXPECT_EQ(json::toJson(*cart, json::Layout::Compact),
            R"({"ok":true,"items":[{"id":"1","product_id":"P","name":"","price":1.5,"qty":2,"subtotal":0}],)"
            R"("total":0})");
}

// Under --dry-run the reads and the shipping estimates, which change
// nothing, still go out; every other write is simulated, its request
// reported and not sent.
TEST_F(ShoppingWire, UnderDryRunOnlyReadsAndEstimatesAreSent) {
  for (const char* endpoint : {"session.php", "cart/index.php", "shipping/estimate.php"})
    shop.reply(endpoint, 200, R"({"ok":true})");
  struct Case {
    const char* name;
    std::function<Status(api::Client&)> send;
    bool sent;
  };
  using api::Client;
  // Both estimates are POST requests, so the method alone does not decide what is held back.
  const Case cases[] = {
      {"session", [](Client& c) { return api::cliSession(c).status(); }, true},
      {"cart view", [](Client& c) { return api::viewCart(c).status(); }, true},
      {"estimate by id", [](Client& c) { return api::estimateShipping(c, 12).status(); }, true},
      {"estimate by city", [](Client& c) { return api::estimateShippingToCity(c, "Bandung").status(); }, true},
      {"login", [](Client& c) { return api::login(c, "a@b.test", "p").status(); }, false},
      {"revoke", [](Client& c) { return api::revoke(c).status(); }, false},
      {"cart add", [](Client& c) { return api::addToCart(c, "TM1", 1).status(); }, false},
      {"cart remove", [](Client& c) { return api::removeFromCart(c, "TM1").status(); }, false},
      {"checkout", [](Client& c) { return api::checkoutToCity(c, "Bandung", "JNE").status(); }, false},
      {"rfq", [](Client& c) { return api::submitRfq(c).status(); }, false},
  };
  api::Client client(config::Config{.BaseURL = shop.baseUrl(), .Token = "t"}, /*dry_run=*/true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One client and one shop serve all cases, so each case compares against the count taken just
    // before it: one more if sent, the same if simulated.
    const size_t before = shop.requests().size();
    Status status = c.send(client);
    EXPECT_EQ(shop.requests().size(), before + (c.sent ? 1 : 0));
    // A simulated write comes back as an error, so callers cannot mistake it for a completed one.
    // This check does not stop the test, hence the assertion before status is dereferenced below.
    EXPECT_EQ(!status.has_value(), c.sent) << (status ? status->text() : "");
    if (!c.sent) {
      ASSERT_TRUE(status.has_value());
      EXPECT_EQ(status->kind(), ErrorKind::SimulatedWrite);
      EXPECT_TRUE(status->text().starts_with("dry-run: POST ")) << status->text();
    }
  }
}

// A qty of 1.5 is not a whole number, and it is neither rounded nor defaulted: the whole call
// fails despite "ok":true. The error names the place by its path, with items counted from 0.
TEST_F(ShoppingWire, AValueOfTheWrongTypeFailsTheRequest) {
  shop.reply("cart/index.php", 200, R"({"ok":true,"items":[{"qty":1.5}]})");
  api::Client client = clientWithToken("t");
  auto cart = api::viewCart(client);
  ASSERT_FALSE(cart);
  EXPECT_NE(cart.error().text().find("items[0].qty"), std::string::npos) << cart.error().text();
}

}  // namespace
}  // namespace tarvo::testing
