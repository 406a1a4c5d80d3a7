#include "api/catalog.h"

#include "api/query.h"

namespace tarvo::api {

Result<searchResponse> search(Client& client, std::string_view query, int64_t page) {
  return call<searchResponse>(client, "GET", "search.php?q=" + escapeQuery(query) + "&page=" + std::to_string(page));
}

Result<productResponse> product(Client& client, std::string_view id) {
  return call<productResponse>(client, "GET", "product.php?id=" + escapeQuery(id));
}

Result<browseResponse> browse(Client& client, const BrowseQuery& query) {
  std::string endpoint = "browse.php?page=" + std::to_string(query.page) +
                         "&per_page=" + std::to_string(query.per_page) + "&sort=" + escapeQuery(query.sort);
  if (!query.kat.empty()) endpoint += "&kat=" + escapeQuery(query.kat);
  return call<browseResponse>(client, "GET", endpoint);
}

Result<categoriesResponse> categories(Client& client, std::string_view parent) {
  std::string endpoint = "categories.php";
  if (!parent.empty()) endpoint += "?parent=" + escapeQuery(parent);
  return call<categoriesResponse>(client, "GET", endpoint);
}

}  // namespace tarvo::api
