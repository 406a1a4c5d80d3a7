#pragma once

#include <string>

#include "cmd/context.h"
#include "common/error.h"

namespace tarvo::cmd {

// Whether `error` is a simulated write, which reportDryRun can report.
bool isDryRun(const Error& error);

// Reports the simulated write `simulation` (text, or JSON through the run's
// --jq program) with the command's message; the program's error when it
// fails on the report.
Status reportDryRun(const Error& simulation, const std::string& message, Context& context);

}  // namespace tarvo::cmd
