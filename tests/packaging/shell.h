// Runs a shell command line for the packaging tests and keeps what it
// printed.
#pragma once

#include <string>

namespace tarvo::testing {

struct ShellResult {
  int status = -1;  // the exit status, or -1 when it did not exit normally
  std::string out;  // standard output; standard error goes where the line sends it
};

ShellResult shell(const std::string& command_line);

// `text` in single quotes for the shell.
std::string shellQuoted(const std::string& text);

}  // namespace tarvo::testing
