#include "api/compare.h"

#include "api/query.h"

namespace tarvo::api {

Result<compareResponse> compare(Client& client, const std::vector<std::string>& codes) {
  std::string joined;
  for (size_t i = 0; i < codes.size(); ++i) joined += (i == 0 ? "" : ",") + codes[i];
  // The commas are escaped with the codes: the shop splits the one value.
  return call<compareResponse>(client, "GET", "compare.php?ids=" + escapeQuery(joined));
}

}  // namespace tarvo::api
