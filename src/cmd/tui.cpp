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

// Every failure means the UI never started or could not go on: each is a
// usage error, reported like a command-line error with no post-run step;
// but an interrupted UI ends as any interrupted command does.
Status runTui(const cli::Args&, Context& context) {
  if (const Status& error = context.configError()) return error->as(ErrorKind::Usage);
  // Checked before anything is sent to the terminal, so a pipe or a file
  // is never left in a changed mode.
  if (!context.inputIsTerminal() || !context.out.outIsTerminal())
    return Error("tarvo tui needs a terminal: standard input and output must both be terminals", ErrorKind::Usage);
  // The UI owns the terminal until it returns: a warning would tear its
  // frame, and it shows its own waits.
  context.handTerminalToUi();
  auto svc = std::make_shared<service::Service>(context.newClient(context.config()));
  tui::app::Model model(svc, tui::colorModeFromEnvironment());
  Status ended = tui::Run(model);
  if (ended && ended->kind() != ErrorKind::Interrupted) return ended->as(ErrorKind::Usage);
  return ended;
}

}  // namespace

void addTuiCommand(cli::Command& root, Context& context) {
  root.addCommand({.use = "tui",
                   .short_help = "Launch the full-screen terminal UI",
                   .example = "  tarvo tui\n  tarvo tui --dry-run",
                   .agent_tool = false,
                   .paged = false},
                  boundTo(context, runTui));
}

}  // namespace tarvo::cmd
