// The small JSON file under ~/.tarvo that outlives one run: base URL,
// tokens, the telemetry choice and the limit on the size of an answer.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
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
  // The largest answer the shop may send, in bytes: absent means
  // kDefaultMaxAnswerBytes.
  std::optional<int64_t> MaxAnswerBytes;

  static constexpr auto fields() {
    using json::Omit;
    return std::tuple{json::field("base_url", &Config::BaseURL),
                      json::field("token", &Config::Token),
                      json::field("refresh_token", &Config::RefreshToken, Omit::WhenEmpty),
                      json::field("telemetry_enabled", &Config::TelemetryEnabled, Omit::WhenEmpty),
                      json::field("telemetry_endpoint", &Config::TelemetryEndpoint, Omit::WhenEmpty),
                      json::field("max_answer_bytes", &Config::MaxAnswerBytes, Omit::WhenEmpty)};
  }

  const std::string& GetBearerToken() const { return Token; }
  const std::string& GetRefreshToken() const { return RefreshToken; }

  // Replaces the file atomically (temporary file + rename), owner-only.
  Status Save() const;
};

// Fixed at process start from HOME.
const std::string& ConfigDir();
const std::string& ConfigFile();

// The configuration file as a person names it: "~/.tarvo/config.json"
// under HOME, the path itself elsewhere.
std::string shownConfigFile();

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

// Missing file: defaults and no error. Any other failure (a max_answer_bytes
// below 1 among them): defaults (or the partly decoded record) and the
// error; callers must not use the record then.
Loaded Load();

// Far above any real answer, yet an endless one ends long before memory does.
inline constexpr int64_t kDefaultMaxAnswerBytes = int64_t{64} << 20;

// The configured limit on an answer's size, or the default.
int64_t maxAnswerBytes(const Config& config);

// Held while the saved tokens are renewed or replaced, so that runs of
// several processes do it one at a time (an advisory lock on a file beside
// the configuration). A holder may be stopped or waiting on a slow shop, so
// the wait ends at a deadline. Best effort: when the lock file cannot be
// opened, nothing waits.
class RenewalLock {
 public:
  // Waits for the lock until `deadline`, or until `*abandon` (when given)
  // turns true: the user gave up on the run.
  explicit RenewalLock(std::chrono::steady_clock::time_point deadline, const std::atomic<bool>* abandon = nullptr);
  ~RenewalLock();
  RenewalLock(const RenewalLock&) = delete;
  RenewalLock& operator=(const RenewalLock&) = delete;

  // Whether the wait ended, at the deadline or abandoned, while another
  // holder kept the lock.
  bool gaveUp() const { return gave_up_; }

 private:
  int fd_ = -1;
  bool gave_up_ = false;
};

bool IsTelemetryEnabled(const Config& config);
std::string GetTelemetryEndpoint(const Config& config);

}  // namespace tarvo::config
