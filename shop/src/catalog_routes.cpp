/*
 * Serves the public product search, category browsing and product pages, and supplies product
 * lookups that the cart shares. A handler checks its query parameters, builds SQL from fixed text
 * with the typed values bound to placeholders, and turns the rows into JSON. Search and browse
 * both select kCardColumns first and hand each row to product_card, which fetches the summary
 * lines with a query of its own. Both take their page number from page_param, so they clamp it
 * alike.
 */
#include <algorithm>
#include <cctype>
#include <vector>

#include "catalog_view.h"
#include "reference_data.h"
#include "sqlite_db.h"

namespace tarvo::shop {
namespace {

constexpr int64_t kSearchPageSize = 20;
constexpr int64_t kDefaultPerPage = 20;
constexpr int64_t kMaxPerPage = 50;
// Bounds the row offset: at 50 per page the furthest is 99999 * 50 = 4999950.
constexpr int64_t kMaxPage = 100000;
constexpr size_t kMaxSearchWords = 8;
constexpr int kSummaryLines = 3;

struct SortMode {
  std::string_view name;
  std::string_view order_by;  // fixed SQL text, never built from input
};

// Each order ends in p.kode so that products with equal price or popularity keep a fixed order;
// without it a product could show up on two pages or on none.
constexpr SortMode kSortModes[] = {
    {"popular", "p.popularity DESC, p.kode"},
    {"newest", "p.arrival DESC, p.kode"},
    {"price_asc", "p.price ASC, p.kode"},
    {"price_desc", "p.price DESC, p.kode"},
};

const SortMode* find_sort(std::string_view name) {
  const auto* it = std::find_if(std::begin(kSortModes), std::end(kSortModes),
                                [name](const SortMode& mode) { return mode.name == name; });
  return it == std::end(kSortModes) ? nullptr : it;
}

// A LIKE pattern matching the word anywhere, with the wildcards of the word
// itself taken literally.
std::string contains_pattern(std::string_view word) {
  std::string pattern = "%";
  for (char c : word) {
    // The backslash is escaped too, because the search query names it as the ESCAPE character: 50%
    // becomes %50\%%.
    if (c == '%' || c == '_' || c == '\\') pattern.push_back('\\');
    pattern.push_back(c);
  }
  return pattern + "%";
}

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::string current;
  for (char c : text) {
    // isspace is undefined for negative char values, hence the cast.
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!current.empty()) words.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before reuse.
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  // Words past the eighth are dropped, which bounds the number of LIKE conditions in one search.
  if (words.size() > kMaxSearchWords) words.resize(kMaxSearchWords);
  return words;
}

// Gives nothing when the value is not a whole number. Numbers out of range are pulled in, so 0 and
// -3 both become page 1.
std::optional<int64_t> page_param(const ApiRequest& request) {
  const auto page = query_integer(request, "page", 1);
  if (!page) return std::nullopt;
  return std::clamp<int64_t>(*page, 1, kMaxPage);
}

Reply search(ShopContext& context, const ApiRequest& request) {
  const std::string query = trim(request.param("q"));
  if (query.empty()) return failure(400, "missing search query 'q'");
  const auto page = page_param(request);
  if (!page) return failure(400, "query parameter 'page' must be a whole number");
  // Every word must appear in the name, brand or type; each one is a bound
  // value, the SQL around them is fixed text.
  const std::vector<std::string> words = words_of(query);
  // WHERE 1 lets each word append its own AND.
  std::string sql = std::string("SELECT ") + kCardColumns + " FROM products p WHERE 1";
  for (size_t i = 0; i < words.size(); ++i) {
    // The spaces between the columns stop a word from matching across the end of one and the start
    // of the next. Placeholders count from 1, in step with the bind loop below.
    sql += " AND (p.name || ' ' || p.brand || ' ' || p.type) LIKE ?" + std::to_string(i + 1) + " ESCAPE '\\'";
  }
  sql += " ORDER BY p.popularity DESC, p.kode LIMIT " + std::to_string(kSearchPageSize) + " OFFSET " +
         std::to_string((*page - 1) * kSearchPageSize);
  Statement rows(context.db, sql);
  for (size_t i = 0; i < words.size(); ++i) rows.bind(static_cast<int>(i + 1), contains_pattern(words[i]));
  Json results = Json::array();
  while (rows.next()) results.push_back(product_card(context.db, rows));
  return success({{"query", query}, {"page", *page}, {"results", std::move(results)}});
}

std::optional<std::string> category_code(Database& db, std::string_view typed) {
  return db.text("SELECT kat FROM categories WHERE kat = ?1", normalize_code(typed));
}

Reply browse(ShopContext& context, const ApiRequest& request) {
  const auto page = page_param(request);
  const auto per_page = query_integer(request, "per_page", kDefaultPerPage);
  if (!page || !per_page) return failure(400, "query parameters 'page' and 'per_page' must be whole numbers");
  // A size below 1 falls back to 20, and one above 50 is cut to 50.
  const int64_t size = *per_page < 1 ? kDefaultPerPage : std::min(*per_page, kMaxPerPage);
  const std::string sort_name = request.param("sort").empty() ? "popular" : request.param("sort");
  const SortMode* sort = find_sort(sort_name);
  if (!sort) return failure(400, "unknown sort mode '" + sort_name + "'; use popular, newest, price_asc or price_desc");
  std::string kat;
  if (!trim(request.param("kat")).empty()) {
    const auto found = category_code(context.db, request.param("kat"));
    if (!found) return failure(404, "unknown category '" + request.param("kat") + "'");
    kat = *found;
  }
  // Shared by the count and the page query so that total and results cover the same products. An
  // empty kat switches the filter off; otherwise it takes in the category and its direct children,
  // no deeper.
  constexpr const char* kFilter =
      " FROM products p WHERE (?1 = '' OR p.kat IN (SELECT kat FROM categories WHERE kat = ?1 OR parent = ?1))";
  const int64_t total = context.db.integer(std::string("SELECT count(*)") + kFilter, kat).value_or(0);
  // The ORDER BY text comes from kSortModes and not from the request, since a sort order cannot be
  // bound as a value.
  Statement rows = context.db.query(std::string("SELECT ") + kCardColumns + kFilter + " ORDER BY " +
                                        std::string(sort->order_by) + " LIMIT ?2 OFFSET ?3",
                                    kat, size, (*page - 1) * size);
  Json results = Json::array();
  while (rows.next()) results.push_back(product_card(context.db, rows));
  // has_more compares the end of this page with the total: for 45 products at 20 per page, page 2
  // gives 40 < 45, so more follow, while page 3 gives 60 and ends the list.
  return success({{"page", *page},
                  {"per_page", size},
                  {"total", total},
                  {"has_more", *page * size < total},
                  {"sort", sort->name},
                  {"kat", kat},
                  {"results", std::move(results)}});
}

Json category_entries(Database& db, const std::optional<std::string>& parent) {
  // IS rather than = lets an absent parent match the NULL of top-level rows. The product count
  // includes direct children, the same set that browse lists for that kat.
  Statement rows = db.query(
      "SELECT c.kat, c.name, "
      "  (SELECT count(*) FROM categories k WHERE k.parent = c.kat), "
      "  (SELECT count(*) FROM products p WHERE p.kat = c.kat "
      "     OR p.kat IN (SELECT kat FROM categories k WHERE k.parent = c.kat)) "
      "FROM categories c WHERE c.parent IS ?1 ORDER BY c.position",
      parent);
  Json items = Json::array();
  while (rows.next()) {
    items.push_back({{"kat", rows.text(0)},
                     {"name", rows.text(1)},
                     {"child_count", rows.integer(2)},
                     {"product_count", rows.integer(3)}});
  }
  return items;
}

Reply categories(ShopContext& context, const ApiRequest& request) {
  if (trim(request.param("parent")).empty()) {
    return success({{"scope", "top"}, {"items", category_entries(context.db, std::nullopt)}});
  }
  const auto kat = category_code(context.db, request.param("parent"));
  if (!kat) return failure(404, "unknown category '" + request.param("parent") + "'");
  const std::string name = context.db.text("SELECT name FROM categories WHERE kat = ?1", *kat).value_or("");
  return success({{"scope", "children"},
                  {"parent", {{"kat", *kat}, {"name", name}}},
                  {"items", category_entries(context.db, kat)}});
}

Reply product(ShopContext& context, const ApiRequest& request) {
  const std::string kode = normalize_code(request.param("id"));
  if (kode.empty()) return failure(400, "missing product id");
  Statement row = context.db.query(
      "SELECT kode, name, brand, type, price, status, weight_kg, description FROM products "
      "WHERE kode = ?1",
      kode);
  if (!row.next()) return failure(404, "product not found: " + request.param("id"));
  return success({{"product",
                   {{"id", row.text(0)},
                    {"name", row.text(1)},
                    {"brand", row.text(2)},
                    {"type", row.text(3)},
                    {"price", row.integer(4)},
                    {"status", row.text(5)},
                    {"weight_kg", row.real(6)},
                    {"description", row.text(7)},
                    {"specifications", specifications(context.db, kode)}}}});
}

constexpr Route kRoutes[] = {
    {"GET", "search.php", Access::anyone, search},
    {"GET", "browse.php", Access::anyone, browse},
    {"GET", "categories.php", Access::anyone, categories},
    {"GET", "product.php", Access::anyone, product},
};

}  // namespace

