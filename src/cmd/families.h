// Each command family attaches its commands to the root, with their
// actions bound to the run's context.
#pragma once

#include <nlohmann/json.hpp>

#include "cli/command.h"
#include "cmd/context.h"
#include "json/schema.h"

namespace tarvo::cmd {

using AddFamily = void (*)(cli::Command& root, Context& context);

// The --yes (-y) of a command that asks before its write, answering the
// question ahead; agents, never asked, do not see it.
inline void addYesFlag(cli::Command& command, Context& context) {
  command.boolFlag(context.assume_yes, "yes", 'y', "send without asking first (only a terminal is asked)")
      .terminal_only = true;
}

// The answer of a write that shows the shop's whole response object, which
// no record narrows.
inline nlohmann::json shopAnswerSchema() {
  return {{"type", "object"},
          {"description", "the shop's answer as it sent it"},
          {"properties",
           {{"ok", {{"type", "boolean"}, {"description", "true on success"}}},
            {"message", {{"type", "string"}, {"description", "what the shop did, in words"}}}}},
          {"required", {"ok"}}};
}

void addAuthCommands(cli::Command& root, Context& context);
void addCatalogCommands(cli::Command& root, Context& context);
void addCompareCommand(cli::Command& root, Context& context);
void addCartCommands(cli::Command& root, Context& context);
void addCheckoutCommands(cli::Command& root, Context& context);
void addOrderCommands(cli::Command& root, Context& context);
void addAccountCommands(cli::Command& root, Context& context);
void addPumpCommands(cli::Command& root, Context& context);
void addTuiCommand(cli::Command& root, Context& context);
void addMcpCommand(cli::Command& root, Context& context);
void addConfigCommands(cli::Command& root, Context& context);

// In the order they are attached (help lists them sorted by name anyway).
inline constexpr AddFamily kFamilies[] = {addAuthCommands,     addCatalogCommands, addCompareCommand,  addCartCommands,
                                          addCheckoutCommands, addOrderCommands,   addAccountCommands, addPumpCommands,
                                          addTuiCommand,       addMcpCommand,      addConfigCommands};

}  // namespace tarvo::cmd
