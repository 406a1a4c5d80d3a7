#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cmd/context.h"
#include "cmd/families.h"
#include "config/config.h"
#include "ui/input.h"
#include "ui/output.h"

namespace tarvo::cmd {

// The whole command tree with `families` under the root, its global flags
// and actions bound to `context`: what a run parses, and what the manual
// pages are generated from.
std::unique_ptr<cli::Command> buildTree(std::span<const AddFamily> families, Context& context);

// The program's own command tree, to read and not to run (the manual
// pages, the parser's fuzzer): its actions are bound to a context that no
// input reaches.
class ReadOnlyTree {
 public:
  ReadOnlyTree();
  const cli::Command& root() const { return *root_; }
  // For parsing command lines, which fills the flags' values and runs
  // nothing.
  cli::Command& root() { return *root_; }

 private:
  std::istringstream no_input_;
  ui::Input input_;
  ui::Printer printer_;
  Context context_;
  std::unique_ptr<cli::Command> root_;
};

// How a run ended: the exit status a script sees and, unless it succeeded,
// the error with its kind (kErrorKinds maps the one to the other).
struct Outcome {
  int exit_status = 0;
  Status error;
};

// Runs one command line (words without the program name): its output goes
// to `out`, its prompts read `in`, and `load` gives the run's configuration
// once the command line has been accepted. Returns the exit status.
// Execute is this with the process's streams and configuration file.
int Run(const std::vector<std::string>& words, ui::Printer& out, ui::Input& in,
        const std::function<config::Loaded()>& load);

// Who runs a command when no person at a command line does.
struct Caller {
  // Names the caller in telemetry ("mcp"); empty: the command path tells.
  std::string_view channel;
  // Raised while the run waits on the shop: its transfers are abandoned and
  // it ends interrupted. Without one, Ctrl-C does that.
  const std::atomic<bool>* abort = nullptr;
  // The answers to the command's questions are scripted ahead, read by no
  // person: the questions are not shown.
  bool unattended = false;
  // With `abort`: told when the run starts waiting on the shop, with what
  // for (the spinner's label), and when it is done waiting.
  std::function<void(std::string_view label)> wait_began;
  std::function<void()> wait_ended;
  // Asked in place of a person at a terminal before a write that cannot be
  // taken back, with what the terminal would show and ask; true goes on,
  // false declines (nothing is sent). Not asked under --dry-run.
  std::function<bool(std::string_view question)> ask_before_write;
};

// As Run, with `families` under the root instead of the program's own (for
// tests of the runner itself, which need commands that end in every way),
// run for `caller`; returns the run's outcome. Each call is a run of its
// own, with its own audit log and telemetry recorder: calls from several
// threads at once (the calls of tarvo mcp) keep apart.
Outcome RunWith(std::span<const AddFamily> families, const std::vector<std::string>& words, ui::Printer& out,
                ui::Input& in, const std::function<config::Loaded()>& load, const Caller& caller = {});

// Parses the process arguments, runs the command and returns the exit status.
int Execute(int argc, char** argv);

}  // namespace tarvo::cmd
