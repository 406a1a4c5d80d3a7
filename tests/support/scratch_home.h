// For test programs that run commands in-process: HOME points at a scratch
// directory before any test, since the configuration directory is fixed
// from HOME at first use, and whatever a command saves lands there.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tarvo::testing {

class ScratchHome : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvo-home-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    ::setenv("HOME", dir_.c_str(), 1);
    ::unsetenv("TARVO_TELEMETRY");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static std::filesystem::path dir() { return std::getenv("HOME"); }

 private:
  std::string dir_;
};

// Registers the environment once per program.
inline const ::testing::Environment* const kScratchHome = ::testing::AddGlobalTestEnvironment(new ScratchHome);

}  // namespace tarvo::testing
