#pragma once

#include <string>

#include "cmd/context.h"
#include "common/error.h"

namespace tarvo::cmd {

// Reports a simulated write (text or JSON) with the command's message and
// returns true; returns false, printing nothing, when `error` is not itself
// a simulation.
bool handleDryRun(const Error& error, const std::string& message, Context& context);

}  // namespace tarvo::cmd
