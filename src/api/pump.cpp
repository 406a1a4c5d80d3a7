#include "api/pump.h"

namespace tarvo::api {

Result<pumpAdvisorResponse> recommendPump(Client& client, const PumpAnswers& a) {
  nlohmann::json body = {{"source_type", a.source_type},       {"water_depth_bucket", a.water_depth_bucket},
                         {"building_need", a.building_need},   {"head_height_bucket", a.head_height_bucket},
                         {"power_capacity", a.power_capacity}, {"priority", a.priority}};
  // Changes nothing the shop keeps, yet it is held to what a dry run
  // promises of every POST but the estimate: simulated, so the advisor
  // shows no recommendation then.
  return call<pumpAdvisorResponse>(client, kPost, "pump/recommend.php", body);
}

}  // namespace tarvo::api
