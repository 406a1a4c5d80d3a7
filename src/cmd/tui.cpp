// The full-screen terminal UI.
#include "cmd/families.h"

namespace tarvo::cmd {

void addTuiCommand(cli::Command& root) {
  root.addCommand({.use = "tui", .short_help = "Launch the full-screen terminal UI"}, notAvailableYet);
}

}  // namespace tarvo::cmd
