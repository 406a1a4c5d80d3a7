// The pump advisor wizard.
#include "cmd/families.h"

namespace tarvo::cmd {

void addPumpCommands(cli::Command& root) {
  auto& pumpCmd = root.addCommand(
      {.use = "pump",
       .short_help = "Pump utilities and advisor",
       .long_help = "Pump-related utilities for recommendation workflows.\n\nUse `tarvo pump advisor` to run an "
                    "interactive question flow and receive\na recommendation with summary notes and suggested products.",
       .example = "  tarvo pump advisor\n  tarvo pump advisor --json"});
  pumpCmd.addCommand(
      {.use = "advisor",
       .short_help = "Interactive pump recommendation wizard",
       .long_help = "Ask 6 guided questions about your water source, depth/head, building usage,\ninstalled power, and "
                    "priority, then return a pump recommendation based on the\nsame logic used by the website advisor.",
       .example = "  tarvo pump advisor\n  tarvo pump advisor --json"},
      notAvailableYet);
}

}  // namespace tarvo::cmd
