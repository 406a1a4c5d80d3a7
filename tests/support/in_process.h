// Runs a command line in-process, through the same runner as the binary:
// the answers to its prompts come from a script, its output lands in
// memory. For test programs that link the program's code (tarvo_core).
#pragma once

#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/root.h"
#include "memory_stream.h"

namespace tarvo::testing {

struct InProcessRun {
  int status = -1;
  std::string out;
  std::string err;
  Status error;  // the run's error, with its kind; none on success
};

// `words` without the program name; `answers` is what a person would type;
// `loaded` is the run's configuration (or its error); colour off unless
// `style` says otherwise.
inline InProcessRun runInProcess(const std::vector<std::string>& words, const std::string& answers,
                                 config::Loaded loaded, std::span<const cmd::AddFamily> families = cmd::kFamilies,
                                 ui::Style style = {.color = false}) {
  MemoryStream out, err;
  ui::Printer printer(out.file(), err.file(), style);
  std::istringstream script(answers);
  ui::Input input(script, -1);
  cmd::Outcome outcome = cmd::RunWith(families, words, printer, input, [&] { return loaded; });
  return {outcome.exit_status, out.text(), err.text(), std::move(outcome.error)};
}

}  // namespace tarvo::testing
