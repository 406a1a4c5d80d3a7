// Cart, shipping estimate, checkout and quotation commands on the real
// binary against a scripted shop: requests sent, texts and JSON printed,
// dry runs and refusals.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "fake_shop.h"
#include "run_tarvo.h"

namespace tarvo::testing {
namespace {

using nlohmann::json;

// Each test gets its own scripted shop and its own home directory, already signed in and pointed
// at that shop. A test may replace the standing replies, then runs a command line through
// `home.run` and compares the exit status, the two output streams and the requests the shop
// recorded. Requests add up over all the runs of one test, so checks look at the latest one, or at
// the whole list to prove that earlier runs sent nothing.
class Shopping : public ::testing::Test {
 protected:
  void SetUp() override {
    // The second argument is the sign-in token, which comes back as "Bearer tok" in the
    // Authorization header; `pointAt` without it leaves the home signed out, as two tests below
    // need.
    home.pointAt(shop.baseUrl(), "tok");
    for (const char* endpoint : {"cart/add.php", "cart/update.php", "cart/remove.php"})
      shop.replyIfAsked(endpoint, 200, R"({"ok":true,"message":"Keranjang diperbarui"})");
    // Tests that script no reply of their own get these; the message, invoice number and RFQ
    // number below appear word for word in later expectations, so changing one here breaks those
    // texts.
    shop.replyIfAsked("shipping/estimate.php", 200, R"({"ok":true,"cart_subtotal":0,"shipping_options":[]})");
    shop.replyIfAsked("checkout/generate.php", 200,
                      R"({"ok":true,"message":"Order created.","invoice_number":"INV-1"})");
    shop.replyIfAsked("rfq/submit.php", 200, R"({"ok":true,"message":"RFQ submitted.","rfq_id":"RFQ-7"})");
  }
  // Declared before `home`, so the shop is built first and destroyed last.
  FakeShop shop;
  TarvoHome home;
};

// What a command line sends: method and endpoint, and the body (none when
// absent).
TEST_F(Shopping, RequestsAsTyped) {
  // An absent `body` stands for a request with nothing in its body, which is not the same as an
  // empty JSON object.
  struct Case {
    std::vector<std::string> args;
    std::string path;
    std::optional<json> body;
  };
  // `add` falls back to a quantity of 1, and zero or negative quantities go out unchanged. A city
  // id may have leading spaces or a plus sign and is read up to the first non-digit, so "152abc"
  // sends 152. `estimate` trims the city name and `checkout` does not. For `checkout` a kota_id of
  // 0 counts as not given and is left out, while -5 is sent. The `--` keeps a negative id from
  // being read as an option. An estimate is sent even with `--dry-run`.
  const Case cases[] = {
      {{"cart", "add", "TM279"}, "cart/add.php", json{{"product_id", "TM279"}, {"qty", 1}}},
      {{"cart", "add", "TM279", "-q", "3"}, "cart/add.php", json{{"product_id", "TM279"}, {"qty", 3}}},
      {{"cart", "update", "TM 279", "--qty", "0"}, "cart/update.php", json{{"product_id", "TM 279"}, {"qty", 0}}},
      {{"cart", "update", "TM279", "-q", "-2"}, "cart/update.php", json{{"product_id", "TM279"}, {"qty", -2}}},
      {{"cart", "remove", "a\"b"}, "cart/remove.php", json{{"product_id", "a\"b"}}},
      {{"cart", "estimate"}, "shipping/estimate.php", json{{"kota_id", 0}}},
      {{"cart", "estimate", "152"}, "shipping/estimate.php", json{{"kota_id", 152}}},
      {{"cart", "estimate", "  152"}, "shipping/estimate.php", json{{"kota_id", 152}}},
      {{"cart", "estimate", "152abc"}, "shipping/estimate.php", json{{"kota_id", 152}}},
      {{"cart", "estimate", "+7"}, "shipping/estimate.php", json{{"kota_id", 7}}},
      {{"cart", "estimate", "--", "-9223372036854775808"}, "shipping/estimate.php", json{{"kota_id", INT64_MIN}}},
      {{"cart", "estimate", "444", "--dry-run"}, "shipping/estimate.php", json{{"kota_id", 444}}},
      {{"cart", "estimate", "--city", "Bandung"}, "shipping/estimate.php", json{{"city_name", "Bandung"}}},
      {{"cart", "estimate", "--city= Kota Bandung "}, "shipping/estimate.php", json{{"city_name", "Kota Bandung"}}},
      {{"checkout"}, "checkout/generate.php", std::nullopt},
      {{"checkout", "--courier", "JNE"}, "checkout/generate.php", json{{"courier_id", "JNE"}}},
      {{"checkout", "--kota-id", "0", "--city", "Bandung"}, "checkout/generate.php", json{{"city_name", "Bandung"}}},
      {{"checkout", "--kota-id", "-5"}, "checkout/generate.php", json{{"kota_id", -5}}},
      {{"checkout", "--kota-id", "23", "--city", " Bandung ", "--courier", "GTS"},
       "checkout/generate.php",
       json{{"kota_id", 23}, {"city_name", " Bandung "}, {"courier_id", "GTS"}}},
      {{"rfq", "extra", "words"}, "rfq/submit.php", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto r = home.run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    // All rows share one shop, so the request belonging to this row is the last one recorded.
    const Recorded sent = shop.requests().back();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, c.path);
    EXPECT_EQ(sent.header("Authorization"), "Bearer tok");
    // Bodies are compared as parsed JSON, so member order and spacing do not matter; a row without
    // a body demands a truly empty one.
    if (c.body)
      EXPECT_EQ(json::parse(sent.body), *c.body);
    else
      EXPECT_EQ(sent.body, "");
  }
  // Viewing only reads, so it is a GET, and the surplus word is dropped. `target` is the full
  // request target, so this also shows that no query string was added, whereas `path` above is
  // relative to the API prefix.
  shop.reply("cart/index.php", 200, R"({"ok":true})");
  EXPECT_EQ(home.run({"cart", "view", "ignored"}).status, 0);
  EXPECT_EQ(shop.requests().back().method, "GET");
  EXPECT_EQ(shop.requests().back().target, "/api/v1/cli/cart/index.php");
}

TEST_F(Shopping, UnreadableCityIdsAreRefusedBeforeAnythingIsSent) {
  // Nothing here starts with a usable number: there are blanks, lone or doubled signs, and letters
  // before the digits. 9223372036854775808 is one more than the largest 64-bit signed integer and
  // is refused rather than clamped. Text after the digits is a different matter, as "152abc" is
  // accepted above.
  for (const char* bad : {"abc", "", "  ", "+", "-", "+-5", "--5", "9223372036854775808", "x152"}) {
    SCOPED_TRACE(bad);
    // Without the `--`, values such as "-" and "--5" could be taken for options and never reach
    // the number check.
    auto r = home.run({"cart", "estimate", "--", bad});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "\33[31mError: invalid kota_id: must be an integer\33[0m\n");
  }
  // With a configuration that cannot be parsed the answer is still the one about the id, so the
  // argument is checked before a configuration error is reported.
  home.writeConfig("{ broken");
  EXPECT_EQ(home.run({"cart", "estimate", "abc"}).err, "\33[31mError: invalid kota_id: must be an integer\33[0m\n");
  // Covers every run in this test, since the shop keeps all the requests it received.
  EXPECT_TRUE(shop.requests().empty());
}

TEST_F(Shopping, AnEstimateTakesACityIdOrACityNameNotBoth) {
  // Each of the two would be accepted alone; together they are refused before a request goes out,
  // instead of one silently winning.
  auto r = home.run({"cart", "estimate", "152", "--city", "Bandung"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("give either kota_id or --city, not both"), std::string::npos) << r.err;
  EXPECT_TRUE(shop.requests().empty());
}

TEST_F(Shopping, CartView) {
  // The second item carries an escape character in its name and a price ending in .5. In the table
  // the character becomes the visible text \x1b, and the column is as wide as that longer text.
  // Amounts are shown without decimals, and 450000.5 comes out as 450000, the even neighbour. The
  // ID column holds `product_id`, not the cart line's own `id`.
  const std::string cart = R"({"ok":true,"total":1350000,"items":[
    {"id":"11","product_id":"TM279","name":"Bor Listrik","price":450000,"qty":2,"subtotal":900000},
    {"id":"12","product_id":"PX1","name":"Pompa \u001b[2J","price":450000.5,"qty":1,"subtotal":450000.5}]})";
  shop.reply("cart/index.php", 200, cart);
  EXPECT_EQ(home.run({"cart", "view"}).out,
            "+-----+-------+---------------+-----------+-----------+\n"
            "| QTY | ID    | PRODUCT NAME  | PRICE     | SUBTOTAL  |\n"
            "+-----+-------+---------------+-----------+-----------+\n"
            "|   2 | TM279 | Bor Listrik   | Rp 450000 | Rp 900000 |\n"
            "|   1 | PX1   | Pompa \\x1b[2J | Rp 450000 | Rp 450000 |\n"
            "+-----+-------+---------------+-----------+-----------+\n"
            "\nTotal: \33[1;32mRp 1350000\33[0m\n");
  // The shop sent `total` ahead of `items`, yet `items` directly follows `ok` here: members are
  // written in the program's own order, not in the order received.
  const std::string first_line_json =
      "{\n  \"ok\": true,\n  \"items\": [\n    {\n      \"id\": \"11\",\n      \"product_id\": \"TM279\",\n"
      "      \"name\": \"Bor Listrik\",\n      \"price\": 450000,\n      \"qty\": 2,\n"
      "      \"subtotal\": 900000\n    },\n";
  // `rfind` with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(home.run({"cart", "view", "--json"}).out.rfind(first_line_json, 0), 0u);

  // A reply without `items` reads as an empty cart even though its total is 5000. The JSON form
  // keeps the difference visible, with null for the absent list and the total as sent.
  shop.reply("cart/index.php", 200, R"({"ok":true,"total":5000})");
  EXPECT_EQ(home.run({"cart", "view"}).out, "Your cart is empty.\n");
  EXPECT_EQ(home.run({"cart", "view", "--json"}).out, "{\n  \"ok\": true,\n  \"items\": null,\n  \"total\": 5000\n}\n");
  shop.reply("cart/index.php", 200, R"({"ok":true,"items":[],"total":0})");
  EXPECT_EQ(home.run({"cart", "view"}).out, "Your cart is empty.\n");
}