std::string normalize_code(std::string_view code) {
  std::string normalized = trim(code);
  // The lambda takes unsigned char because toupper is undefined for negative values.
  std::transform(normalized.begin(), normalized.end(), normalized.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return normalized;
}

std::string status_text(const std::string& status) { return std::string(label_for(stock_statuses(), status)); }

// A name that occurs twice keeps its later value.
Json specifications(Database& db, const std::string& kode) {
  Statement rows = db.query("SELECT name, value FROM product_specs WHERE kode = ?1 ORDER BY position", kode);
  Json specs = Json::object();
  while (rows.next()) specs[rows.text(0)] = rows.text(1);
  return specs;
}

// Stops after kSummaryLines rows; a product with fewer specifications gets a shorter list.
Json specs_summary(Database& db, const std::string& kode) {
  Statement rows =
      db.query("SELECT name, value FROM product_specs WHERE kode = ?1 ORDER BY position LIMIT ?2", kode, kSummaryLines);
  Json lines = Json::array();
  while (rows.next()) lines.push_back(rows.text(0) + ": " + rows.text(1));
  return lines;
}

// Reads by column position, so indexes 0 to 7 must follow kCardColumns; reordering the columns
// there would put values under the wrong keys. Each card costs one more query, so a browse page of
// 50 runs 50 of them.
Json product_card(Database& db, const Statement& row) {
  const std::string kode = row.text(0);
  const std::string status = row.text(6);
  return {{"id", kode},
          {"name", row.text(1)},
          {"brand", row.text(2)},
          {"type", row.text(3)},
          {"price", row.integer(4)},
          {"base_price", row.integer(5)},
          {"status", status},
          {"status_text", status_text(status)},
          {"is_new", row.integer(7) != 0},
          {"specs_summary", specs_summary(db, kode)}};
}

// Matches the code as given, so callers normalise typed input first. An unknown code returns
// nothing, which leaves the wording of the refusal to the caller.
std::optional<ProductBrief> find_product(Database& db, const std::string& kode) {
  Statement row = db.query("SELECT kode, name, status, price, weight_kg FROM products WHERE kode = ?1", kode);
  if (!row.next()) return std::nullopt;
  return ProductBrief{row.text(0), row.text(1), row.text(2), row.integer(3), row.real(4)};
}

std::span<const Route> catalog_routes() { return kRoutes; }

}  // namespace tarvo::shop
