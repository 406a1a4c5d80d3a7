// Catalogue commands end to end: what they send and what they print.
#include <gtest/gtest.h>

#include "fake_shop.h"
#include "run_tarvo.h"

namespace tarvo::testing {
namespace {

// A search reply shared by the table test and the JSON test. Its rows differ on purpose: a price
// with a fraction, a row with `specs_summary` and two without, an empty type, and the status codes
// "KS" and "ks", of which only the first is translated. The `extra` member must not show up in the
// output.
const std::string kSearchTwo = R"({"ok":true,"query":"drill","page":2,"extra":"ignored","results":[
  {"id":"TM279","name":"Bor Listrik","brand":"Makita","type":"HP1630","price":450000.4,"status":"24","specs_summary":["13 mm","710 W"]},
  {"id":"BS100","name":"Gerinda","brand":"Bosch","type":"GWS 060","price":1250000,"status":"KS"},
  {"id":"X1","name":"Obeng","brand":"Tekiro","type":"","price":15000,"status":"ks"}]})";

// Each test has a fresh shop and a home pointed at it without a token, so the catalogue commands
// here run signed out. A test scripts the reply, runs the real binary and compares what was sent
// or printed.
class Catalog : public ::testing::Test {
 protected:
  void SetUp() override { home.pointAt(shop.baseUrl()); }
  // Needs at least one recorded request, as `back()` on an empty list is undefined.
  std::string lastTarget() const { return shop.requests().back().target; }
  FakeShop shop;
  TarvoHome home;
};

TEST_F(Catalog, QueryValuesAreEscapedAsQueryComponents) {
  // The replies are as small as the commands accept, because only the request matters here; even a
  // product reply without a product ends with status 0.
  shop.reply("search.php", 200, R"({"ok":true,"results":[]})");
  shop.reply("browse.php", 200, R"({"ok":true,"results":[]})");
  shop.reply("categories.php", 200, R"({"ok":true,"items":[]})");
  shop.reply("product.php", 200, R"({"ok":true})");
  // A space becomes "+", other reserved characters become % and two capital hex digits, and
  // letters outside ASCII are escaped byte by byte, so the two bytes C3 A9 give %C3%A9. The
  // characters ~ . _ - stay as they are. An option between the search words is taken out of the
  // query. `browse` always sends page, per_page and sort, even an empty sort, but kat only when
  // given. Page 0 is passed on unchecked.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      // Every word is part of the query, joined by single spaces; a quoted
      // query is sent as it is.
      {{"search", "mesin", "las"}, "search.php?q=mesin+las&page=1"},
      {{"search", "bosch", "--page", "2", "gsb", "600"}, "search.php?q=bosch+gsb+600&page=2"},
      {{"search", "bosch gsb 600"}, "search.php?q=bosch+gsb+600&page=1"},
      {{"search", "two  spaces", "kept"}, "search.php?q=two++spaces+kept&page=1"},
      {{"search", "a&b/c"}, "search.php?q=a%26b%2Fc&page=1"},
      {{"search", "bor \xC3\xA9~._-"}, "search.php?q=bor+%C3%A9~._-&page=1"},
      {{"search", "x", "--page", "0"}, "search.php?q=x&page=0"},
      {{"product", "TM 279?"}, "product.php?id=TM+279%3F"},
      {{"browse"}, "browse.php?page=1&per_page=20&sort=popular"},
      {{"browse", "--per-page", "100", "--sort", "", "-p", "3"}, "browse.php?page=3&per_page=100&sort="},
      {{"discover", "--kat", "TOL X", "--sort", "price_asc"}, "browse.php?page=1&per_page=20&sort=price_asc&kat=TOL+X"},
      {{"categories"}, "categories.php"},
      {{"categories", "--parent", "TOL"}, "categories.php?parent=TOL"},
      {{"categories", "show", "P&E"}, "categories.php?parent=P%26E"},
      {{"category", "children", "TOL", "--dry-run"}, "categories.php?parent=TOL"},
  };
  for (const auto& [args, target] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_EQ(home.run(args).status, 0);
    EXPECT_EQ(shop.requests().back().method, "GET");
    // The whole target is compared as text, so the order of the parameters is part of what is
    // tested.
    EXPECT_EQ(lastTarget(), "/api/v1/cli/" + target);
  }
}

