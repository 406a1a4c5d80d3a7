// The local record of every request sent to the shop (or simulated): one
// redacted JSON line per request pass. Writing it never affects a command;
// every failure inside is silent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "common/request_pass.h"
#include "json/record.h"

namespace tarvo::audit {

struct Entry {
  std::string Timestamp;  // set by Log
  std::string Command;    // Log fills in the configured command when empty
  std::string Method;
  std::string Endpoint;
  bool DryRun = false;
  bool Simulated = false;
  int64_t StatusCode = 0;
  int64_t DurationMS = 0;
  bool Success = false;
  nlohmann::json RequestBody;  // null: absent
  nlohmann::json Response;     // null: absent
  std::string Error;

  static constexpr auto fields() {
    using json::field;
    using json::Omit;
    return std::tuple{field("timestamp", &Entry::Timestamp),
                      field("command", &Entry::Command, Omit::WhenEmpty),
                      field("method", &Entry::Method),
                      field("endpoint", &Entry::Endpoint),
                      field("dry_run", &Entry::DryRun, Omit::WhenEmpty),
                      field("simulated", &Entry::Simulated, Omit::WhenEmpty),
                      field("status_code", &Entry::StatusCode, Omit::WhenEmpty),
                      field("duration_ms", &Entry::DurationMS, Omit::WhenEmpty),
                      field("success", &Entry::Success),
                      field("request_body", &Entry::RequestBody, Omit::WhenEmpty),
                      field("response", &Entry::Response, Omit::WhenEmpty),
                      field("error", &Entry::Error, Omit::WhenEmpty)};
  }
};

// $HOME/.tarvo/logs/audit.log, or empty (nothing is logged) when HOME is
// unset or empty.
std::string DefaultPath();

// A string of an entry longer than this (the endpoint, the error, any
// string in the bodies) is cut to it between two characters and ends in
// "... (N more bytes)", N the bytes left out: an argument or an answer of any size leaves a line whose
// every value is bounded.
inline constexpr size_t kMaxValueBytes = 4096;

// The audit log of one run: where its lines go and the command they are
// recorded under, fixed when it is made, so runs side by side in one
// process (the calls of tarvo mcp) each write their own. Safe to use from
// several threads; lines of concurrent writers stay whole.
class AuditLog {
 public:
  // Writes nothing.
  AuditLog() = default;
  // An empty (or blank) path selects DefaultPath(); the command path is
  // stored trimmed.
  AuditLog(bool enabled, std::string_view path, std::string_view command);

  // Whether entries are being written; lets callers skip preparing them.
  bool enabled() const { return !path_.empty(); }

  // Stamps the entry with the local time, fills in the run's command when
  // the entry has none, redacts the bodies and the error text, cuts long
  // strings (kMaxValueBytes) and appends one line. Does nothing while
  // disabled or without a path.
  void log(Entry entry) const;

  // The entry of one pass of an API request. Refreshed and EncodingFailure
  // passes write none (the repeated pass writes its own). The record of a
  // success (RequestPass::result) was redacted when it was made and is
  // written as it is; everything else is redacted as log does.
  void logRequestPass(const RequestPass& pass) const;

 private:
  void append(Entry entry, bool response_redacted) const;

  std::string path_;  // empty: disabled
  std::string command_;
};

}  // namespace tarvo::audit
