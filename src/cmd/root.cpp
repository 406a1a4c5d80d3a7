// The root command, its global flags, and the runner: the one place that
// turns an action's returned error into the error line, the dry-run report,
// telemetry and the exit status.
#include "cmd/root.h"

#include <vector>

#include "audit/audit_log.h"
#include "cli/command.h"
#include "cmd/context.h"
#include "cmd/dry_run.h"
#include "cmd/families.h"
#include "telemetry/telemetry.h"
#include "version/version.h"

namespace tarvo::cmd {

namespace {

constexpr const char* kVersion = "tarvo-dev";

// Turns the global flags and the configuration into the settings of
// telemetry and the audit log, then opens the run.
void preRun(const cli::Command& command, const cli::Args& args, const Context& context) {
  const config::Config& cfg = context.config();  // empty when it failed to load: the action reports that
  bool telemetry_on = config::IsTelemetryEnabled(cfg) && !context.global.no_telemetry;
  const std::string& override_endpoint = context.global.telemetry_endpoint;
  std::string collector = override_endpoint.empty() ? config::GetTelemetryEndpoint(cfg) : override_endpoint;
  // A token that could end its header line is never sent, not even to the collector.
  std::string token = api::validToken(cfg.Token) ? cfg.Token : std::string();
  telemetry::Configure(telemetry_on, collector, token, kVersion, "", token);
  audit::Configure(!context.global.no_audit_log, context.global.audit_log, command.path());
  telemetry::StartCommand(command.path(), args);
}

void postRun() { telemetry::EndCommand(); }

// Reports what the action returned and picks the exit status.
int finish(const cli::Command& command, const Status& status, Context& context) {
  if (!status) {
    postRun();
    return 0;
  }
  const std::string& simulated_message = command.spec().dry_run_message;
  if (!simulated_message.empty() && handleDryRun(*status, simulated_message, context)) {
    postRun();
    return 0;
  }
  if (command.spec().fails_as_usage) return cli::reportUsageError(command, status->text());
  context.out.PrintError(*status);
  context.out.Print(context.error_hint);
  telemetry::MarkCommandError(*status);
  postRun();
  return 1;
}

}  // namespace

std::unique_ptr<cli::Command> buildTree(GlobalOptions& global) {
  auto rootCmd = std::make_unique<cli::Command>(cli::CommandSpec{
      .use = "tarvo",
      .short_help = "Tarvo is a CLI client for Lumendra",
      .long_help = "A robust and agent-friendly CLI tool to interact with \nLumendra e-commerce platform API for "
                   "searching products, \nmanaging cart, and checking out.",
      .args = cli::exactArgs(0),
      .version = version::line("tarvo")});
  auto& root = *rootCmd;
  root.boolFlag(global.json, "json", 0, "output in JSON format", true);
  root.boolFlag(global.dry_run, "dry-run", 0, "simulate write operations without making changes", true);
  root.boolFlag(global.no_telemetry, "no-telemetry", 0, "disable CLI telemetry for this command", true);
  root.stringFlag(global.telemetry_endpoint, "telemetry-endpoint", 0, "override telemetry collector endpoint", true);
  root.stringFlag(global.audit_log, "audit-log", 0, "write audit logs to this file (default: ~/.tarvo/logs/audit.log)",
                  true);
  root.boolFlag(global.no_audit_log, "no-audit-log", 0, "disable local audit logging for this command", true);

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

int Run(const std::vector<std::string>& words, ui::Printer& out, const std::function<config::Loaded()>& load) {
  GlobalOptions global;
  auto root = buildTree(global);
  auto parsed = cli::parse(*root, words);
  if (auto* exit_status = std::get_if<int>(&parsed)) return *exit_status;
  auto& [command, args] = std::get<cli::Invocation>(parsed);

  Context context(global, out, load(), command->path());
  preRun(*command, args, context);
  int exit_status = finish(*command, command->run(args, context), context);
  // After a run that skipped the post-run hook.
  telemetry::WriteHeldEvents();
  return exit_status;
}

int Execute(int argc, char** argv) {
  ui::Printer out(stdout, stderr, ui::Style::FromEnvironment());
  return Run(std::vector<std::string>(argv + 1, argv + argc), out, config::Load);
}

}  // namespace tarvo::cmd
