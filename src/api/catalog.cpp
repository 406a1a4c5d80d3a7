/*
 * Builds and sends the catalogue's read requests. Each endpoint has a function that returns its
 * RequestForm without needing a client, and a second one that passes that form to call, so the
 * address of a request is put together in one place. Text values are escaped before they join the
 * query string.
 */
#include "api/catalog.h"

#include "api/query.h"

namespace tarvo::api {

RequestForm searchRequest(std::string_view query, int64_t page) {
  return {kGet, "search.php?q=" + escapeQuery(query) + "&page=" + std::to_string(page)};
}

RequestForm productRequest(std::string_view id) { return {kGet, "product.php?id=" + escapeQuery(id)}; }

RequestForm browseRequest(const BrowseQuery& query) {
  std::string endpoint = "browse.php?page=" + std::to_string(query.page) +
                         "&per_page=" + std::to_string(query.per_page) + "&sort=" + escapeQuery(query.sort);
  // An empty category is left out altogether, so the request carries no blank kat parameter.
  if (!query.kat.empty()) endpoint += "&kat=" + escapeQuery(query.kat);
  return {kGet, endpoint};
}

RequestForm categoriesRequest(std::string_view parent) {
  std::string endpoint = "categories.php";
  // The parent is the only parameter here, so it opens the query with a question mark.
  if (!parent.empty()) endpoint += "?parent=" + escapeQuery(parent);
  return {kGet, endpoint};
}

Result<searchResponse> search(Client& client, std::string_view query, int64_t page) {
  return call<searchResponse>(client, searchRequest(query, page));
}

Result<productResponse> product(Client& client, std::string_view id) {
  return call<productResponse>(client, productRequest(id));
}

Result<browseResponse> browse(Client& client, const BrowseQuery& query) {
  return call<browseResponse>(client, browseRequest(query));
}

Result<categoriesResponse> categories(Client& client, std::string_view parent) {
  return call<categoriesResponse>(client, categoriesRequest(parent));
}

}  // namespace tarvo::api
