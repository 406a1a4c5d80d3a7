// The small JSON file under ~/.tarvo that outlives one run: base URL,
// tokens and the telemetry choice.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "common/error.h"
#include "json/record.h"

namespace tarvo::config {

struct Config {
  std::string BaseURL;
  std::string Token;
  std::string RefreshToken;
  // Absent means the user made no choice, which counts as enabled.
  std::optional<bool> TelemetryEnabled;
  std::string TelemetryEndpoint;

  static constexpr auto fields() {
    using json::Omit;
    return std::tuple{json::field("base_url", &Config::BaseURL), json::field("token", &Config::Token),
                      json::field("refresh_token", &Config::RefreshToken, Omit::WhenEmpty),
                      json::field("telemetry_enabled", &Config::TelemetryEnabled, Omit::WhenEmpty),
                      json::field("telemetry_endpoint", &Config::TelemetryEndpoint, Omit::WhenEmpty)};
  }

  const std::string& GetBearerToken() const { return Token; }
  const std::string& GetRefreshToken() const { return RefreshToken; }

  // Replaces the file atomically (temporary file + rename), owner-only.
  Status Save() const;
};

// Fixed at process start from HOME.
const std::string& ConfigDir();
const std::string& ConfigFile();

// Creates the configuration directory owner-only (0700) when it is missing;
// an existing one keeps its mode.
Status MakeConfigDir();
// The same, when `path` lies inside the configuration directory: whichever
// file is written there first (a log before the configuration, say), the
// directory comes out 0700. Failures are left to the writer of `path`.
void MakeConfigDirFor(const std::string& path);

// The base URL of a new record: https://<shop host>/api/v1/cli.
std::string DefaultBaseURL();

struct Loaded {
  Config config;
  Status error;
};

// Missing file: defaults and no error. Any other failure: defaults (or the
// partly decoded record) and the error; callers must not use the record then.
Loaded Load();

// Held while the tokens are renewed, so that runs of several processes
// renew one at a time (an advisory lock on a file beside the
// configuration). Best effort: when the lock cannot be had, nothing waits.
class RenewalLock {
 public:
  RenewalLock();
  ~RenewalLock();
  RenewalLock(const RenewalLock&) = delete;
  RenewalLock& operator=(const RenewalLock&) = delete;

 private:
  int fd_ = -1;
};

bool IsTelemetryEnabled(const Config& config);
std::string GetTelemetryEndpoint(const Config& config);

}  // namespace tarvo::config
