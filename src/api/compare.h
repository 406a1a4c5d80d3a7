// The comparison area of the shop API: two to four products side by side.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/client.h"
#include "common/error.h"
#include "records/compare.h"

namespace tarvo::api {

// The codes go out in the given order as one comma-joined value; they are
// neither checked nor deduplicated.
Result<compareResponse> compare(Client& client, const std::vector<std::string>& codes);
// Its wire form, for a caller that reads the answer into a record of its own.
RequestForm compareRequest(const std::vector<std::string>& codes);

}  // namespace tarvo::api
