// Catalogue commands: search, product, browse and the category tree. All
// of them only read, so none needs a sign-in or is ever simulated.
#include <iomanip>
#include <sstream>

#include "api/query.h"
#include "cmd/families.h"
#include "cmd/output.h"
#include "cmd/root.h"

namespace tarvo::cmd {

namespace {

using json::field;

struct SearchCard {
  std::string id, name, brand, type;
  double price = 0;
  std::string status;
  std::optional<std::vector<std::string>> specs_summary;
  static constexpr auto fields() {
    return std::tuple{field("id", &SearchCard::id),         field("name", &SearchCard::name),
                      field("brand", &SearchCard::brand),   field("type", &SearchCard::type),
                      field("price", &SearchCard::price),   field("status", &SearchCard::status),
                      field("specs_summary", &SearchCard::specs_summary)};
  }
};

struct searchResponse {
  bool ok = false;
  std::string query;
  int64_t page = 0;
  std::optional<std::vector<SearchCard>> results;
  static constexpr auto fields() {
    return std::tuple{field("ok", &searchResponse::ok), field("query", &searchResponse::query),
                      field("page", &searchResponse::page), field("results", &searchResponse::results)};
  }
};

struct ProductDetail {
  std::string id, name, brand, type;
  double price = 0;
  std::string status;
  double weight_kg = 0;
  std::string description;
  std::optional<std::map<std::string, std::string>> specifications;
  static constexpr auto fields() {
    return std::tuple{field("id", &ProductDetail::id),
                      field("name", &ProductDetail::name),
                      field("brand", &ProductDetail::brand),
                      field("type", &ProductDetail::type),
                      field("price", &ProductDetail::price),
                      field("status", &ProductDetail::status),
                      field("weight_kg", &ProductDetail::weight_kg),
                      field("description", &ProductDetail::description),
                      field("specifications", &ProductDetail::specifications)};
  }
};

struct productResponse {
  bool ok = false;
  std::optional<ProductDetail> product;
  static constexpr auto fields() {
    return std::tuple{field("ok", &productResponse::ok), field("product", &productResponse::product)};
  }
};

struct BrowseCard {
  std::string id, name, brand, type;
  double price = 0, base_price = 0;
  std::string status;
  bool is_new = false;
  static constexpr auto fields() {
    return std::tuple{field("id", &BrowseCard::id),       field("name", &BrowseCard::name),
                      field("brand", &BrowseCard::brand), field("type", &BrowseCard::type),
                      field("price", &BrowseCard::price), field("base_price", &BrowseCard::base_price),
                      field("status", &BrowseCard::status), field("is_new", &BrowseCard::is_new)};
  }
};

struct browseResponse {
  bool ok = false;
  int64_t page = 0, per_page = 0, total = 0;
  bool has_more = false;
  std::string sort, kat;
  std::optional<std::vector<BrowseCard>> results;
  static constexpr auto fields() {
    return std::tuple{field("ok", &browseResponse::ok),         field("page", &browseResponse::page),
                      field("per_page", &browseResponse::per_page), field("total", &browseResponse::total),
                      field("has_more", &browseResponse::has_more), field("sort", &browseResponse::sort),
                      field("kat", &browseResponse::kat),       field("results", &browseResponse::results)};
  }
};

struct CategoryParent {
  std::string kat, name;
  static constexpr auto fields() {
    return std::tuple{field("kat", &CategoryParent::kat), field("name", &CategoryParent::name)};
  }
};

struct CategoryEntry {
  std::string kat, name;
  int64_t child_count = 0, product_count = 0;
  static constexpr auto fields() {
    return std::tuple{field("kat", &CategoryEntry::kat), field("name", &CategoryEntry::name),
                      field("child_count", &CategoryEntry::child_count),
                      field("product_count", &CategoryEntry::product_count)};
  }
};

struct categoriesResponse {
  bool ok = false;
  std::string scope;
  std::optional<CategoryParent> parent;
  std::optional<std::vector<CategoryEntry>> items;
  static constexpr auto fields() {
    return std::tuple{field("ok", &categoriesResponse::ok), field("scope", &categoriesResponse::scope),
                      field("parent", &categoriesResponse::parent), field("items", &categoriesResponse::items)};
  }
};

int64_t searchPage = 1;
int64_t browsePage = 1;
int64_t browsePerPage = 20;
std::string browseSort = "popular";
std::string browseCategory;
std::string categoriesParent;

// Sends one GET and prints the record as JSON when asked; the caller gets
// the record back only when text output is still to be written.
template <class Response>
std::optional<Response> fetch(const std::string& endpoint) {
  auto session = openSession();
  if (!session) return std::nullopt;
  Response response;
  if (auto err = session->client->Request("GET", endpoint, std::nullopt, &response)) {
    ui::PrintError(*err);
    return std::nullopt;
  }
  if (JSONOutput) {
    printJson(response);
    return std::nullopt;
  }
  return response;
}

template <class CardList>
void printProductTable(const CardList& cards) {
  std::vector<std::vector<ui::Cell>> rows;
  for (const auto& c : cards)
    rows.push_back({c.id, c.name, c.brand, c.type, rupiah(c.price), mapProductStatus(c.status)});
  ui::PrintTable({"ID", "Name", "Brand", "Type", "Price", "Status"}, rows);
}

void runSearch(cli::Command&, const cli::Args& args) {
  auto response = fetch<searchResponse>("search.php?q=" + api::escapeQuery(args[0]) +
                                        "&page=" + std::to_string(searchPage));
  if (!response) return;
  if (!response->results || response->results->empty()) {
    ui::print("No products found matching your query.\n");
    return;
  }
  printProductTable(*response->results);
  ui::print("\nPage " + std::to_string(response->page) + ". Use --page to see more.\n");
}

void runProduct(cli::Command&, const cli::Args& args) {
  auto response = fetch<productResponse>("product.php?id=" + api::escapeQuery(args[0]));
  if (!response) return;
  ProductDetail p = response->product.value_or(ProductDetail{});
  std::ostringstream figures;  // 1e308 has 309 digits: no fixed buffer
  figures << std::fixed << std::setprecision(2) << "Price: " << rupiah(p.price) << " | Weight: " << p.weight_kg
          << " kg\n";
  ui::print("\33[1;36m" + ui::safe(p.name) + "\33[0m\n");
  ui::print("Brand: " + ui::safe(p.brand) + " | Tipe: " + ui::safe(p.type) + " | ID: " + ui::safe(p.id) + "\n");
  ui::print(figures.str());
  ui::print("Status: " + ui::safe(mapProductStatus(p.status)) + "\n");
  ui::print("\nDescription:\n" + ui::safe(p.description) + "\n");
  if (!p.specifications || p.specifications->empty()) return;
  ui::print("\nSpecifications:\n");
  std::vector<std::vector<ui::Cell>> rows;
  for (const auto& [name, value] : *p.specifications) rows.push_back({name, value});
  ui::PrintTable({"Specification", "Value"}, rows);
}

void runBrowse(cli::Command&, const cli::Args&) {
  std::string endpoint = "browse.php?page=" + std::to_string(browsePage) +
                         "&per_page=" + std::to_string(browsePerPage) + "&sort=" + api::escapeQuery(browseSort);
  if (!browseCategory.empty()) endpoint += "&kat=" + api::escapeQuery(browseCategory);
  auto response = fetch<browseResponse>(endpoint);
  if (!response) return;
  if (!response->results || response->results->empty()) {
    ui::print("No products found for this browse filter.\n");
    return;
  }
  printProductTable(*response->results);
  std::string footer = "\nPage " + std::to_string(response->page) + " | Showing " +
                       std::to_string(response->results->size()) + " of " + std::to_string(response->total) +
                       " total";
  if (!response->kat.empty()) footer += " | Category: " + ui::safe(response->kat);
  footer += " | Sort: " + ui::safe(response->sort) + "\n";
  if (response->has_more) footer += "Use --page to load more results.\n";
  ui::print(footer);
}

std::string categoriesHeading(const categoriesResponse& response) {
  if (categoriesParent.empty()) return "Top-level categories\n\n";
  CategoryParent parent = response.parent.value_or(CategoryParent{});
  if (!parent.name.empty()) return "Subcategories of " + ui::safe(parent.name) + " (" + ui::safe(parent.kat) + ")\n\n";
  return "Subcategories of " + ui::safe(categoriesParent) + "\n\n";
}

void runCategories(cli::Command&, const cli::Args&) {
  std::string endpoint = "categories.php";
  if (!categoriesParent.empty()) endpoint += "?parent=" + api::escapeQuery(categoriesParent);
  auto response = fetch<categoriesResponse>(endpoint);
  if (!response) return;
  if (!response->items || response->items->empty()) {
    ui::print("No categories found.\n");
    return;
  }
  ui::print(categoriesHeading(*response));
  std::vector<std::vector<ui::Cell>> rows;
  for (const auto& item : *response->items) rows.push_back({item.kat, item.name, item.child_count, item.product_count});
  ui::PrintTable({"KAT", "Name", "Children", "Products"}, rows);
  ui::print("Tip: use 'tarvo browse --kat <KAT>' to browse a category.\n");
}

}  // namespace

void addCatalogCommands(cli::Command& root) {
  auto& searchCmd = root.addCommand(
      {.use = "search [query]",
       .short_help = "Search products by keyword",
       .long_help = "Search products by keyword, brand, or model name.",
       .example = "  tarvo search drill\n  tarvo search \"bosch gsb 600\" --page 2\n  tarvo search makita --json",
       .args = cli::minimumArgs(1)},
      runSearch);
  searchCmd.intFlag(searchPage, "page", 'p', "page number");

  root.addCommand({.use = "product [id]",
                   .short_help = "View product details by product code",
                   .example = "  tarvo product TM279\n  tarvo product TM279 --json",
                   .args = cli::exactArgs(1)},
                  runProduct);

  auto& browseCmd = root.addCommand(
      {.use = "browse",
       .short_help = "Browse products by category or sort order",
       .long_help = "Browse products without a search query. This is best used with a category code from 'tarvo "
                    "categories' or a sort mode such as popular or newest.",
       .example = "  tarvo browse\n  tarvo browse --kat TOL\n  tarvo browse --sort newest --per-page 10\n  tarvo "
                  "browse --kat PNE --page 2 --json",
       .aliases = {"discover"}},
      runBrowse);
  browseCmd.intFlag(browsePage, "page", 'p', "page number");
  browseCmd.intFlag(browsePerPage, "per-page", 0, "results per page (max 50)");
  browseCmd.stringFlag(browseSort, "sort", 0, "sort mode: popular, newest, price_asc, or price_desc");
  browseCmd.stringFlag(browseCategory, "kat", 0, "category code (e.g. TOL)");

  auto& categoriesCmd = root.addCommand(
      {.use = "categories",
       .short_help = "List product categories",
       .long_help = "List top-level product categories, or show subcategories under a parent category code.",
       .example = "  tarvo categories\n  tarvo categories --parent TOL\n  tarvo categories show TOL\n  tarvo category "
                  "show PNE --json",
       .aliases = {"category"}},
      runCategories);
  categoriesCmd.stringFlag(categoriesParent, "parent", 0, "parent category code");
  categoriesCmd.addCommand({.use = "show [kat]",
                            .short_help = "Show child categories for a category code",
                            .example = "  tarvo categories show TOL\n  tarvo category children PNE",
                            .aliases = {"children"},
                            .args = cli::exactArgs(1)},
                           [](cli::Command& command, const cli::Args& args) {
                             categoriesParent = args[0];
                             runCategories(command, args);
                           });
}

}  // namespace tarvo::cmd
