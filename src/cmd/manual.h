// What the manual pages say beyond the command tree: the program page's
// sections on exit status, environment, files and telemetry.
#pragma once

#include "cli/manpage.h"

namespace tarvo::cmd {

// The manual of this build: its version and date, and the sections of the
// program's own page that no command's help holds.
cli::Manual manual();

}  // namespace tarvo::cmd