TEST_F(Shopping, ChangesConfirmWithTheShopsMessage) {
  // The confirmation is the message set in `SetUp`, so the text proves that the shop's own words
  // are printed and not a fixed sentence.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"cart", "add", "TM279"}, {"cart", "update", "TM279", "-q", "4"}, {"cart", "remove", "TM279"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    auto text = home.run(args);
    EXPECT_EQ(text.out, "\33[32mKeranjang diperbarui\33[0m\n");
    EXPECT_EQ(text.err, "");
    // `args` is a const reference into the list, so the flag is added to a copy.
    std::vector<std::string> with_json = args;
    with_json.push_back("--json");
    EXPECT_EQ(home.run(with_json).out, "{\n  \"ok\": true,\n  \"message\": \"Keranjang diperbarui\"\n}\n");
  }
}

TEST_F(Shopping, WritesAreSimulatedUnderDryRun) {
  struct Case {
    std::vector<std::string> args;
    std::string message, request;
  };
  // `request` is the method and endpoint as the report prints them, without the API prefix or the
  // host.
  const Case cases[] = {
      {{"cart", "add", "TM279"}, "Cart add simulated. No changes were made.", "POST cart/add.php"},
      {{"cart", "update", "TM279"}, "Cart update simulated. No changes were made.", "POST cart/update.php"},
      {{"cart", "remove", "TM279"}, "Cart removal simulated. No changes were made.", "POST cart/remove.php"},
      {{"checkout", "--city", "Bandung"}, "Checkout simulated. No order was created.", "POST checkout/generate.php"},
      {{"rfq"}, "RFQ submission simulated. No RFQ was created.", "POST rfq/submit.php"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    args.push_back("--dry-run");
    auto r = home.run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Only the first line is coloured; the request line follows as plain text.
    EXPECT_EQ(r.out, "\33[32m[dry-run] " + c.message + "\33[0m\nSimulated request: " + c.request + "\n");
  }
  // The report's members come in alphabetical order, unlike the shop records printed elsewhere in
  // this file. `payload` is the body the real command would have sent.
  auto json_report = home.run({"cart", "add", "TM279", "-q", "2", "--dry-run", "--json"});
  EXPECT_EQ(json_report.out,
            "{\n  \"dry_run\": true,\n  \"endpoint\": \"cart/add.php\",\n"
            "  \"message\": \"Cart add simulated. No changes were made.\",\n  \"method\": \"POST\",\n"
            "  \"ok\": true,\n  \"payload\": {\n    \"product_id\": \"TM279\",\n    \"qty\": 2\n  }\n}\n");
  // A checkout without options has no body, which the report shows as null. `payload` is the last
  // member, so a line break and no comma follows it.
  EXPECT_NE(home.run({"checkout", "--dry-run", "--json"}).out.find("\"payload\": null\n"), std::string::npos);
  // The report shows the number that would be sent, even where a double
  // could not hold it.
  auto largest = home.run({"cart", "add", "TM205", "-q", "9223372036854775807", "--dry-run", "--json"});
  // This is the largest 64-bit signed integer, 2^63 - 1. Passing through a double would round it
  // up to 9223372036854775808, and the last digit would give it away.
  EXPECT_NE(largest.out.find("\"qty\": 9223372036854775807\n"), std::string::npos) << largest.out;
  // One check at the end serves for all the simulated writes above, since a single request from
  // any of them would be in the list.
  EXPECT_TRUE(shop.requests().empty());
}

// Signed out, the shop would refuse these writes: their simulation is
// refused alike, on the command line and through the agent server, instead
// of promising a change the real run could not make.
TEST_F(Shopping, ASignedOutDryRunOfAWriteIsRefusedAsTheShopWould) {
  // Points the home at the same shop again, this time without a token.
  home.pointAt(shop.baseUrl());
  const std::string signed_out = "\33[31mError: not logged in. Please run 'tarvo login' first\33[0m\n";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"cart", "add", "TM279"}, {"cart", "remove", "TM279"}, {"checkout", "--city", "Bandung"}, {"rfq"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    std::vector<std::string> dry = args;
    dry.push_back("--dry-run");
    auto r = home.run(dry);
    // A missing sign-in has an exit status of its own, 4, where the other refusals in this file
    // end with 1.
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, signed_out);
  }
  // Two JSON-RPC messages, one per line, as the server reads them from standard input.
  // `initialize` has to come first in the protocol. Here the dry run is an argument of the tool
  // call, not a command line flag.
  const std::string session =
      R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})"
      "\n"
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"cart_add",)"
      R"("arguments":{"product_id":"TM1","dry_run":true}}})"
      "\n";
  auto served = home.run({"mcp", "--no-audit-log"}, session);
  EXPECT_EQ(served.status, 0);
  std::istringstream answers(served.out);
  // Stays null when no answer has id 1, and the `isError` check below then fails and prints
  // everything the server wrote.
  json call;
  // Each line is a JSON message of its own; the answer is picked by its id, so the order of the
  // answers does not matter.
  for (std::string line; std::getline(answers, line);)
    if (json answer = json::parse(line); answer["id"] == 1) call = answer["result"];
  // The refusal arrives as a tool result marked as an error, not as a JSON-RPC error, and its text
  // has no colour codes.
  EXPECT_EQ(call["isError"], true) << served.out;
  EXPECT_EQ(call["content"][0]["text"].get<std::string>().rfind("Error: not logged in.", 0), 0u) << call.dump();
  // Reads and the estimate, which a dry run sends, still reach the shop.
  EXPECT_EQ(home.run({"cart", "estimate", "151", "--dry-run"}).status, 0);
  // The full list is compared, not just the last entry: the estimate being the only request proves
  // that none of the refused writes, nor the tool call, reached the shop.
  std::vector<std::string> sent;
  for (const Recorded& request : shop.requests()) sent.push_back(request.line());
  EXPECT_EQ(sent, std::vector<std::string>{"POST shipping/estimate.php"});
}

