// Each command family attaches its commands to the root.
#pragma once

#include <string>

#include "cli/command.h"
#include "cmd/context.h"

namespace tarvo::cmd {

void addAuthCommands(cli::Command& root);
void addCatalogCommands(cli::Command& root);
void addCompareCommand(cli::Command& root);
void addCartCommands(cli::Command& root);
void addCheckoutCommands(cli::Command& root);
void addOrderCommands(cli::Command& root);
void addAccountCommands(cli::Command& root);
void addPumpCommands(cli::Command& root);
void addTuiCommand(cli::Command& root);

// The action of a command whose behaviour has not been built yet: it says
// so through the normal error path instead of pretending to work.
Status notAvailableYet(const cli::Args& args, Context& context);
// The same for a command with options.
inline constexpr auto notAvailableYetWith = [](const auto&, const cli::Args& args, Context& context) {
  return notAvailableYet(args, context);
};

}  // namespace tarvo::cmd
