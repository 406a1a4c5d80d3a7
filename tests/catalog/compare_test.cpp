// The comparison command on the real binary against a scripted shop.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_shop.h"
#include "run_tarvo.h"

namespace tarvo::testing {
namespace {

// Runs the compare command against a scripted shop and checks both ends: the query that reaches
// the shop, and the status and output that come back. Where a request is expected, the test first
// scripts the answer of compare.php, then runs the binary through home. This reply serves the
// table and JSON tests with awkward values: a fractional price, a blank specification, one outside
// spec_keys, and a product with no specifications.
const std::string kTwoPumps = R"({"ok":true,"title":"Perbandingan: Shimizu vs Wasser","product_count":2,
  "spec_keys":["Daya","Daya hisap","Garansi"],
  "ai_context":{"goal":"explain","language":"id","interpretation_rules":["r1"]},
  "ai_explanation_prompt":"Jelaskan perbedaan\nkedua pompa.","ai_explanation_prompt_en":"Explain.",
  "ai_summary_facts":{"zeta":[1,2],"alpha":{"x":null},"cheapest":"tm279"},
  "products":[
    {"id":"tm279","name":"Pompa Sumur","brand":"Shimizu","type":"PS-128","price":450000.5,"status":"24",
     "status_text":"","specs_summary":["125 W","9 m"],
     "specifications":{"Daya":"125 W","Daya hisap":"   ","Garansi":" 1 tahun ","Berat":"7 kg"}},
    {"id":"WS2","name":"Pompa Dorong","brand":"Wasser","type":"PB-60","price":1250000,"status":"KS",
     "status_text":"Stok habis","specs_summary":[]}]})";

// The shop is built before the home and outlives it; every test gets a new pair, so recorded
// requests never carry over.
class Compare : public ::testing::Test {
 protected:
  void SetUp() override { home.pointAt(shop.baseUrl()); }
  FakeShop shop;
  TarvoHome home;
};

TEST_F(Compare, CodesGoOutAsOneEscapedValueInTheirOrder) {
  shop.reply("compare.php", 200, R"({"ok":true,"spec_keys":[]})");
  // The codes are joined with commas and escaped as one value, so each separator goes out as %2C.
  // Nothing is sorted or dropped: B A B keeps both B's, and an empty first code still leaves its
  // comma. A comma inside a code looks like a separator: c,d is sent as c%2Cd. The --dry-run case
  // still sends its GET.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"compare", "TM279", "TM280"}, "ids=TM279%2CTM280"},
      {{"compare", "B", "A", "B", "--dry-run"}, "ids=B%2CA%2CB"},
      {{"compare", "a b", "x/y", "c,d", "~ok"}, "ids=a+b%2Cx%2Fy%2Cc%2Cd%2C~ok"},
      {{"compare", "", "Z"}, "ids=%2CZ"},
  };
  for (const auto& [args, query] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_EQ(home.run(args).status, 0);
    EXPECT_EQ(shop.requests().back().method, "GET");
    EXPECT_EQ(shop.requests().back().target, "/api/v1/cli/compare.php?" + query);
  }
}

TEST_F(Compare, OnlyTwoToFourCodesAreAccepted) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"compare"}, {"compare", "A"}, {"compare", "A", "B", "C", "D", "E"}}) {
    auto r = home.run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "please provide 2 to 4 product IDs\n");
    // Searching backwards from position 0 matches only at the start, so text after the error line
    // is left open.
    EXPECT_EQ(r.err.rfind("Error: please provide 2 to 4 product IDs\n", 0), 0u) << r.err;
  }
  EXPECT_TRUE(shop.requests().empty());
}

