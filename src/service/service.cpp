#include "service/service.h"

#include <utility>

#include "api/dry_run.h"
#include "cmd/format.h"

namespace tarvo::service {

namespace {

// A write that dry-run mode simulated becomes `simulated`, with no error.
template <class Record>
Result<Record> orSimulated(Result<Record> result, Record simulated) {
  if (!result && api::AsDryRunError(result.error()) != nullptr) return simulated;
  return result;
}

Result<MessageResult> orSimulatedMessage(Result<MessageResult> result, std::string_view message) {
  return orSimulated(std::move(result), MessageResult{.OK = true, .Message = std::string(message)});
}

}  // namespace

Result<std::shared_ptr<Service>> Service::New(const config::Loaded& loaded, bool dry_run) {
  if (loaded.error) return *loaded.error;
  return std::make_shared<Service>(loaded.config, dry_run);
}

Service::Service(const config::Config& config, bool dry_run) : Config(config), client_(api::NewClient(config, dry_run)) {}

Result<SearchResult> Service::SearchProducts(std::string_view query, int64_t page) const {
  return api::call<SearchResult>(*client_, api::searchRequest(query, page));
}

Result<BrowseResult> Service::BrowseProducts(int64_t page, int64_t per_page, std::string_view sort,
                                             std::string_view category) const {
  api::BrowseQuery query{.page = page, .per_page = per_page, .sort = std::string(sort), .kat = std::string(category)};
  return api::call<BrowseResult>(*client_, api::browseRequest(query));
}

Result<ProductDetailResult> Service::GetProduct(std::string_view id) const {
  return api::call<ProductDetailResult>(*client_, api::productRequest(id));
}

Result<CategoriesResult> Service::ListCategories(std::string_view parent) const {
  return api::call<CategoriesResult>(*client_, api::categoriesRequest(parent));
}

Result<HomePageData> Service::GetHomePageData() const {
  constexpr int64_t kPerList = 5;
  auto popular = BrowseProducts(1, kPerList, "popular", "");
  if (!popular) return popular.error();
  auto newest = BrowseProducts(1, kPerList, "newest", "");
  if (!newest) return newest.error();
  auto categories = ListCategories("");
  if (!categories) return categories.error();
  return HomePageData{.Popular = std::move(popular->Results),
                      .Newest = std::move(newest->Results),
                      .Categories = std::move(categories->items).value_or(std::vector<Category>{})};
}

// The commands word stock codes by the same rule.
std::string NormalizeProductStatus(const std::string& code) { return cmd::mapProductStatus(code); }

}  // namespace tarvo::service
