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

}  // namespace tarvo::cmd
