// The configuration file as the loader finds it. Whatever loads must save
// and load again to the same record.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "config/config.h"

namespace {

bool same(const tarvo::config::Config& a, const tarvo::config::Config& b) {
  return a.BaseURL == b.BaseURL && a.Token == b.Token && a.RefreshToken == b.RefreshToken &&
         a.TelemetryEnabled == b.TelemetryEnabled && a.TelemetryEndpoint == b.TelemetryEndpoint &&
         a.MaxAnswerBytes == b.MaxAnswerBytes;
}

}  // namespace

// The configuration paths are fixed from HOME on first use: a scratch home,
// removed when the run ends.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static std::string home = "/tmp/tarvo-fuzz-config-XXXXXX";
  if (::mkdtemp(home.data()) == nullptr) std::abort();
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  });
  ::setenv("HOME", home.c_str(), 1);
  tarvo::config::MakeConfigDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::ofstream(tarvo::config::ConfigFile(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  tarvo::config::Loaded loaded = tarvo::config::Load();
  if (loaded.error) return 0;
  if (loaded.config.Save()) std::abort();
  tarvo::config::Loaded again = tarvo::config::Load();
  if (again.error || !same(loaded.config, again.config)) std::abort();
  return 0;
}
