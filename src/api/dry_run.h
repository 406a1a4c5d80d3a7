#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "common/error.h"

namespace tarvo {

// A state-changing request that was simulated instead of sent.
struct DryRunDetails {
  std::string Method;      // trimmed, upper case
  std::string Endpoint;    // as the caller passed it
  nlohmann::json Payload;  // the body after redaction; null without one
};

namespace api {

// The error that stands for a simulated request: "dry-run: METHOD ENDPOINT".
Error DryRunError(DryRunDetails details);

// The details when `error` is itself a simulation; a wrapped one does not count.
const DryRunDetails* AsDryRunError(const Error& error);

}  // namespace api
}  // namespace tarvo
