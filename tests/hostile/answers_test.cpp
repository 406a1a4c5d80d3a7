// Shop answers that are large or malformed in ways the parser alone would
// take badly.
#include <gtest/gtest.h>

#include "fake_shop.h"
#include "run_tarvo.h"

namespace tarvo::testing {
namespace {

using namespace std::string_literals;

class Answers : public ::testing::Test {
 protected:
  void SetUp() override { home.pointAt(shop.baseUrl()); }
  FakeShop shop;
  TarvoHome home;
};

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string row(size_t i) {
  return R"({"id":"P)" + std::to_string(i) +
         R"(","name":"Pompa","brand":"Shimizu","type":"PS-128","price":450000,"status":"24","specs_summary":["125 W"]})";
}

// Parsing used to take time growing with the square of the answer: 400,000
// empty objects held a search for most of a minute, past any test timeout.
TEST_F(Answers, LargeAnswersDecodeWhole) {
  std::string empties = R"({"ok":true,"query":"x","page":1,"results":[)" + row(0) + R"(],"x":[{})";
  for (int i = 1; i < 400000; ++i) empties += ",{}";
  shop.reply("search.php", 200, empties + "]}");
  auto r = home.run({"search", "x"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count(r.out, "| P0 "), 1u) << r.err;

  constexpr size_t kRows = 60000;  // about 8 MB
  std::string rows = R"({"ok":true,"query":"x","page":1,"results":[)" + row(0);
  for (size_t i = 1; i < kRows; ++i) rows.append(",").append(row(i));
  shop.reply("search.php", 200, rows + "]}");
  r = home.run({"search", "x", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count(r.out, "\"id\": \"P"), kRows);
  EXPECT_NE(r.out.find("\"id\": \"P" + std::to_string(kRows - 1) + "\""), std::string::npos);
}

TEST_F(Answers, NestingIsBoundedWhereverStringsHideBrackets) {
  const std::string deep = std::string(300, '[') + std::string(300, ']');
  // Brackets inside strings, escaped quotes included, are no nesting.
  const std::string harmless = R"({"ok":true,"results":[],"note":")" + std::string(300, '[') + R"(\"{{{\\"})";
  shop.reply("search.php", 200, R"({"ok":true,"results":[],"x":)" + deep + "}");
  EXPECT_EQ(home.run({"search", "x"}).err, "\33[31mError: failed to parse response: exceeded max depth\33[0m\n");
  shop.reply("search.php", 200, harmless);
  auto r = home.run({"search", "x"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "No products found matching your query.\n");
}

// nlohmann's parser reads a NUL byte as the end of the input.
TEST_F(Answers, ContentAfterTheValueIsAnError) {
  const std::string valid = R"({"ok":true,"results":[]})";
  for (const std::string& body : {valid + "\0garbage"s, valid + " \0"s, valid + "{}"}) {
    SCOPED_TRACE(body);
    shop.reply("search.php", 200, body);
    auto r = home.run({"search", "x"});
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Error: "), std::string::npos);
  }
  home.writeConfig(R"({"base_url": ")" + shop.baseUrl() + R"(", "token": ""})" + "\0{}"s);
  auto r = home.run({"search", "x"});
  EXPECT_EQ(r.err, "\33[31mError: invalid character '\\x00' outside a string at byte " +
                       std::to_string(home.readConfig().find('\0')) + "\33[0m\n");
  EXPECT_EQ(shop.requests().size(), 3u);  // the configuration error stopped the fourth
}

}  // namespace
}  // namespace tarvo::testing
