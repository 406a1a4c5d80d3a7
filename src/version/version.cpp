// The build's version, passed in as definitions of this file alone, so a
// new commit recompiles nothing else.
#include "version/version.h"

namespace tarvo::version {

std::string_view number() { return TARVO_VERSION; }

std::string_view date() { return TARVO_GIT_DATE; }

std::string line(std::string_view program) {
  std::string out = std::string(program) + " version " + TARVO_VERSION;
  std::string_view commit = TARVO_GIT_COMMIT;
  if (!commit.empty()) out += " (" + std::string(commit) + ", " + TARVO_GIT_DATE + ")";
  return out;
}

}  // namespace tarvo::version
