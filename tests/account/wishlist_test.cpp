// Wishlist commands and their top-level aliases against a scripted shop:
// the one request each sends and exactly what each prints.
#include <gtest/gtest.h>

#include "command_case.h"

namespace tarvo::testing {
namespace {

using nlohmann::json;

// Each item covers different edge cases: the first has a promo and fractional prices, the second
// has an empty merk, a null promo price and an empty date, and the third leaves out several fields
// altogether.
const std::string kPage = R"({"ok":true,"page":2,"limit":3,"count":9,"extra":true,"items":[
  {"kode":"TM279","nama":"Bor Listrik","merk":"Makita","tipe":"HP1630","status":"24","is_new":true,
   "is_promo":true,"harga":1500000,"harga_promo":1250000.7,"harga_final":1250000.7,"created_at":"2026-01-02 10:00"},
  {"kode":"X1","nama":"Obeng","merk":"","tipe":"T","status":"KS","is_new":false,"is_promo":false,
   "harga":999.99,"harga_promo":null,"harga_final":999.99,"created_at":""},
  {"kode":"Y2","nama":"Pompa","merk":"Aqua","tipe":"","status":"R1","harga_final":-5000}]})";

// HARGA shows harga_final with the fraction cut off, not rounded: 1250000.7 becomes "Rp 1.250.000"
// and 999.99 becomes "Rp 999". NAMA joins nama, merk and tipe with spaces, and an empty merk
// leaves two in a row, as in "Obeng  T". An empty created_at stays blank while a missing one shows
// "-", and missing flags read as No.
const std::string kPageTable =
    "+-------+---------------------------+--------------+-------+-----+--------+------------------+\n"
    "| KODE  | NAMA                      | HARGA        | PROMO | NEW | STATUS | ADDED            |\n"
    "+-------+---------------------------+--------------+-------+-----+--------+------------------+\n"
    "| TM279 | Bor Listrik Makita HP1630 | Rp 1.250.000 | Yes   | Yes | 24     | 2026-01-02 10:00 |\n"
    "| X1    | Obeng  T                  | Rp 999       | No    | No  | KS     |                  |\n"
    "| Y2    | Pompa Aqua                | Rp -5.000    | No    | No  | R1     | -                |\n"
    "+-------+---------------------------+--------------+-------+-----+--------+------------------+\n";

// Everything up to the end of the first item. Unlike the table, JSON keeps the fraction of
// 1250000.7.
const std::string kPageJsonStart = R"({
  "ok": true,
  "page": 2,
  "limit": 3,
  "count": 9,
  "items": [
    {
      "kode": "TM279",
      "nama": "Bor Listrik",
      "merk": "Makita",
      "tipe": "HP1630",
      "status": "24",
      "is_new": true,
      "is_promo": true,
      "harga": 1500000,
      "harga_promo": 1250000.7,
      "harga_final": 1250000.7,
      "created_at": "2026-01-02 10:00"
    },
)";

// The item whose fields are partly missing from the reply. Each gets a default and is still
// printed: false for the flags, 0 for harga, null for harga_promo and created_at.
const std::string kLastItemJson = R"(    {
      "kode": "Y2",
      "nama": "Pompa",
      "merk": "Aqua",
      "tipe": "",
      "status": "R1",
      "is_new": false,
      "is_promo": false,
      "harga": 0,
      "harga_promo": null,
      "harga_final": -5000,
      "created_at": null
    }
  ]
}
)";

// The message names the product, while the plain output expected below is a fixed line for each
// command. Only --json shows the shop's own words.
const std::string kWriteAnswer = R"({"ok":true,"message":"Added Bor Listrik to your wishlist.","kode":"TM279"})";
const std::string kWriteAnswerJson =
    "{\n  \"kode\": \"TM279\",\n  \"message\": \"Added Bor Listrik to your wishlist.\",\n  \"ok\": true\n}\n";

// Every test starts signed in, with a page of three items and one shared answer for the three
// writes. Tests that need another reply script it themselves.
class Wishlist : public ::testing::Test {
 protected:
  void SetUp() override {
    shop.replyIfAsked("account/wishlist/list.php", 200, kPage);
    for (const char* write : {"add", "remove", "buy"})
      shop.replyIfAsked(std::string("account/wishlist/") + write + ".php", 200, kWriteAnswer);
    home.pointAt(shop.baseUrl(), kAccessToken, kRefreshToken);
  }
  FakeShop shop;
  TarvoHome home;
};

