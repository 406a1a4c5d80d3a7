/*
 * Runs a command line through popen, reading its output to the end before pclose collects the exit
 * status, and quotes text as one shell word.
 */
#include "shell.h"

#include <sys/wait.h>

#include <cstdio>

namespace tarvo::testing {

ShellResult shell(const std::string& command_line) {
  ShellResult result;
  FILE* pipe = ::popen(command_line.c_str(), "r");
  if (pipe == nullptr) return result;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) result.out.append(buf, n);
  int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  // Single quotes allow no escape inside them, so a quote closes the string, adds \' and reopens
  // it: a'b becomes 'a'\''b'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace tarvo::testing
