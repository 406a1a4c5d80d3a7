// The catalogue area of the shop API: search, product detail, browse and
// the category tree.
#pragma once

#include <cstdint>
#include <string_view>

#include "api/client.h"
#include "common/error.h"
#include "records/catalog.h"

namespace tarvo::api {

// The wire forms, for callers that read the answers into records of their own.
RequestForm searchRequest(std::string_view query, int64_t page);
RequestForm productRequest(std::string_view id);
RequestForm browseRequest(const BrowseQuery& query);
RequestForm categoriesRequest(std::string_view parent);

Result<searchResponse> search(Client& client, std::string_view query, int64_t page);
Result<productResponse> product(Client& client, std::string_view id);
Result<browseResponse> browse(Client& client, const BrowseQuery& query);
// Top-level categories, or the children of `parent` when it is not empty.
Result<categoriesResponse> categories(Client& client, std::string_view parent);

}  // namespace tarvo::api