TEST_F(Compare, TablesFollowTheShopsSpecificationOrder) {
  shop.reply("compare.php", 200, kTwoPumps);
  // Rows follow spec_keys, so Berat has none. A missing or all-space value becomes -, while other
  // text keeps its padding. The price 450000.5 loses its fraction, and STATUS takes status_text,
  // so the 24 of tm279 is not shown.
  const std::string tables =
      "\33[1;36mPerbandingan: Shimizu vs Wasser\33[0m\n"
      "+-------+--------------+---------+--------+------------+------------+-------------+\n"
      "| ID    | NAME         | BRAND   | TYPE   | PRICE      | STATUS     | TOP SPECS   |\n"
      "+-------+--------------+---------+--------+------------+------------+-------------+\n"
      "| tm279 | Pompa Sumur  | Shimizu | PS-128 | Rp 450000  |            | 125 W | 9 m |\n"
      "| WS2   | Pompa Dorong | Wasser  | PB-60  | Rp 1250000 | Stok habis |             |\n"
      "+-------+--------------+---------+--------+------------+------------+-------------+\n"
      "\nSpecifications Comparison:\n"
      "+------------+-----------+-----+\n"
      "| SPEC       | TM279     | WS2 |\n"
      "+------------+-----------+-----+\n"
      "| Daya       | 125 W     | -   |\n"
      "| Daya hisap | -         | -   |\n"
      "| Garansi    |  1 tahun  | -   |\n"
      "+------------+-----------+-----+\n";
  auto plain = home.run({"compare", "tm279", "WS2"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(plain.out, tables);
  EXPECT_EQ(home.run({"compare", "tm279", "WS2", "--ai-prompt"}).out,
            tables + "\nAI Explanation Prompt:\nJelaskan perbedaan\nkedua pompa.\n");
}

TEST_F(Compare, NoComparableSpecsEndsBeforeThePrompt) {
  shop.reply("compare.php", 200, R"({"ok":true,"title":"T","ai_explanation_prompt":"P","products":[]})");
  const std::string expected =
      "\33[1;36mT\33[0m\n"
      "+----+------+-------+------+-------+--------+-----------+\n"
      "| ID | NAME | BRAND | TYPE | PRICE | STATUS | TOP SPECS |\n"
      "+----+------+-------+------+-------+--------+-----------+\n"
      "+----+------+-------+------+-------+--------+-----------+\n"
      "\nNo comparable specs found.\n";
  // Without spec_keys the output stops at the notice, so the prompt P is left out although the
  // flag asks for it.
  EXPECT_EQ(home.run({"compare", "A", "B", "--ai-prompt"}).out, expected);
  // One key is enough to reach the prompt, even with no products; the prompt missing from this
  // reply is printed as an empty line.
  shop.reply("compare.php", 200, R"({"ok":true,"title":"T","spec_keys":["X"],"products":[]})");
  EXPECT_TRUE(home.run({"compare", "A", "B", "--ai-prompt"})
                  .out.ends_with("\nSpecifications Comparison:\n+------+\n| SPEC |\n+------+\n| X    |\n+------+\n"
                                 "\nAI Explanation Prompt:\n\n"));
}

TEST_F(Compare, JsonHoldsEverythingAndIgnoresThePromptFlag) {
  shop.reply("compare.php", 200, kTwoPumps);
  auto r = home.run({"compare", "tm279", "WS2", "--json", "--ai-prompt"});
  EXPECT_EQ(r.status, 0);
  // Top-level fields come in a fixed order, but the free-form facts are sorted by key: sent as
  // zeta, alpha, cheapest, printed as alpha, cheapest, zeta.
  const std::string head =
      "{\n  \"ok\": true,\n  \"title\": \"Perbandingan: Shimizu vs Wasser\",\n  \"product_count\": 2,\n"
      "  \"spec_keys\": [\n    \"Daya\",\n    \"Daya hisap\",\n    \"Garansi\"\n  ],\n"
      "  \"ai_context\": {\n    \"goal\": \"explain\",\n    \"language\": \"id\",\n"
      "    \"interpretation_rules\": [\n      \"r1\"\n    ]\n  },\n"
      "  \"ai_explanation_prompt\": \"Jelaskan perbedaan\\nkedua pompa.\",\n"
      "  \"ai_explanation_prompt_en\": \"Explain.\",\n"
      "  \"ai_summary_facts\": {\n    \"alpha\": {\n      \"x\": null\n    },\n    \"cheapest\": \"tm279\",\n"
      "    \"zeta\": [\n      1,\n      2\n    ]\n  },\n  \"products\": [\n";
  EXPECT_EQ(r.out.substr(0, head.size()), head);
  EXPECT_NE(r.out.find("\"specifications\": {\n        \"Berat\": \"7 kg\",\n        \"Daya\": \"125 W\",\n"),
            std::string::npos)
      << r.out;
  // WS2 was sent an empty summary and no specifications: the empty list stays [] and the missing
  // object becomes null.
  EXPECT_NE(r.out.find("\"specs_summary\": [],\n      \"specifications\": null\n    }\n  ]\n}\n"), std::string::npos);
  EXPECT_EQ(r.out.find("AI Explanation Prompt"), std::string::npos);

  // Fields missing from the reply are still written out: text as "", the count as 0, lists and
  // objects as null.
  shop.reply("compare.php", 200, R"({"ok":true})");
  EXPECT_EQ(home.run({"compare", "A", "B", "--json"}).out,
            "{\n  \"ok\": true,\n  \"title\": \"\",\n  \"product_count\": 0,\n  \"spec_keys\": null,\n"
            "  \"ai_context\": null,\n  \"ai_explanation_prompt\": \"\",\n  \"ai_explanation_prompt_en\": \"\",\n"
            "  \"ai_summary_facts\": null,\n  \"products\": null\n}\n");
}

TEST_F(Compare, FailuresLeaveStandardOutputEmpty) {
  // All three arrive with HTTP status 200, so the failure has to be found in the body. Decoding
  // errors name the path down to the value, list index included.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"ok":false,"error":"unknown product ZZ1"})", "Error: API error: unknown product ZZ1"},
      {R"({"ok":true,"products":[{"specifications":{"Daya":125}}]})",
       "Error: json: cannot decode number 125 for \"products[0].specifications.Daya\" into a value of type string"},
      {R"({"ok":true,"ai_summary_facts":[1]})",
       "Error: json: cannot decode list for \"ai_summary_facts\" into a value of type object"},
  };
  for (const auto& [body, error] : cases) {
    SCOPED_TRACE(body);
    shop.reply("compare.php", 200, body);
    auto r = home.run({"compare", "ZZ1", "TM279"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "\33[31m" + error + "\33[0m\n");
  }
}

}  // namespace
}  // namespace tarvo::testing
