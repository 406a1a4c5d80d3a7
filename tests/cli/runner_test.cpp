// The runner decides how a run ends from what the action returned: for
// every kind of error, what reaches standard output and standard error,
// the exit status, and the telemetry events of the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "api/dry_run.h"
#include "in_process.h"
#include "scratch_home.h"
#include "styled.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

fs::path telemetryLog() { return ScratchHome::dir() / ".tarvo/logs/telemetry.log"; }

const std::pair<const char*, ErrorKind> kKinds[] = {
    {"Local", ErrorKind::Local},
    {"Transport", ErrorKind::Transport},
    {"Timeout", ErrorKind::Timeout},
    {"Unauthorized", ErrorKind::Unauthorized},
    {"Shop", ErrorKind::Shop},
    {"BadResponse", ErrorKind::BadResponse},
    {"Configuration", ErrorKind::Configuration},
    {"BadInput", ErrorKind::BadInput},
    {"Usage", ErrorKind::Usage},
};

// `probe KIND` prints a line, then ends with an error of that kind ("none":
// success; "SimulatedWrite": a simulated POST; "Hinted": a shop error with a
// hint); `probe-write KIND` is the same command declaring a dry-run message.
Status probe(const cli::Args& args, cmd::Context& context) {
  context.out.Print("before\n");
  const std::string& kind = args[0];
  if (kind == "none") return ok();
  if (kind == "SimulatedWrite") return api::DryRunError({"POST", "probe.php", {{"password", "[redacted]"}}});
  if (kind == "Hinted") return Error("probe failed", ErrorKind::Shop).withHint("Try again later.\n");
  for (const auto& [name, value] : kKinds)
    if (kind == name) return Error("probe failed", value);
  return Error("unknown probe kind " + kind);
}

void addProbes(cli::Command& root, cmd::Context& context) {
  root.addCommand({.use = "probe KIND", .short_help = "End in a chosen way", .args = cli::exactArgs(1)},
                  cmd::boundTo(context, probe));
  root.addCommand({.use = "probe-write KIND",
                   .short_help = "End in a chosen way, as a write",
                   .args = cli::exactArgs(1),
                   .dry_run_message = "Probe simulated. No changes were made."},
                  cmd::boundTo(context, probe));
}

constexpr cmd::AddFamily kProbes[] = {addProbes};

struct Ending {
  std::vector<std::string> words;
  std::string out;
  std::string err;  // a prefix of standard error
  int status;
  std::vector<std::string> events;
};

std::vector<std::string> eventNames() {
  std::vector<std::string> names;
  std::ifstream log(telemetryLog());
  for (std::string line; std::getline(log, line);) names.push_back(nlohmann::json::parse(line)["event_name"]);
  return names;
}

TEST(Runner, EachKindEndsTheRunItsOwnWay) {
  const std::vector<std::string> failed = {"command_start", "error", "command_error"};
  const std::vector<std::string> succeeded = {"command_start", "command_success"};
  std::vector<Ending> endings = {
      {{"probe", "none"}, "before\n", "", 0, succeeded},
      {{"probe", "Hinted"}, "before\nTry again later.\n", red("probe failed"), 1, failed},
      // The command could not start: reported like a command-line error,
      // with the usage, and the run is not closed.
      {{"probe", "Usage"},
       "before\nprobe failed\n",
       "Error: probe failed\nUsage:\n  tarvo probe KIND [flags]\n",
       1,
       {"command_start"}},
      // A simulation is reported only by a command that declares one.
      {{"probe", "SimulatedWrite"}, "before\n", red("dry-run: POST probe.php"), 1, failed},
      {{"probe-write", "SimulatedWrite"},
       "before\n" + green("[dry-run] Probe simulated. No changes were made.") + "Simulated request: POST probe.php\n",
       "",
       0,
       succeeded},
      {{"probe-write", "SimulatedWrite", "--json"},
       "before\n{\n  \"dry_run\": true,\n  \"endpoint\": \"probe.php\",\n  \"message\": \"Probe simulated. No changes "
       "were made.\",\n  \"method\": \"POST\",\n  \"ok\": true,\n  \"payload\": {\n    \"password\": "
       "\"[redacted]\"\n  }\n}\n",
       "",
       0,
       succeeded},
      // Parser errors and help end before the run opens: no events at all.
      {{"probe", "none", "--frob"}, "unknown flag: --frob\n", "Error: unknown flag: --frob\nUsage:\n", 1, {}},
      {{"probe", "--help"}, "End in a chosen way\n\nUsage:\n  tarvo probe KIND [flags]\n", "", 0, {}},
  };
  for (const auto& [name, kind] : kKinds)
    if (kind != ErrorKind::Usage) endings.push_back({{"probe", name}, "before\n", red("probe failed"), 1, failed});

  config::Loaded signed_out{.config = {.BaseURL = "http://127.0.0.1:9/api/v1/cli", .TelemetryEnabled = true}};
  for (const Ending& e : endings) {
    SCOPED_TRACE(::testing::PrintToString(e.words));
    fs::remove(telemetryLog());
    std::vector<std::string> words = e.words;
    words.insert(words.end(), {"--no-audit-log", "--telemetry-endpoint", "http://127.0.0.1:9/telemetry.php"});
    // Colour on, as a terminal user sees it.
    InProcessRun r = runInProcess(words, "", signed_out, kProbes, ui::Style{.color = true});
    EXPECT_EQ(r.status, e.status);
    EXPECT_EQ(r.out.substr(0, e.out.size()), e.out) << r.out;
    if (e.out.find("Usage:") == std::string::npos) EXPECT_EQ(r.out, e.out);
    EXPECT_EQ(r.err.substr(0, e.err.size()), e.err) << r.err;
    if (e.err.find("Usage:") == std::string::npos) EXPECT_EQ(r.err, e.err);
    EXPECT_EQ(eventNames(), e.events);
  }
}

}  // namespace
}  // namespace tarvo::testing
