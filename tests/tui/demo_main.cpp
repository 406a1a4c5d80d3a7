// The demo model full-screen, for tests in a real terminal. Prints its
// process id to the file named by the first argument, if any.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <unistd.h>

#include "demo_model.h"

int main(int argc, char** argv) {
  if (argc > 1) std::ofstream(argv[1]) << getpid() << "\n";
  tarvo::tui::demo::DemoModel model({}, tarvo::tui::colorModeFromEnvironment());
  tarvo::Status status = tarvo::tui::Run(model);
  if (status) std::fprintf(stderr, "tui_demo: %s\n", status->text().c_str());
  std::fflush(nullptr);
  // A task may still be blocked on its thread: leave without waiting.
  std::_Exit(status ? 1 : 0);
}