TEST_F(Wishlist, EveryCommandAndItsAliasSendAndPrintTheSame) {
  // A page or limit below 1 falls back to the default, so "--page 0 --limit -5" asks for page 1
  // with limit 20. A limit of 500 is sent as given.
  const std::string first_page = "GET account/wishlist/list.php?page=1&limit=20";
  // The positional code wins over --kode, and further positionals are ignored. The code is sent
  // exactly as typed: " tm 279 " keeps its spaces and lower case. The page and limit inside the
  // scripted reply do not match the requested ones, and the table is the same either way.
  const CommandCase cases[] = {
      {{"account", "wishlist", "list"}, first_page, nullptr, kPageTable},
      {{"wishlist", "list"}, first_page, nullptr, kPageTable},
      {{"wishlist", "list", "--page", "0", "--limit", "-5"}, first_page, nullptr, kPageTable},
      {{"account", "wishlist", "list", "--page", "-3", "--limit", "0"}, first_page, nullptr, kPageTable},
      {{"wishlist", "list", "--page", "3", "--limit", "500"},
       "GET account/wishlist/list.php?page=3&limit=500",
       nullptr,
       kPageTable},
      {{"account", "wishlist", "add", "TM279", "--kode", "OTHER"},
       "POST account/wishlist/add.php",
       {{"kode", "TM279"}},
       green("Product added to wishlist.")},
      {{"wishlist", "add", "TM279", "--kode", "OTHER"},
       "POST account/wishlist/add.php",
       {{"kode", "TM279"}},
       green("Product added to wishlist.")},
      {{"wishlist", "add", "--kode", " tm 279 "},
       "POST account/wishlist/add.php",
       {{"kode", " tm 279 "}},
       green("Product added to wishlist.")},
      {{"account", "wishlist", "buy", "--kode", "TM279"},
       "POST account/wishlist/buy.php",
       {{"kode", "TM279"}},
       green("Product added to cart.")},
      {{"wishlist", "buy", "TM279", "extra"},
       "POST account/wishlist/buy.php",
       {{"kode", "TM279"}},
       green("Product added to cart.")},
      {{"account", "wishlist", "remove", "TM279"},
       "POST account/wishlist/remove.php",
       {{"kode", "TM279"}},
       green("Product removed from wishlist.")},
      {{"wishlist", "remove", "TM279"},
       "POST account/wishlist/remove.php",
       {{"kode", "TM279"}},
       green("Product removed from wishlist.")},
      {{"wishlist", "add", "TM279", "--json"}, "POST account/wishlist/add.php", {{"kode", "TM279"}}, kWriteAnswerJson},
      {{"account", "wishlist", "buy", "TM279", "--json"},
       "POST account/wishlist/buy.php",
       {{"kode", "TM279"}},
       kWriteAnswerJson},
  };
  for (const CommandCase& c : cases) expectCase(shop, home, c);
}

TEST_F(Wishlist, JsonKeepsTheRecordOrderAndPrintsNulls) {
  // The first list names its type so that the loop can deduce the element type; the second is then
  // converted to it.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"account", "wishlist", "list", "--json"}, {"wishlist", "list", "--json"}}) {
    RunResult r = home.run(args);
    EXPECT_EQ(r.status, 0);
    // The output is checked from both ends: a search limited to position 0 tests the prefix, and
    // ends_with tests the last item and the closing brackets. The item between them is not
    // compared.
    EXPECT_EQ(r.out.rfind(kPageJsonStart, 0), 0u) << r.out;
    EXPECT_TRUE(r.out.ends_with(kLastItemJson)) << r.out;
    EXPECT_EQ(r.out.find("extra"), std::string::npos);
  }
}

TEST_F(Wishlist, TheCountDecidesWhetherTheListIsEmpty) {
  const std::string list = "GET account/wishlist/list.php?page=1&limit=20";
  // A count of 0 prints the empty message although an item is present. Further down, a count of 4
  // with no items prints a table of headers only.
  shop.reply("account/wishlist/list.php", 200, R"({"ok":true,"count":0,"items":[{"kode":"A"}]})");
  expectCase(shop, home, {{"wishlist", "list"}, list, nullptr, "Wishlist is empty.\n"});
  shop.reply("account/wishlist/list.php", 200, R"({"ok":true,"count":4,"items":[]})");
  expectCase(shop, home,
             {{"wishlist", "list"},
              list,
              nullptr,
              "+------+------+-------+-------+-----+--------+-------+\n"
              "| KODE | NAMA | HARGA | PROMO | NEW | STATUS | ADDED |\n"
              "+------+------+-------+-------+-----+--------+-------+\n"
              "+------+------+-------+-------+-----+--------+-------+\n"});
}

