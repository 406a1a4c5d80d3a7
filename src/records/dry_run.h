// What a write reports under --dry-run instead of its answer: the request
// it would have sent.
#pragma once

#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "json/record.h"

namespace tarvo::api {

struct DryRunReport {
  bool dry_run = true;
  std::string endpoint;
  std::string message;
  std::string method;
  bool ok = true;
  nlohmann::json payload;
  static constexpr auto fields() {
    using json::field;
    return std::tuple{field("dry_run", &DryRunReport::dry_run, "true: simulated, nothing was sent"),
                      field("endpoint", &DryRunReport::endpoint),
                      field("message", &DryRunReport::message),
                      field("method", &DryRunReport::method),
                      field("ok", &DryRunReport::ok),
                      field("payload", &DryRunReport::payload, "body it would send, secrets masked")};
  }
};

}  // namespace tarvo::api
