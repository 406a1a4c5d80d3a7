// The full-screen terminal UI: the facade on this run's configuration, the
// shop screens' model, and the runtime that owns the terminal until the
// user quits. Its requests are recorded under this command's path, so the
// audit log and telemetry see them as the UI's.
#include "cmd/families.h"
#include "service/service.h"
#include "tui/app/model.h"
#include "tui/runtime.h"

namespace tarvo::cmd {

namespace {

// Every failure means the UI never started or could not go on; each keeps
// its kind, and the command's spec has the runner report it with the usage.
Status runTui(const cli::Args&, Context& context) {
  if (const Status& error = context.configError()) return error;
  // Checked before anything is sent to the terminal, so a pipe or a file
  // is never left in a changed mode.
  if (!context.inputIsTerminal() || !context.out.outIsTerminal())
    return Error("tarvo tui needs a terminal: standard input and output must both be terminals", ErrorKind::Local);
  // The UI owns the terminal until it returns: a warning would tear its
  // frame, and it shows its own waits.
  context.handTerminalToUi();
  auto svc = std::make_shared<service::Service>(context.newClient(context.config()));
  tui::app::Model model(svc, tui::colorModeFromEnvironment());
  return tui::Run(model);
}

}  // namespace

void addTuiCommand(cli::Command& root, Context& context) {
  root.addCommand({.use = "tui",
                   .short_help = "Launch the full-screen terminal UI",
                   .example = "  tarvo tui\n  tarvo tui --dry-run",
                   .agent_tool = false,
                   .usage_on_failure = true,
                   .paged = false},
                  boundTo(context, runTui));
}

}  // namespace tarvo::cmd