TEST_F(Wishlist, RefusalsAndTheirOrder) {
  const std::string no_code = red("product code is required (arg or --kode)");
  // Only the ZZ row gets as far as this answer. The rows before it are refused for want of a code.
  shop.reply("account/wishlist/remove.php", 404, R"({"ok":false,"error":"product ZZ is not in your wishlist"})");
  // An empty code counts as no code. In the third row the empty positional is still the one that
  // is used, so the valid --kode beside it does not rescue the command.
  const CommandCase cases[] = {
      {{"wishlist", "remove"}, "", nullptr, "", no_code, 1},
      {{"account", "wishlist", "add", "--kode", ""}, "", nullptr, "", no_code, 1},
      {{"wishlist", "buy", "", "--kode", "TM279"}, "", nullptr, "", no_code, 1},
      {{"wishlist", "remove", "ZZ"},
       "POST account/wishlist/remove.php",
       {{"kode", "ZZ"}},
       "",
       red("API error: product ZZ is not in your wishlist"),
       1},
  };
  for (const CommandCase& c : cases) expectCase(shop, home, c);

  // The sign-out comes after the loop because the ZZ row needs a login. From here on, a list or a
  // write with a code must fail with status 4.
  home.pointAt(shop.baseUrl());
  const std::string signed_out = red("not logged in. Please run 'tarvo login' first");
  expectCase(shop, home, {{"wishlist", "list"}, "", nullptr, "", signed_out, 4});
  expectCase(shop, home, {{"account", "wishlist", "buy", "TM279"}, "", nullptr, "", signed_out, 4});
  // The code comes first: neither the sign-in nor the configuration is looked at.
  expectCase(shop, home, {{"account", "wishlist", "add"}, "", nullptr, "", no_code, 1});
  // This replaces the configuration with text that is not valid JSON, and it stays that way for
  // the rest of the test. A missing code must still be the error reported.
  home.writeConfig("{ broken");
  expectCase(shop, home, {{"wishlist", "buy"}, "", nullptr, "", no_code, 1});

  // Both flags take whole numbers, so "1.5" is refused. Only the start of the message is fixed.
  for (const auto& flag : {"--page", "--limit"}) {
    RunResult r = home.run({"wishlist", "list", flag, "1.5"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
  }
  // The code "A" is given, but add does not take --page.
  EXPECT_EQ(home.run({"wishlist", "add", "--page", "2", "A"}).status, 1);
}

// The --dry-run flag works before the command as well as after it. A simulated write needs an
// empty request log entry for its run, whereas list changes nothing and so still sends its normal
// request with the default page and limit.
TEST_F(Wishlist, DryRunReportsTheWriteAndSendsNothing) {
  const CommandCase cases[] = {
      {{"wishlist", "add", "TM279", "--dry-run"},
       "",
       nullptr,
       green("[dry-run] Wishlist add simulated. No changes were made.") +
           "Simulated request: POST account/wishlist/add.php\n"},
      {{"account", "wishlist", "remove", "--kode", "TM279", "--dry-run"},
       "",
       nullptr,
       green("[dry-run] Wishlist removal simulated. No changes were made.") +
           "Simulated request: POST account/wishlist/remove.php\n"},
      {{"--dry-run", "wishlist", "buy", "TM279", "--json"},
       "",
       nullptr,
       "{\n  \"dry_run\": true,\n  \"endpoint\": \"account/wishlist/buy.php\",\n  \"message\": \"Wishlist buy "
       "simulated. No changes were made.\",\n  \"method\": \"POST\",\n  \"ok\": true,\n  \"payload\": {\n    "
       "\"kode\": \"TM279\"\n  }\n}\n"},
      {{"wishlist", "list", "--dry-run"}, "GET account/wishlist/list.php?page=1&limit=20", nullptr, kPageTable},
  };
  for (const CommandCase& c : cases) expectCase(shop, home, c);
}

}  // namespace
}  // namespace tarvo::testing
