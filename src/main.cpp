#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "cmd/root.h"

int main(int argc, char** argv) {
  // A closed pipe on standard output is a write error to ignore, not a
  // reason to die.
  std::signal(SIGPIPE, SIG_IGN);
  int status = tarvo::cmd::Execute(argc, argv);
  std::cout.flush();
  std::fflush(nullptr);
  // Background telemetry is never waited for; leaving without running
  // destructors keeps an in-flight transfer from racing the teardown.
  std::_Exit(status);
}
