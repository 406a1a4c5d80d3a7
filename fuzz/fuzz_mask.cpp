// Error texts on their way to standard error: no web address may survive
// the masking, whatever surrounds it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/output.h"

namespace {

bool stops(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '"'; }

void checkMasked(const std::string& masked) {
  for (std::string_view scheme : {"http://", "https://"}) {
    for (size_t at = masked.find(scheme); at != std::string::npos; at = masked.find(scheme, at + 1)) {
      size_t after = at + scheme.size();
      if (after < masked.size() && !stops(masked[after])) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkMasked(tarvo::ui::sanitizeErrorMessage(text));
  return 0;
}