TEST_F(Shopping, EstimateText) {
  // The fractions test the rounding: a weight of 3.456 is shown as 3.46 kg, and 2700.4 and
  // 1376700.4 lose their decimals.
  shop.reply("shipping/estimate.php", 200, R"({"ok":true,"cart_subtotal":1350000,"cart_weight_kg":3.456,
    "shipping_options":[
      {"courier_id":"JNE","courier_name":"JNE Reguler","estimated_days":"2-3","shipping_cost":24000,
       "insurance_cost":2700.4,"total_cost_with_shipping":1376700.4},
      {"courier_id":"GTS","courier_name":"Gojek Instant","estimated_days":"0","shipping_cost":0,
       "insurance_cost":0,"total_cost_with_shipping":1350000}]})");
  // An estimate changes nothing at the shop, so `--dry-run` prints the real figures and no
  // simulation report.
  EXPECT_EQ(home.run({"cart", "estimate", "--dry-run"}).out,
            "Cart Subtotal: Rp 1350000\n"
            "Cart Weight:   3.46 kg\n\n"
            "+------+---------------+-----------+----------+-----------+------------+\n"
            "| CODE | COURIER       | EST. DAYS | SHIPPING | INSURANCE | TOTAL      |\n"
            "+------+---------------+-----------+----------+-----------+------------+\n"
            "| JNE  | JNE Reguler   | 2-3       | Rp 24000 | Rp 2700   | Rp 1376700 |\n"
            "| GTS  | Gojek Instant | 0         | Rp 0     | Rp 0      | Rp 1350000 |\n"
            "+------+---------------+-----------+----------+-----------+------------+\n");
  auto json_out = home.run({"cart", "estimate", "--json"}).out;
  EXPECT_NE(json_out.find("\"courier_id\": \"JNE\""), std::string::npos);
  // A successful answer leaves the `error` member out altogether instead of printing it empty.
  EXPECT_EQ(json_out.find("\"error\""), std::string::npos);

  // With no options in the reply, the subtotal and weight are still printed and a sentence takes
  // the place of the table.
  shop.reply("shipping/estimate.php", 200, R"({"ok":true,"cart_subtotal":5000,"cart_weight_kg":0.5})");
  EXPECT_EQ(home.run({"cart", "estimate", "151"}).out,
            "Cart Subtotal: Rp 5000\nCart Weight:   0.50 kg\n\nNo shipping options available for this destination.\n");
}

