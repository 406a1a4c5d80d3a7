// Catalogue actions run in-process: the command line goes through the same
// runner as the binary, output lands in memory, and the client talks to a
// scripted loopback shop.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "fake_shop.h"
#include "in_process.h"

namespace tarvo::testing {
namespace {

using Outcome = InProcessRun;

// Runs command lines inside the test process against a scripted shop and compares the captured
// status, output and error text. The short `run` builds a configuration that names only the shop
// and hands over to the long one, which a test calls directly to supply a configuration of its
// own, such as one that failed to load.
class CatalogActions : public ::testing::Test {
 protected:
  Outcome run(std::vector<std::string> words, config::Loaded loaded) {
    // Both switches are added to every run, so no test has to name them itself.
    for (const char* quiet : {"--no-telemetry", "--no-audit-log"}) words.push_back(quiet);
    return runInProcess(words, "", std::move(loaded));
  }
  Outcome run(std::vector<std::string> words) {
    // Only the base address is set and no token is given, so these runs are signed out.
    return run(std::move(words), config::Loaded{.config = {.BaseURL = shop.baseUrl()}});
  }
  FakeShop shop;
};

TEST_F(CatalogActions, PrintTheRecordAsTextOrJson) {
  shop.reply("product.php", 200,
             R"({"ok":true,"product":{"id":"TM1","name":"Pompa","brand":"Aqua","type":"P1","price":1e308,)"
             R"("status":"R1","weight_kg":1e308,"description":"d","specifications":{"b":"2","a":"1"}}})");
  shop.reply("categories.php", 200,
             R"({"ok":true,"scope":"children","parent":{"kat":"TOL","name":"Tools"},"items":[)"
             R"({"kat":"TOL1","name":"Drills","child_count":0,"product_count":3}]})");
  struct Case {
    std::vector<std::string> words;
    std::string out;
  };
  // Two spellings of the same lookup, both served by the one scripted reply: the first checks the
  // text form, the second the JSON form.
  const Case cases[] = {
      {{"category", "children", "TOL"},
       "Subcategories of Tools (TOL)\n\n"
       "+------+--------+----------+----------+\n"
       "| KAT  | NAME   | CHILDREN | PRODUCTS |\n"
       "+------+--------+----------+----------+\n"
       "| TOL1 | Drills |        0 |        3 |\n"
       "+------+--------+----------+----------+\n"
       "Tip: use 'tarvo browse --kat <KAT>' to browse a category.\n"},
      {{"categories", "--parent", "TOL", "--json"},
       "{\n  \"ok\": true,\n  \"scope\": \"children\",\n  \"parent\": {\n    \"kat\": \"TOL\",\n    \"name\": "
       "\"Tools\"\n  },\n  \"items\": [\n    {\n      \"kat\": \"TOL1\",\n      \"name\": \"Drills\",\n      "
       "\"child_count\": 0,\n      \"product_count\": 3\n    }\n  ]\n}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    Outcome r = run(c.words);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.out);
  }
  // Amounts of any size are printed whole (1e308 has 309 digits), never cut
  // by a buffer.
  Outcome product = run({"product", "TM1"});
  size_t weight = product.out.find("| Weight: ");
  // Stops the test here when the label is missing, as the position arithmetic below would make no
  // sense.
  ASSERT_NE(weight, std::string::npos) << product.out;
  // Skips the ten characters of "| Weight: ", which leaves the position on the first digit.
  weight += 10;
  // After the 309 digits come exactly 24 characters: 7 for ".00 kg" with its line break and 17 for
  // the status line. One digit lost or added would shift them.
  EXPECT_EQ(product.out.substr(weight + 309, 24), ".00 kg\nStatus: In Stock\n") << product.out;
}

TEST_F(CatalogActions, ReturnedErrorsReachTheErrorLineAndTheExitStatus) {
  // The HTTP status is 200, so the failure is recognised by `ok` being false.
  shop.reply("search.php", 200, R"({"ok":false,"error":"index offline"})");
  Outcome refused = run({"search", "drill"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "Error: API error: index offline\n");

  // The configuration carries a load error in place of values; its text reaches the error line
  // without the "API error" prefix.
  Outcome broken_config =
      run({"search", "drill"}, config::Loaded{.error = Error("config.json: bad", ErrorKind::Configuration)});
  EXPECT_EQ(broken_config.status, 1);
  EXPECT_EQ(broken_config.err, "Error: config.json: bad\n");
  // The one request is the refused search at the start of the test.
  EXPECT_EQ(shop.requests().size(), 1u) << "a broken configuration sends nothing";
}

}  // namespace
}  // namespace tarvo::testing
