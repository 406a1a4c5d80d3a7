/*
 * Checks the shop's catalogue answers through real requests: categories, browsing, search, product
 * detail and comparison. The tests rely on the fixture for a running server and for decoded
 * answers, whose raw text is kept for exact comparison. Many checks set one endpoint against
 * another, so that counts in the category tree must agree with the lists that browsing returns.
 * The restart test alone replaces the server, by calling the fixture's setup a second time.
 */
#include <algorithm>
#include <set>

#include "shop_fixture.h"

namespace tarvo::shop::testing {
namespace {

using CatalogTest = ShopFixture;

// Both strings are taken by value, so lowering them in place leaves the caller's text as it was.
// An empty word is found in every text.
bool contains_ignoring_case(std::string text, std::string word) {
  std::transform(text.begin(), text.end(), text.begin(), ::tolower);
  std::transform(word.begin(), word.end(), word.begin(), ::tolower);
  return text.find(word) != std::string::npos;
}

TEST_F(CatalogTest, CatalogueHasCategoriesWithSubcategoriesAndRealisticProducts) {
  const Answer top = get("categories.php");
  ASSERT_EQ(top.status, 200);
  ASSERT_GE(top.body["items"].size(), 8u);
  int64_t counted = 0;
  for (const Json& category : top.body["items"]) {
    EXPECT_GT(category["child_count"], 0) << category;
    counted += category["product_count"].get<int64_t>();
    const Answer children = get("categories.php?parent=" + category["kat"].get<std::string>());
    EXPECT_EQ(children.body["parent"]["kat"], category["kat"]);
    EXPECT_EQ(children.body["items"].size(), category["child_count"].get<size_t>());
  }
  // One result a page keeps the answer small, since total counts the matches and not the entries
  // sent. It must equal the sum of the top-level counts, so a product counted under two categories
  // would break the match.
  const Answer all = get("browse.php?per_page=1");
  EXPECT_GE(all.body["total"].get<int64_t>(), 300);
  EXPECT_EQ(all.body["total"], counted);

  const Json product = get("product.php?id=TM279").body["product"];
  EXPECT_EQ(product["id"], "TM279");
  EXPECT_GE(product["specifications"].size(), 3u);
  EXPECT_LE(product["specifications"].size(), 10u);
  EXPECT_GT(product["weight_kg"].get<double>(), 0);
  EXPECT_GT(product["price"].get<int64_t>(), 0);
}

TEST_F(CatalogTest, CatalogueIsTheSameOnEveryStart) {
  // Page 3 at 50 a page holds positions 101 to 150, so a different order among equal prices could
  // show here.
  const Answer first = get("browse.php?per_page=50&sort=price_desc&page=3");
  const Answer detail = get("product.php?id=PA215");
  server_->stop();
  server_.reset();
  // Setup starts another server in place of the destroyed one. The answers compared below were
  // copied out before the stop.
  SetUp();
  EXPECT_EQ(get("browse.php?per_page=50&sort=price_desc&page=3").raw, first.raw);
  EXPECT_EQ(get("product.php?id=PA215").raw, detail.raw);
}

TEST_F(CatalogTest, SearchNeedsEveryWordInNameBrandOrTypeAndPages) {
  // The plus decodes to a space, so this asks for two words. They may match in different fields,
  // which is why the loop searches name, brand and type joined together.
  const Answer found = get("search.php?q=pompa+aquaro");
  ASSERT_FALSE(found.body["results"].empty()) << found.raw;
  for (const Json& card : found.body["results"]) {
    const std::string text = card["name"].get<std::string>() + " " + card["brand"].get<std::string>() + " " +
                             card["type"].get<std::string>();
    EXPECT_TRUE(contains_ignoring_case(text, "pompa") && contains_ignoring_case(text, "aquaro")) << text;
  }
  EXPECT_FALSE(get("search.php?q=AQ-SD125").body["results"].empty());

  std::set<std::string> seen;
  size_t total = 0;
  for (int page = 1; page <= 5; ++page) {
    const Answer answer = get("search.php?q=mesin&page=" + std::to_string(page));
    EXPECT_EQ(answer.body["page"], page);
    for (const Json& card : answer.body["results"]) seen.insert(card["id"].get<std::string>());
    total += answer.body["results"].size();
  }
  EXPECT_GT(total, 20u);
  // The set drops repeated ids while total counts every card: 41 cards with one repeated would
  // leave 40 ids.
  EXPECT_EQ(seen.size(), total) << "a product appeared on two pages";
  EXPECT_TRUE(get("search.php?q=mesin&page=99").body["results"].empty());
  // A lone plus decodes to a space, which leaves no word to search for.
  expect_refused(get("search.php?q=+"), 400);
}

TEST_F(CatalogTest, BrowseSortsFiltersAndPagesTheWholeCategory) {
  struct SortCase {
    const char* mode;
    // The comparisons admit equality, so ties pass in either order. For newest, JSON orders false
    // before true, so >= puts new products first.
    bool (*in_order)(const Json& earlier, const Json& later);
  };
  const SortCase sorts[] = {
      {"price_asc", [](const Json& a, const Json& b) { return a["price"] <= b["price"]; }},
      {"price_desc", [](const Json& a, const Json& b) { return a["price"] >= b["price"]; }},
      {"newest", [](const Json& a, const Json& b) { return a["is_new"] >= b["is_new"]; }},
  };
  for (const SortCase& sort : sorts) {
    SCOPED_TRACE(sort.mode);
    const Answer answer = get(std::string("browse.php?per_page=50&sort=") + sort.mode);
    EXPECT_EQ(answer.body["sort"], sort.mode);
    const Json& results = answer.body["results"];
    for (size_t i = 1; i < results.size(); ++i) EXPECT_TRUE(sort.in_order(results[i - 1], results[i]));
  }

  const Json pumps = get("categories.php?parent=POM").body["items"];
  int64_t in_subcategories = 0;
  for (const Json& sub : pumps) in_subcategories += sub["product_count"].get<int64_t>();
  std::set<std::string> ids;
  Answer page;
  // The loop normally ends when has_more turns false; the bound of 19 pages stops it if that never
  // happens.
  for (int number = 1; number < 20; ++number) {
    // The lower-case code and the page size of 100 are deliberate: the answer must name the
    // category as POM and cap the page at 50.
    page = get("browse.php?kat=pom&per_page=100&page=" + std::to_string(number));
    EXPECT_EQ(page.body["per_page"], 50);
    EXPECT_EQ(page.body["kat"], "POM");
    for (const Json& card : page.body["results"]) ids.insert(card["id"].get<std::string>());
    if (!page.body["has_more"].get<bool>()) break;
  }
  EXPECT_EQ(page.body["total"], in_subcategories);
  EXPECT_EQ(static_cast<int64_t>(ids.size()), in_subcategories);
  for (const std::string& id : ids) EXPECT_EQ(id.substr(0, 2), "PA");
}

TEST_F(CatalogTest, UnknownNamesAreRefusedClearly) {
  // A well-formed name that matches nothing gives 404, a missing or malformed parameter or an
  // unknown sort mode gives 400, and a wrong method gives 405.
  expect_refused(get("product.php?id=ZZ999"), 404);
  expect_refused(get("product.php"), 400);
  expect_refused(get("browse.php?sort=cheapest"), 400);
  expect_refused(get("browse.php?kat=NOPE"), 404);
  expect_refused(get("browse.php?page=abc"), 400);
  expect_refused(get("categories.php?parent=NOPE"), 404);
  expect_refused(get("nothing-here.php"), 404);
  expect_refused(post("search.php", Json::object()), 405);
}

TEST_F(CatalogTest, CompareListsSharedSpecificationsInShopOrder) {
  // Here the commas arrive percent-encoded, while the refused requests below send them plain.
  const Answer answer = get("compare.php?ids=PA201%2CPA202%2CPA213");
  ASSERT_EQ(answer.status, 200) << answer.raw;
  EXPECT_EQ(answer.body["product_count"], 3);
  const Json& keys = answer.body["spec_keys"];
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys[0], "Daya Listrik");
  for (const Json& product : answer.body["products"]) {
    for (const Json& key : keys) EXPECT_TRUE(product["specifications"].contains(key.get<std::string>()));
    EXPECT_FALSE(product["status_text"].get<std::string>().empty());
  }
  EXPECT_NE(answer.body["ai_explanation_prompt"], answer.body["ai_explanation_prompt_en"]);
  EXPECT_EQ(answer.body["ai_context"]["language"], "id");
  EXPECT_TRUE(answer.body["ai_summary_facts"].contains("cheapest"));

  expect_refused(get("compare.php?ids=PA201"), 400);
  // Five products are too many and one is too few; both give 400, whereas an unknown id among two
  // gives 404.
  expect_refused(get("compare.php?ids=PA201,PA202,PA203,PA204,PA205"), 400);
  expect_refused(get("compare.php?ids=PA201,XX1"), 404);
}

}  // namespace
}  // namespace tarvo::shop::testing