TEST_F(Shopping, CheckoutAndRfqText) {
  // The \n in the payment instructions sits in a raw string, so it is a JSON escape; once decoded
  // it must be printed as a real line break, not as visible text.
  shop.reply("checkout/generate.php", 200, R"({"ok":true,"message":"Order created.","invoice_number":"INV-9",
    "payment_instructions":"Transfer to BCA 123\nInclude INV-9","summary":{"subtotal":1350000,"shipping_cost":24000,
    "insurance_cost":2700,"grand_total":1376700,"courier":"JNE"}})");
  EXPECT_EQ(home.run({"checkout"}).out,
            "\33[32mOrder created. Invoice: INV-9\33[0m\n"
            "Courier: JNE\n"
            "Subtotal:  Rp 1350000\n"
            "Shipping:  Rp 24000\n"
            "Insurance: Rp 2700\n"
            "Grand Total: Rp 1376700\n"
            "Transfer to BCA 123\nInclude INV-9\n");
  // An empty `error` beside a true `ok` is no refusal. The missing summary prints as zeros and a
  // blank courier, and without payment instructions the text ends at the grand total.
  shop.reply("checkout/generate.php", 200, R"({"ok":true,"error":"","message":"Order created.","invoice_number":"I"})");
  EXPECT_EQ(home.run({"checkout"}).out,
            "\33[32mOrder created. Invoice: I\33[0m\nCourier: \nSubtotal:  Rp 0\nShipping:  Rp 0\nInsurance: Rp 0\n"
            "Grand Total: Rp 0\n");
  // The absent summary is written out in full with zero values, while the empty `error` and the
  // absent payment instructions are left out.
  EXPECT_EQ(home.run({"checkout", "--json"}).out,
            "{\n  \"ok\": true,\n  \"message\": \"Order created.\",\n  \"invoice_number\": \"I\",\n"
            "  \"summary\": {\n    \"subtotal\": 0,\n    \"shipping_cost\": 0,\n    \"insurance_cost\": 0,\n"
            "    \"grand_total\": 0,\n    \"courier\": \"\"\n  }\n}\n");

  // The first line joins the shop's message and RFQ number; the second is the program's own text,
  // as the scripted reply contains no such sentence.
  EXPECT_EQ(home.run({"rfq"}).out,
            "\33[32mRFQ submitted. Your RFQ ID is: RFQ-7\33[0m\n"
            "Our team will review your request and send a quotation to your email.\n");
  EXPECT_EQ(home.run({"rfq", "--json"}).out,
            "{\n  \"ok\": true,\n  \"message\": \"RFQ submitted.\",\n  \"rfq_id\": \"RFQ-7\"\n}\n");
}

