#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "cmd/families.h"
#include "config/config.h"
#include "ui/input.h"
#include "ui/output.h"

namespace tarvo::cmd {

// Runs one command line (words without the program name): its output goes
// to `out`, its prompts read `in`, and `load` gives the run's configuration
// once the command line has been accepted. Returns the exit status.
// Execute is this with the process's streams and configuration file.
int Run(const std::vector<std::string>& words, ui::Printer& out, ui::Input& in,
        const std::function<config::Loaded()>& load);

// As Run, with `families` under the root instead of the program's own: for
// tests of the runner itself, which need commands that end in every way.
int RunWith(std::span<const AddFamily> families, const std::vector<std::string>& words, ui::Printer& out, ui::Input& in,
            const std::function<config::Loaded()>& load);

// Parses the process arguments, runs the command and returns the exit status.
int Execute(int argc, char** argv);

}  // namespace tarvo::cmd
