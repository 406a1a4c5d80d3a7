#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "config/config.h"
#include "ui/output.h"

namespace tarvo::cmd {

struct GlobalOptions;

// The whole command tree, its global flags bound into `global`: what a run
// parses, and what the manual pages are generated from.
std::unique_ptr<cli::Command> buildTree(GlobalOptions& global);

// Runs one command line (words without the program name) with its output
// going to `out`; `load` gives the run's configuration once the command
// line has been accepted. Returns the exit status. Execute is this with the
// process's streams and configuration file.
int Run(const std::vector<std::string>& words, ui::Printer& out, const std::function<config::Loaded()>& load);

// Parses the process arguments, runs the command and returns the exit status.
int Execute(int argc, char** argv);

}  // namespace tarvo::cmd
