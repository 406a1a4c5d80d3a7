// The root command, its global flags, and the runner: the one place that
// turns what an action returned into the report, telemetry and the exit
// status, deciding by the error's kind.
#include "cmd/root.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <vector>

#include "audit/audit_log.h"
#include "cli/command.h"
#include "cmd/context.h"
#include "cmd/dry_run.h"
#include "cmd/families.h"
#include "cmd/terminal_notes.h"
#include "common/error_kinds.h"
#include "common/web_address.h"
#include "telemetry/telemetry.h"
#include "ui/pager.h"
#include "version/version.h"

namespace tarvo::cmd {

namespace {

constexpr const char* kVersion = "tarvo-dev";

// The run's own audit log and telemetry recorder, from the global flags and
// the configuration; then the run opens in telemetry.
void preRun(const cli::Command& command, const cli::Args& args, Context& context) {
  const config::Config& cfg = context.config();  // empty when it failed to load: the action reports that
  bool telemetry_on = config::IsTelemetryEnabled(cfg) && !context.global.no_telemetry;
  const std::string& override_endpoint = context.global.telemetry_endpoint;
  std::string collector = override_endpoint.empty() ? config::GetTelemetryEndpoint(cfg) : override_endpoint;
  // A token that could end its header line is never sent, not even to the collector.
  std::string token = api::validToken(cfg.Token) ? cfg.Token : std::string();
  // The token is the shop's credential: it goes where the shop's own
  // requests go (scheme, host and port), never to a collector elsewhere or
  // over plain http; the hash still ties the events to their user.
  std::string bearer = web::sameOrigin(collector, cfg.BaseURL) ? token : std::string();
  if (telemetry_on && context.out.errIsTerminal()) tellAboutTelemetryOnce(context.out, collector);
  context.account(audit::AuditLog(!context.global.no_audit_log, context.global.audit_log, command.path()),
                  std::make_unique<telemetry::Recorder>(telemetry::Settings{.enabled = telemetry_on,
                                                                            .collector_url = collector,
                                                                            .token = bearer,
                                                                            .version = kVersion,
                                                                            .subject = token}));
  context.telemetry().startCommand(command.path(), args, context.channel);
}

// How a run ended with `error`: its exit status, and the error itself.
Outcome failedWith(Error error) {
  int exit_status = exitStatusOf(error.kind());
  return {exit_status, std::move(error)};
}

// A command line that cannot run: "Error: " and the message on standard
// error, then the error's hint (the usage, or where to find it); the
// message again on standard output, unless that is to hold JSON alone.
Outcome reportUsage(const Error& error, ui::Printer& out, bool json) {
  // The message may quote the user's words: shown terminal-safe, like shop text.
  const std::string message = ui::safe(error.text());
  out.PrintToErr("Error: " + message + "\n" + error.hint());
  if (!json) out.Print(message + "\n");
  return failedWith(error);
}

// Whether the words ask for JSON output, read from the words themselves: a
// usage error may stop the parser before it reaches --json or --jq.
bool asksForJson(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    if (word == "--") break;
    if (word == "--json" || word == "--jq" || word.starts_with("--jq=")) return true;
    bool on = false;
    if (word.starts_with("--json=") && !cli::Flag{.name = "json", .target = &on}.set(word.substr(7)) && on) return true;
  }
  return false;
}

// A usage error told with the command's usage, unless it brings a hint.
Error withUsage(const cli::Command& command, const Error& error) {
  return error.hint().empty() ? error.withHint(command.usageText() + "\n") : error;
}

// Whether everything written to standard output arrived. A reader that
// left early (a closed pipe) asked for no more, which is worth no message,
// yet the output did not all arrive: either way the run fails.
Status outputWritten(ui::Printer& out) {
  int failure = out.flushOut();
  if (failure == 0) return ok();
  if (failure == EPIPE) return Error("").verbatim();
  return Error(std::string("cannot write standard output: ") + std::strerror(failure));
}

// Ends an invocation that opened no run (help, the version, a --jq program
// that cannot be used), so records nothing.
Outcome endUnopened(const cli::Command& command, Status status, ui::Printer& out, bool json) {
  if (!status) return {};
  if (status->kind() == ErrorKind::Usage) return reportUsage(withUsage(command, *status), out, json);
  out.PrintError(*status);
  return failedWith(std::move(*status));
}

// Whether `error` is reported as a command line that cannot run: a usage
// error, or any failure of a command that declares so, but an interruption.
bool showsUsage(const cli::Command& command, const Error& error) {
  if (error.kind() == ErrorKind::Usage) return true;
  return command.spec().usage_on_failure && error.kind() != ErrorKind::Interrupted;
}

// Reports what the action returned and picks the exit status.
Outcome finish(const cli::Command& command, Status status, Context& context) {
  context.printHeldWarnings();
  // Whatever failed after Ctrl-C (an abandoned transfer, a renewal cut
  // short) failed because of it.
  if (status && context.interrupted()) status = Error("interrupted", ErrorKind::Interrupted);
  // The command could not start at all: reported like a command-line
  // error, and its run is not closed.
  if (status && showsUsage(command, *status))
    return reportUsage(withUsage(command, *status), context.out, context.global.json);
  // Only a write that declares what its simulation means reports one; for
  // any other command it is an error like the rest.
  if (const std::string& message = command.spec().dry_run_message; status && !message.empty() && isDryRun(*status))
    status = reportDryRun(*status, message, context);
  // The run has printed all it will: a success only if it all arrived.
  if (!status) status = outputWritten(context.out);
  if (!status) {
    context.telemetry().endCommand();
    return {};
  }
  if (status->kind() == ErrorKind::Cancelled || status->kind() == ErrorKind::Declined) {
    // The person said no: no failure to show in red, but the command did
    // not do what it was asked, and telemetry records it so.
    context.telemetry().markCommandError(*status);
    context.tell(status->text() + "\n");
  } else {
    context.reportError(*status);
    if (context.atTerminal()) context.out.PrintToErr(nextStep(*status, context.config()));
    context.out.Print(status->hint());
  }
  context.telemetry().endCommand();
  return failedWith(std::move(*status));
}

}  // namespace

