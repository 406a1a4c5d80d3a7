// One telemetry event, as written to the local event file and posted to the
// collector.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record.h"

namespace tarvo::telemetry {

inline constexpr std::string_view kCommandStart = "command_start";
inline constexpr std::string_view kCommandSuccess = "command_success";
inline constexpr std::string_view kCommandError = "command_error";
inline constexpr std::string_view kError = "error";
inline constexpr std::string_view kAPIRequest = "api_request";

// Short lower-case names of the platform the program was built for.
constexpr std::string_view buildOS() {
#if defined(__linux__)
  return "linux";
#elif defined(__APPLE__)
  return "darwin";
#elif defined(_WIN32)
  return "windows";
#elif defined(__FreeBSD__)
  return "freebsd";
#else
  return "unknown";
#endif
}

constexpr std::string_view buildArch() {
#if defined(__x86_64__)
  return "amd64";
#elif defined(__aarch64__)
  return "arm64";
#elif defined(__i386__)
  return "386";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#else
  return "unknown";
#endif
}

// Details of an event; written in ascending name order.
using EventData = std::map<std::string, nlohmann::json>;

struct Event {
  std::string SchemaVersion = "v1";
  std::string EventName;
  std::string Timestamp;
  std::string RunID;
  std::string SubjectHash;
  std::string AppVersion;
  std::string OS{buildOS()};
  std::string Arch{buildArch()};
  EventData Data;

  static constexpr auto fields() {
    using json::field;
    using json::Omit;
    return std::tuple{field("schema_version", &Event::SchemaVersion),
                      field("event_name", &Event::EventName),
                      field("timestamp", &Event::Timestamp),
                      field("run_id", &Event::RunID, Omit::WhenEmpty),
                      field("subject_hash", &Event::SubjectHash, Omit::WhenEmpty),
                      field("app_version", &Event::AppVersion, Omit::WhenEmpty),
                      field("os", &Event::OS),
                      field("arch", &Event::Arch),
                      field("data", &Event::Data, Omit::WhenEmpty)};
  }
};

// The collector's request body: the member "events" holding one event.
struct Batch {
  std::vector<Event> events;

  static constexpr auto fields() { return std::tuple{json::field("events", &Batch::events)}; }
};

}  // namespace tarvo::telemetry