TEST_F(Catalog, SearchPrintsTableAndFooter) {
  shop.reply("search.php", 200, kSearchTwo);
  auto r = home.run({"search", "drill"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // 450000.4 is shown as 450000. The lower-case "ks" matches no known code and is printed as it
  // came. The footer says page 2 because the reply does, although the command asked for no page.
  EXPECT_EQ(r.out,
            "+-------+-------------+--------+---------+------------+--------------+\n"
            "| ID    | NAME        | BRAND  | TYPE    | PRICE      | STATUS       |\n"
            "+-------+-------------+--------+---------+------------+--------------+\n"
            "| TM279 | Bor Listrik | Makita | HP1630  | Rp 450000  | In Stock     |\n"
            "| BS100 | Gerinda     | Bosch  | GWS 060 | Rp 1250000 | Out of Stock |\n"
            "| X1    | Obeng       | Tekiro |         | Rp 15000   | ks           |\n"
            "+-------+-------------+--------+---------+------------+--------------+\n"
            "\nPage 2. Use --page to see more.\n");
}

TEST_F(Catalog, SearchJsonKeepsRecordOrderAndRawCodes) {
  shop.reply("search.php", 200, kSearchTwo);
  auto r = home.run({"search", "drill", "--json"});
  EXPECT_EQ(r.status, 0);
  // The reply gave this product no `specs_summary`; in JSON the member is still there, as null.
  const std::string second_card =
      "    {\n      \"id\": \"BS100\",\n      \"name\": \"Gerinda\",\n      \"brand\": \"Bosch\",\n"
      "      \"type\": \"GWS 060\",\n      \"price\": 1250000,\n      \"status\": \"KS\",\n"
      "      \"specs_summary\": null\n    },\n";
  EXPECT_EQ(r.out.rfind("{\n  \"ok\": true,\n  \"query\": \"drill\",\n  \"page\": 2,\n  \"results\": [\n", 0), 0u);
  // JSON output keeps the fraction that the table drops.
  EXPECT_NE(r.out.find("\"price\": 450000.4,"), std::string::npos);
  EXPECT_NE(r.out.find("\"specs_summary\": [\n        \"13 mm\",\n        \"710 W\"\n      ]"), std::string::npos);
  EXPECT_NE(r.out.find(second_card), std::string::npos) << r.out;
  // Members the program does not know are not passed through.
  EXPECT_EQ(r.out.find("extra"), std::string::npos);
  EXPECT_TRUE(r.out.ends_with("  ]\n}\n"));
}

TEST_F(Catalog, EmptyAndAbsentResults) {
  // Without `results` the text is the same as for no matches, while JSON prints null; the second
  // reply shows that an empty list stays an empty list.
  shop.reply("search.php", 200, R"({"ok":true,"query":"zz","page":1})");
  EXPECT_EQ(home.run({"search", "zz"}).out, "No products found matching your query.\n");
  EXPECT_EQ(home.run({"search", "zz", "--json"}).out,
            "{\n  \"ok\": true,\n  \"query\": \"zz\",\n  \"page\": 1,\n  \"results\": null\n}\n");
  shop.reply("search.php", 200, R"({"ok":true,"query":"zz","page":1,"results":[]})");
  EXPECT_NE(home.run({"search", "zz", "--json"}).out.find("\"results\": []\n"), std::string::npos);
}

TEST_F(Catalog, ProductTextWithSpecificationsSorted) {
  // The specifications arrive with Watt first and are printed with Chuck first, so they are sorted
  // by name. The weight 1.755 is shown as 1.75, because the nearest double lies just below 1.755
  // and rounds down.
  shop.reply("product.php", 200, R"({"ok":true,"product":{"id":"TM279","name":"Bor Listrik","brand":"Makita",
    "type":"HP1630","price":450000,"status":"R1","weight_kg":1.755,"description":"Bor tangan 13 mm.",
    "specifications":{"Watt":"710 W","Chuck":"13 mm"}}})");
  auto r = home.run({"product", "TM279"});
  EXPECT_EQ(r.out,
            "\33[1;36mBor Listrik\33[0m\n"
            "Brand: Makita | Tipe: HP1630 | ID: TM279\n"
            "Price: Rp 450000 | Weight: 1.75 kg\n"
            "Status: In Stock\n"
            "\nDescription:\nBor tangan 13 mm.\n"
            "\nSpecifications:\n"
            "+---------------+-------+\n"
            "| SPECIFICATION | VALUE |\n"
            "+---------------+-------+\n"
            "| Chuck         | 13 mm |\n"
            "| Watt          | 710 W |\n"
            "+---------------+-------+\n");
}

TEST_F(Catalog, ProductWithoutSpecificationsOrDescription) {
  // Missing texts print as blanks and missing numbers as zero, and an unknown status code is shown
  // as it is. An empty specifications object drops that whole section, but the description heading
  // stays.
  shop.reply("product.php", 200, R"({"ok":true,"product":{"id":"A1","name":"N","status":"PO","specifications":{}}})");
  EXPECT_EQ(
      home.run({"product", "A1"}).out,
      "\33[1;36mN\33[0m\nBrand:  | Tipe:  | ID: A1\nPrice: Rp 0 | Weight: 0.00 kg\nStatus: PO\n\nDescription:\n\n");
}