std::unique_ptr<cli::Command> buildTree(std::span<const AddFamily> families, Context& context) {
  auto rootCmd = std::make_unique<cli::Command>(cli::CommandSpec{
      .use = "tarvo",
      .short_help = "Tarvo is a CLI client for Lumendra",
      .long_help = "A robust and agent-friendly CLI tool to interact with \nLumendra e-commerce platform API for "
                   "searching products, \nmanaging cart, and checking out.",
      .args = cli::exactArgs(0),
      .version = version::line("tarvo")});
  auto& root = *rootCmd;
  GlobalOptions& global = context.global;
  root.boolFlag(global.json, "json", 0, "output in JSON format", true);
  root.stringFlag(global.jq, "jq", 0,
                  "filter the JSON output through a jq expression (implies --json); strings print raw", true);
  root.boolFlag(global.dry_run, "dry-run", 0, "simulate write operations without making changes", true);
  root.boolFlag(global.no_telemetry, "no-telemetry", 0, "disable CLI telemetry for this command", true);
  root.stringFlag(global.telemetry_endpoint, "telemetry-endpoint", 0, "override telemetry collector endpoint", true);
  root.stringFlag(global.audit_log, "audit-log", 0, "write audit logs to this file (default: ~/.tarvo/logs/audit.log)",
                  true);
  root.boolFlag(global.no_audit_log, "no-audit-log", 0, "disable local audit logging for this command", true);
  root.boolFlag(global.no_pager, "no-pager", 0, "do not page output taller than the terminal", true);

  for (AddFamily add_family : families) add_family(root, context);
  cli::addHelpCommand(root, context.out);
  cli::addCompletionCommand(root, context.out);
  return rootCmd;
}

ReadOnlyTree::ReadOnlyTree()
    : input_(no_input_, -1),
      printer_(stdout, stderr, ui::Style{}),
      context_(printer_, input_, [] { return config::Loaded{}; }),
      root_(buildTree(kFamilies, context_)) {}

namespace {

// Output taller than the screen goes through the pager when a person reads
// standard output at a terminal, unless --no-pager or the command says no.
void pageWhenAsked(const cli::Command& command, Context& context) {
  if (!context.out.outIsTerminal() || context.global.no_pager || !command.spec().paged) return;
  if (std::string pager = ui::chosenPager(); !pager.empty()) context.out.pageWhenTall(std::move(pager));
}

Outcome runParsed(cli::Invocation& parsed, Context& context) {
  cli::Command& command = *parsed.command;
  ui::Printer& out = context.out;
  switch (parsed.wants) {
    case cli::Invocation::Wants::Help:
      out.Print(command.helpText());
      return endUnopened(command, outputWritten(out), out, context.global.json);
    case cli::Invocation::Wants::Version:
      out.Print(command.spec().version + "\n");
      return endUnopened(command, outputWritten(out), out, context.global.json);
    case cli::Invocation::Wants::Run: break;
  }
  // A --jq program is compiled before the run opens: one that cannot be
  // used sends nothing and starts no run that would never end.
  if (Status unusable = context.useJqFilter())
    return endUnopened(command, std::move(unusable), out, context.global.json);

  context.open(command.waitLabel());
  preRun(command, parsed.args, context);
  Outcome outcome = finish(command, command.run(parsed.args), context);
  // After a run that was not closed (a usage error).
  context.telemetry().writeHeldEvents();
  return outcome;
}

}  // namespace

Outcome RunWith(std::span<const AddFamily> families, const std::vector<std::string>& words, ui::Printer& out,
                ui::Input& in, const std::function<config::Loaded()>& load, const Caller& caller) {
  Context context(out, in, load);
  context.channel = caller.channel;
  context.abort = caller.abort;
  context.unattended = caller.unattended;
  context.wait_began = caller.wait_began;
  context.wait_ended = caller.wait_ended;
  context.ask_before_write = caller.ask_before_write;
  auto root = buildTree(families, context);
  auto parsed = cli::parse(*root, words);
  if (!parsed) return reportUsage(parsed.error(), out, asksForJson(words));
  pageWhenAsked(*parsed->command, context);
  Outcome outcome = runParsed(*parsed, context);
  out.endPaging();
  return outcome;
}

int Run(const std::vector<std::string>& words, ui::Printer& out, ui::Input& in,
        const std::function<config::Loaded()>& load) {
  return RunWith(kFamilies, words, out, in, load).exit_status;
}

int Execute(int argc, char** argv) {
  ui::Printer out(stdout, stderr, ui::Style::FromEnvironment());
  ui::Input in(std::cin, STDIN_FILENO);
  return Run(std::vector<std::string>(argv + 1, argv + argc), out, in, config::Load);
}

}  // namespace tarvo::cmd
