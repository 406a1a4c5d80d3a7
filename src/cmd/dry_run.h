#pragma once

#include <string>

#include "common/error.h"

namespace tarvo::cmd {

// Reports a simulated write (text or JSON) and returns true; returns false,
// printing nothing, when `error` is not itself a simulation.
bool handleDryRun(const Error& error, const std::string& message);

}  // namespace tarvo::cmd
