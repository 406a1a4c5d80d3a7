#include "api/compare.h"

#include "api/query.h"

namespace tarvo::api {

RequestForm compareRequest(const std::vector<std::string>& codes) {
  std::string joined;
  for (size_t i = 0; i < codes.size(); ++i) joined += (i == 0 ? "" : ",") + codes[i];
  // The commas are escaped with the codes: the shop splits the one value.
  return {kGet, "compare.php?ids=" + escapeQuery(joined)};
}

Result<compareResponse> compare(Client& client, const std::vector<std::string>& codes) {
  return call<compareResponse>(client, compareRequest(codes));
}

}  // namespace tarvo::api
