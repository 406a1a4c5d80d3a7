// The full-screen terminal UI: the facade on this run's configuration, the
// shop screens' model, and the runtime that owns the terminal until the
// user quits. Its requests are recorded under this command's path, so the
// audit log and telemetry see them as the UI's.
#include <unistd.h>

#include "cmd/families.h"
#include "service/service.h"
#include "tui/app/model.h"
#include "tui/runtime.h"

namespace tarvo::cmd {

namespace {

Status runTui(const cli::Args&, Context& context) {
  auto svc = service::Service::New(config::Loaded{context.config(), context.configError()}, context.global.dry_run);
  if (!svc) return svc.error();
  // Checked before anything is sent to the terminal, so a pipe or a file
  // is never left in a changed mode.
  if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1)
    return Error("tarvo tui needs a terminal: standard input and output must both be terminals");
  tui::app::Model model(*svc, tui::colorModeFromEnvironment());
  return tui::Run(model);
}

}  // namespace

void addTuiCommand(cli::Command& root) {
  // Its failure means the UI never started: reported like a command-line
  // error, with exit status 1 and no post-run step.
  root.addCommand({.use = "tui", .short_help = "Launch the full-screen terminal UI", .fails_as_usage = true}, runTui);
}

}  // namespace tarvo::cmd