TEST_F(Shopping, RefusalsGoToStandardErrorOnly) {
  // One refusal serves all the endpoints, so the expected error line is the same whichever command
  // ran.
  const std::string refusal = R"({"ok":false,"error":"Cart is empty"})";
  for (const char* endpoint :
       {"cart/index.php", "cart/add.php", "shipping/estimate.php", "checkout/generate.php", "rfq/submit.php"})
    shop.reply(endpoint, 400, refusal);
  // The `rfq` row asks for JSON and still gets the plain error line, with standard output empty,
  // so a script reading that output never meets half a record.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"cart", "view"}, {"cart", "add", "X"}, {"cart", "estimate"}, {"checkout"}, {"rfq", "--json"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    auto r = home.run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "\33[31mError: API error: Cart is empty\33[0m\n");
  }
  // Signed out, the view is still sent, unlike the dry-run writes above, which are refused
  // locally.
  home.pointAt(shop.baseUrl());
  shop.reply("cart/index.php", 401, R"({"ok":false,"error":"Unauthorized"})");
  EXPECT_EQ(home.run({"cart", "view"}).err, "\33[31mError: API error: Unauthorized\33[0m\n")
      << "the cart checks no sign-in of its own: the shop's refusal is reported";
  // Without a token the header is missing entirely, not sent with an empty value.
  EXPECT_FALSE(shop.requests().back().hasHeader("Authorization"));
}

}  // namespace
}  // namespace tarvo::testing
