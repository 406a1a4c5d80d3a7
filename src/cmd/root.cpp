#include "cmd/root.h"

#include <vector>

#include "api/client.h"
#include "audit/audit_log.h"
#include "cli/command.h"
#include "cmd/families.h"
#include "config/config.h"
#include "telemetry/telemetry.h"
#include "ui/output.h"

namespace tarvo::cmd {

bool JSONOutput = false;
bool DryRun = false;
bool NoTelemetry = false;
std::string TelemetryEndpointOverride;
std::string AuditLogPath;
bool NoAuditLog = false;

namespace {

constexpr const char* kVersion = "tarvo-dev";

// Turns the global flags and the configuration into the settings of
// telemetry, the audit log and the API client, then opens the run.
void preRun(cli::Command& command, const cli::Args& args) {
  auto loaded = config::Load();
  // A broken file is the action's to report; here it just means no settings.
  config::Config cfg = loaded.error ? config::Config{} : std::move(loaded.config);
  bool telemetry_on = config::IsTelemetryEnabled(cfg) && !NoTelemetry;
  std::string collector =
      TelemetryEndpointOverride.empty() ? config::GetTelemetryEndpoint(cfg) : TelemetryEndpointOverride;
  telemetry::Configure(telemetry_on, collector, cfg.Token, kVersion, "", cfg.Token);
  audit::Configure(!NoAuditLog, AuditLogPath, command.path());
  api::Configure(DryRun);
  telemetry::StartCommand(command.path(), args);
}

void postRun(cli::Command&, const cli::Args&) { telemetry::EndCommand(); }

std::unique_ptr<cli::Command> buildTree() {
  auto rootCmd = std::make_unique<cli::Command>(cli::CommandSpec{
      .use = "tarvo",
      .short_help = "Tarvo is a CLI client for Lumendra",
      .long_help = "A robust and agent-friendly CLI tool to interact with \nLumendra e-commerce platform API for "
                   "searching products, \nmanaging cart, and checking out.",
      .args = cli::exactArgs(0)});
  auto& root = *rootCmd;
  root.boolFlag(JSONOutput, "json", 0, "output in JSON format", true);
  root.boolFlag(DryRun, "dry-run", 0, "simulate write operations without making changes", true);
  root.boolFlag(NoTelemetry, "no-telemetry", 0, "disable CLI telemetry for this command", true);
  root.stringFlag(TelemetryEndpointOverride, "telemetry-endpoint", 0, "override telemetry collector endpoint", true);
  root.stringFlag(AuditLogPath, "audit-log", 0, "write audit logs to this file (default: ~/.tarvo/logs/audit.log)",
                  true);
  root.boolFlag(NoAuditLog, "no-audit-log", 0, "disable local audit logging for this command", true);
  root.setHooks(preRun, postRun);

  addAuthCommands(root);
  addCatalogCommands(root);
  addCompareCommand(root);
  addCartCommands(root);
  addCheckoutCommands(root);
  addOrderCommands(root);
  addAccountCommands(root);
  addPumpCommands(root);
  addTuiCommand(root);
  cli::addHelpCommand(root);
  cli::addCompletionCommand(root);
  return rootCmd;
}

}  // namespace

cli::Command::Action notAvailableYet() {
  return [](cli::Command& command, const cli::Args&) {
    std::string message = "'";
    message += command.path();
    message += "' is not available yet in this version of tarvo";
    ui::PrintError(Error(message));
  };
}

int Execute(int argc, char** argv) {
  auto root = buildTree();
  std::vector<std::string> words(argv + 1, argv + argc);
  return cli::execute(*root, words, [] { return ui::failureReported() ? 1 : 0; });
}

}  // namespace tarvo::cmd
