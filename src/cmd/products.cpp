// Catalogue commands: search, product, browse and the category tree. All
// of them only read, so none needs a sign-in or is ever simulated.
#include "api/catalog.h"
#include "cmd/context.h"
#include "cmd/families.h"
#include "common/strings.h"
#include "ui/format.h"

namespace tarvo::cmd {

namespace {

// The first string of each pair is a value for --sort, the second explains it. The flag's help
// text spells out the same four values, so the two have to change together.
constexpr cli::Choice kSortModes[] = {{"popular", "most sold first"},
                                      {"newest", "newest first"},
                                      {"price_asc", "cheapest first"},
                                      {"price_desc", "dearest first"}};

// Filled from the --page flag before runSearch gets it. Pages count from 1, so the default is the
// first page.
struct SearchOptions {
  int64_t page = 1;
};

// Holds the request struct itself, so the browse flags write straight into what api::browse is
// given; a flag left out keeps the default set in BrowseQuery.
struct BrowseOptions {
  api::BrowseQuery query;
};

// An empty parent means the top level, which is also how categoriesHeading picks its heading.
struct CategoriesOptions {
  std::string parent;
};

// Takes any list whose elements carry id, name, brand, type, price and status, which lets search
// and browse share it. The cells of a row have to stand in the order of the headers below, so a
// column added to one needs its match in the other. Both callers deal with a missing or empty list
// before they come here.
template <class CardList>
std::string productTable(const CardList& cards, size_t width) {
  std::vector<std::vector<ui::Cell>> rows;
  for (const auto& c : cards)
    rows.push_back({c.id, c.name, c.brand, c.type, ui::rupiah(c.price), ui::mapProductStatus(c.status)});
  return ui::renderTable(
      {"ID", ui::shrinking("Name"), ui::shrinking("Brand"), ui::shrinking("Type"), "Price", "Status"}, rows, width);
}

// A missing list and an empty one read the same, so an empty page past the last also gives the "No
// products found" text. The page number is the one in the response, and the --page hint follows
// each nonempty page, since nothing here tells whether more exist.
std::string renderSearch(const api::searchResponse& response, const ui::Style& style) {
  if (!response.results || response.results->empty()) return "No products found matching your query.\n";
  return productTable(*response.results, style.width) + "\nPage " + std::to_string(response.page) +
         ". Use --page to see more.\n";
}

std::string renderProduct(const api::productResponse& response, const ui::Style& style) {
  // Without a product in the response, a default ProductDetail stands in, so the labels still
  // print and an empty optional is not dereferenced.
  api::ProductDetail p = response.product.value_or(api::ProductDetail{});
  std::string out = style.heading(p.name) + "\n";
  out += "Brand: " + ui::safe(p.brand) + " | Tipe: " + ui::safe(p.type) + " | ID: " + ui::safe(p.id) + "\n";
  out += "Price: " + ui::rupiah(p.price) + " | Weight: " + ui::fixedDecimals(p.weight_kg, 2) + " kg\n";
  out += "Status: " + ui::safe(ui::mapProductStatus(p.status)) + "\n";
  out += "\nDescription:\n" + ui::safe(p.description) + "\n";
  // With no specifications the text ends after the description, so neither a bare heading nor an
  // empty table appears.
  if (!p.specifications || p.specifications->empty()) return out;
  std::vector<std::vector<ui::Cell>> rows;
  for (const auto& [name, value] : *p.specifications) rows.push_back({name, value});
  return out + "\nSpecifications:\n" +
         ui::renderTable({ui::shrinking("Specification"), ui::shrinking("Value")}, rows, style.width);
}

// "Showing" counts the cards of this page, not those seen so far: page 2 with 20 cards out of 45
// prints "Page 2 | Showing 20 of 45 total". Page, category and sort are read from the response,
// not from the flags.
std::string renderBrowse(const api::browseResponse& response, const ui::Style& style) {
  if (!response.results || response.results->empty()) return "No products found for this browse filter.\n";
  std::string out = productTable(*response.results, style.width) + "\nPage " + std::to_string(response.page) +
                    " | Showing " + std::to_string(response.results->size()) + " of " + std::to_string(response.total) +
                    " total";
  if (!response.kat.empty()) out += " | Category: " + ui::safe(response.kat);
  out += " | Sort: " + ui::safe(response.sort) + "\n";
  if (response.has_more) out += "Use --page to load more results.\n";
  return out;
}

// With no parent asked for, the heading is the top-level one. If the response names the parent,
// its name and code are shown; otherwise the code the user gave stands in, so TOL without parent
// details prints "Subcategories of TOL".
std::string categoriesHeading(const api::categoriesResponse& response, const std::string& asked_parent) {
  if (asked_parent.empty()) return "Top-level categories\n\n";
  api::CategoryParent parent = response.parent.value_or(api::CategoryParent{});
  if (!parent.name.empty()) return "Subcategories of " + ui::safe(parent.name) + " (" + ui::safe(parent.kat) + ")\n\n";
  return "Subcategories of " + ui::safe(asked_parent) + "\n\n";
}

// asked_parent affects the heading alone; the rows come from the response. An empty list returns
// before the heading is built, so a category without children prints just "No categories found."
std::string renderCategories(const api::categoriesResponse& response, const std::string& asked_parent, size_t width) {
  if (!response.items || response.items->empty()) return "No categories found.\n";
  std::vector<std::vector<ui::Cell>> rows;
  for (const auto& item : *response.items) rows.push_back({item.kat, item.name, item.child_count, item.product_count});
  return categoriesHeading(response, asked_parent) +
         ui::renderTable({"KAT", ui::shrinking("Name"), "Children", "Products"}, rows, width) +
         "Tip: use 'tarvo browse --kat <KAT>' to browse a category.\n";
}

// Every word is part of the query: `tarvo search mesin las` searches
// "mesin las", as the quoted form does.
Status runSearch(const SearchOptions& options, const cli::Args& args, Context& context) {
  // The lambda below holds query and options by reference. That works because showResult returns
  // the finished status while both are still alive; a callback kept for later would need copies.
  const std::string query = strings::join(args, " ");
  return showResult(
      context, Access::Public, [&](api::Client& client) { return api::search(client, query, options.page); },
      renderSearch);
}

// args[0] relies on the exactArgs(1) set where the command is registered. If that were relaxed, a
// call without a code would read past the end of args.
Status runProduct(const cli::Args& args, Context& context) {
  return showResult(
      context, Access::Public, [&](api::Client& client) { return api::product(client, args[0]); }, renderProduct);
}

Status runBrowse(const BrowseOptions& options, const cli::Args&, Context& context) {
  return showResult(
      context, Access::Public, [&](api::Client& client) { return api::browse(client, options.query); }, renderBrowse);
}

// Serves both `categories` and `categories show`, which keeps their output the same. showResult
// hands a renderer only the response and the style, so the lambda wraps renderCategories to add
// the parent that the heading needs.
Status showCategories(const std::string& parent, Context& context) {
  return showResult(
      context, Access::Public, [&](api::Client& client) { return api::categories(client, parent); },
      [&](const api::categoriesResponse& response, const ui::Style& style) {
        return renderCategories(response, parent, style.width);
      });
}

}  // namespace

// Each command pairs its description with a handler that boundTo ties to the context. A command
// with flags goes through addCommand with an options type, which gives back the command and its
// options; the flags added next fill those options, and the handler receives them. The help
// strings are plain text, so flag names and argument counts mentioned there have to be kept in
// step by hand.
void addCatalogCommands(cli::Command& root, Context& context) {
  auto [searchCmd, search] = root.addCommand<SearchOptions>(
      {.use = "search [query]",
       .short_help = "Search products by keyword",
       .long_help = "Search products by keyword, brand, or model name.",
       .agent_help = "Searches the catalogue by keyword, brand or model name; no sign-in needed. Answers one page of "
                     "product cards: code (id), name, brand, type, price in whole rupiah and a stock code (stock "
                     "codes: 24 and R1 in stock, R2 limited stock (still orderable), PO pre-order, KS out of stock). "
                     "Pages count from 1: call again with page + 1 for more; an empty results list is past the last "
                     "page.\n\nExample arguments: {\"query\": \"drill\"}, {\"query\": \"bosch gsb 600\", \"page\": 2}",
       .answer = json::schemaOf<api::searchResponse>,
       .example = "  tarvo search drill\n  tarvo search \"bosch gsb 600\" --page 2\n  tarvo search makita --json",
       .args = cli::minimumArgs(1),
       .wait_label = "Loading search results"},
      boundTo(context, runSearch));
  searchCmd.intFlag(search.page, "page", 'p', "page number");

  root.addCommand({.use = "product [id]",
                   .short_help = "View product details by product code",
                   .agent_help = "Shows one product in full by its code (from search, browse or compare): price in "
                                 "whole rupiah, stock code, weight in kg, description and specifications. No sign-in "
                                 "needed.\n\nExample arguments: {\"id\": \"TM279\"}",
                   .answer = json::schemaOf<api::productResponse>,
                   .example = "  tarvo product TM279\n  tarvo product TM279 --json",
                   .args = cli::exactArgs(1),
                   .wait_label = "Loading the product"},
                  boundTo(context, runProduct));

  auto [browseCmd, browse] = root.addCommand<BrowseOptions>(
      {.use = "browse",
       .short_help = "Browse products by category or sort order",
       .long_help = "Browse products without a search query. This is best used with a category code from 'tarvo "
                    "categories' or a sort mode such as popular or newest.",
       .agent_help =
           "Lists products without a query, one page at a time, optionally within one category (kat, a code "
           "from categories) and in a sort order. No sign-in needed. Answers product cards (price and "
           "base_price in whole rupiah, stock code, is_new), the total count and has_more: while has_more is "
           "true, call again with page + 1.\n\nExample arguments: {\"kat\": \"TOL\", \"sort\": \"price_asc\"}, "
           "{\"page\": 2, \"per_page\": 50}",
       .answer = json::schemaOf<api::browseResponse>,
       .example = "  tarvo browse\n  tarvo browse --kat TOL\n  tarvo browse --sort newest --per-page 10\n  tarvo "
                  "browse --kat PNE --page 2 --json",
       .aliases = {"discover"},
       .wait_label = "Loading products"},
      boundTo(context, runBrowse));
  browseCmd.intFlag(browse.query.page, "page", 'p', "page number");
  browseCmd.intFlag(browse.query.per_page, "per-page", 0, "results per page (max 50)");
  browseCmd.stringFlag(browse.query.sort, "sort", 0, "sort mode: popular, newest, price_asc, or price_desc").choices =
      kSortModes;
  browseCmd.stringFlag(browse.query.kat, "kat", 0, "category code (e.g. TOL)");

  auto [categoriesCmd, categories] = root.addCommand<CategoriesOptions>(
      {.use = "categories",
       .short_help = "List product categories",
       .long_help = "List top-level product categories, or show subcategories under a parent category code.",
       .agent_help = "Lists the top-level product categories, or the children of the category code parent. Each entry "
                     "has its code (kat), name and how many subcategories and products it holds; browse takes the code "
                     "as kat. No sign-in needed.\n\nExample arguments: {}, {\"parent\": \"TOL\"}",
       .answer = json::schemaOf<api::categoriesResponse>,
       .example =
           "  tarvo categories\n  tarvo categories --parent TOL\n  tarvo categories show TOL\n  tarvo categories "
           "show PNE --json",
       .aliases = {"category"},
       .wait_label = "Loading categories"},
      boundTo(context, [](const CategoriesOptions& options, const cli::Args&, Context& context) {
        return showCategories(options.parent, context);
      }));
  // `--parent TOL` leads to the same request as `show TOL`; without the flag the parent stays
  // empty and the top level is listed.
  categoriesCmd.stringFlag(categories.parent, "parent", 0, "parent category code");
  // Its one argument goes where the --parent value would, and exactArgs(1) is what guarantees that
  // args[0] exists.
  categoriesCmd.addCommand(
      {.use = "show [kat]",
       .short_help = "Show child categories for a category code",
       .agent_help = "Lists the child categories of one category code (kat), as categories does with parent. No "
                     "sign-in needed.\n\nExample arguments: {\"kat\": \"TOL\"}",
       .answer = json::schemaOf<api::categoriesResponse>,
       .example = "  tarvo categories show TOL\n  tarvo categories show PNE --json",
       .aliases = {"children"},
       .args = cli::exactArgs(1)},
      boundTo(context, [](const cli::Args& args, Context& context) { return showCategories(args[0], context); }));
}

}  // namespace tarvo::cmd
