#include "api/pump.h"

namespace tarvo::api {

Result<pumpAdvisorResponse> recommendPump(Client& client, const PumpAnswers& a) {
  nlohmann::json body = {{"source_type", a.source_type},       {"water_depth_bucket", a.water_depth_bucket},
                         {"building_need", a.building_need},   {"head_height_bucket", a.head_height_bucket},
                         {"power_capacity", a.power_capacity}, {"priority", a.priority}};
  return call<pumpAdvisorResponse>(client, "POST", "pump/recommend.php", body);
}

}  // namespace tarvo::api
