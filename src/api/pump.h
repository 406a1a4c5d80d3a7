// The pump area of the shop API: the advisor's six answers in, the shop's
// recommendation out.
#pragma once

#include <cstdint>

#include "api/client.h"
#include "common/error.h"
#include "records/pump.h"

namespace tarvo::api {

Result<pumpAdvisorResponse> recommendPump(Client& client, const PumpAnswers& answers);

}  // namespace tarvo::api