TEST_F(Catalog, ShopTextCannotSteerTheTerminal) {
  shop.reply("product.php", 200,
             R"({"ok":true,"product":{"id":"A1","name":"Bor\u001b]0;pwned\u0007\u001b[2J","description":"x\u009by"}})");
  auto text = home.run({"product", "A1"});
  // The search is for the escape character followed by "]", not for the character alone, since the
  // program's own colour codes around the name contain it.
  EXPECT_EQ(text.out.find("\x1b]"), std::string::npos);
  EXPECT_NE(text.out.find("Bor\\x1b]0;pwned\\x07\\x1b[2J"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("x\\u009by"), std::string::npos);
  // JSON has its own escapes for these characters, so a reader that parses the output gets the
  // shop's text back exactly.
  auto json = home.run({"product", "A1", "--json"});
  EXPECT_NE(json.out.find("\"name\": \"Bor\\u001b]0;pwned\\u0007\\u001b[2J\""), std::string::npos) << json.out;
}

TEST_F(Catalog, BrowseFooterComesFromTheResponse) {
  // The footer names TOL although the command asked for another category. "Showing 1" counts the
  // results received, not the page size of 2, and the hint to load more depends on `has_more`.
  shop.reply("browse.php", 200, R"({"ok":true,"page":2,"per_page":2,"total":7,"has_more":true,"sort":"newest",
    "kat":"TOL","results":[{"id":"A","name":"a","brand":"b","type":"t","price":1000,"base_price":1200,"status":"24","is_new":true}]})");
  auto r = home.run({"browse", "--kat", "ignored"});
  EXPECT_TRUE(
      r.out.ends_with("\nPage 2 | Showing 1 of 7 total | Category: TOL | Sort: newest\n"
                      "Use --page to load more results.\n"))
      << r.out;
  // An empty `kat` in the reply removes the category part, even though one was typed, and with
  // `has_more` false the hint line is gone.
  shop.reply("browse.php", 200, R"({"ok":true,"page":1,"total":1,"has_more":false,"sort":"popular","kat":"",
    "results":[{"id":"A","name":"a","price":1}]})");
  EXPECT_TRUE(home.run({"browse", "--kat", "TOL"}).out.ends_with("\nPage 1 | Showing 1 of 1 total | Sort: popular\n"));
  shop.reply("browse.php", 200, R"({"ok":true,"results":[]})");
  EXPECT_EQ(home.run({"browse"}).out, "No products found for this browse filter.\n");
}

TEST_F(Catalog, CategoryHeadingsAndNumericColumns) {
  // Shared by several replies below, which differ only in what they say about the parent, so only
  // the heading changes.
  const std::string items = R"("items":[{"kat":"TOL01","name":"Bor","child_count":0,"product_count":42},
                                     {"kat":"TOL02","name":"Gerinda","child_count":3,"product_count":7}])";
  // The two count columns are aligned to the right, the text columns to the left.
  const std::string table =
      "+-------+---------+----------+----------+\n"
      "| KAT   | NAME    | CHILDREN | PRODUCTS |\n"
      "+-------+---------+----------+----------+\n"
      "| TOL01 | Bor     |        0 |       42 |\n"
      "| TOL02 | Gerinda |        3 |        7 |\n"
      "+-------+---------+----------+----------+\n"
      "Tip: use 'tarvo browse --kat <KAT>' to browse a category.\n";
  shop.reply("categories.php", 200, R"({"ok":true,"scope":"top",)" + items + "}");
  EXPECT_EQ(home.run({"categories"}).out, "Top-level categories\n\n" + table);
  // This reply names no parent and even calls its scope "top"; the heading then falls back on the
  // code typed with `--parent`.
  EXPECT_EQ(home.run({"categories", "--parent", "TOL"}).out, "Subcategories of TOL\n\n" + table);
  // Once the reply names the parent, the heading uses its name and code, and three spellings of
  // the command must give the same text.
  shop.reply("categories.php", 200, R"({"ok":true,"parent":{"kat":"TOL","name":"Tools"},)" + items + "}");
  auto show = home.run({"categories", "show", "TOL"});
  EXPECT_EQ(show.out, "Subcategories of Tools (TOL)\n\n" + table);
  EXPECT_EQ(home.run({"category", "children", "TOL"}).out, show.out);
  EXPECT_EQ(home.run({"categories", "--parent", "TOL"}).out, show.out);
  shop.reply("categories.php", 200, R"({"ok":true,"items":[]})");
  EXPECT_EQ(home.run({"categories"}).out, "No categories found.\n");
}

TEST_F(Catalog, ShopErrorsGoToStandardErrorOnly) {
  // The refusal comes with HTTP status 200. The link inside the shop's message is replaced by a
  // marker before it is printed.
  shop.reply("product.php", 200, R"({"ok":false,"error":"Product not found: see https://shop.example/help"})");
  auto r = home.run({"product", "NOPE"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "\33[31mError: API error: Product not found: see [redacted-url]\33[0m\n");
}

TEST_F(Catalog, CorruptConfigurationIsReportedAndNothingIsSent) {
  // The JSON is cut off after the key, so the file cannot be parsed at all.
  home.writeConfig("{\"base_url\": ");
  auto r = home.run({"search", "drill"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Error: "), std::string::npos);
  // This one parses, but the value has the wrong type, and the error must name the member
  // concerned.
  home.writeConfig("{\"base_url\": 5}");
  EXPECT_NE(home.run({"search", "drill"}).err.find("base_url"), std::string::npos);
  // Counts for both broken files: neither run went on to contact the shop.
  EXPECT_TRUE(shop.requests().empty());
}

}  // namespace
}  // namespace tarvo::testing
