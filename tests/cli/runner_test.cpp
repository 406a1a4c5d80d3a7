// The runner decides how a run ends from what the action returned: for
// every kind of error, what reaches standard output and standard error,
// the exit status, and the telemetry events of the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "api/dry_run.h"
#include "cmd/context.h"
#include "in_process.h"
#include "scratch_home.h"
#include "styled.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

fs::path telemetryLog() { return ScratchHome::dir() / ".tarvo/logs/telemetry.log"; }

// Every kind but the two the runner treats apart (Usage, SimulatedWrite),
// with the exit status a script sees: 4 for a missing sign-in, 130 for an
// interruption, 1 for every other error.
struct Kind {
  const char* name;
  ErrorKind kind;
  int exit_status;
};
const Kind kKinds[] = {
    {"Local", ErrorKind::Local, 1},
    {"Transport", ErrorKind::Transport, 1},
    {"Timeout", ErrorKind::Timeout, 1},
    {"Unauthorized", ErrorKind::Unauthorized, 4},
    {"Shop", ErrorKind::Shop, 1},
    {"Throttled", ErrorKind::Throttled, 1},
    {"BadResponse", ErrorKind::BadResponse, 1},
    {"Configuration", ErrorKind::Configuration, 1},
    {"BadInput", ErrorKind::BadInput, 1},
    {"Interrupted", ErrorKind::Interrupted, 130},
};

// A record as commands show theirs.
struct ProbeRecord {
  std::string name = "probe";
  std::vector<int64_t> sizes = {1, 2};
  static constexpr auto fields() {
    return std::tuple{json::field("name", &ProbeRecord::name), json::field("sizes", &ProbeRecord::sizes)};
  }
};

// `probe KIND` prints a line, then ends with an error of that kind ("none":
// success; "record": shows a record; "SimulatedWrite": a simulated POST;
// "Hinted": a shop error with a hint; "Usage": a usage error);
// `probe-write KIND` is the same command declaring a dry-run message.
Status probe(const cli::Args& args, cmd::Context& context) {
  context.out.Print("before\n");
  const std::string& kind = args[0];
  if (kind == "none") return ok();
  if (kind == "record")
    return cmd::present(context, ProbeRecord{}, [](const ProbeRecord&, const ui::Style&) { return "text\n"; });
  if (kind == "SimulatedWrite") return api::DryRunError({"POST", "probe.php", {{"password", "[redacted]"}}});
  if (kind == "Hinted") return Error("probe failed", ErrorKind::Shop).withHint("Try again later.\n");
  if (kind == "Usage") return Error("probe failed", ErrorKind::Usage);
  for (const Kind& k : kKinds)
    if (kind == k.name) return Error("probe failed", k.kind);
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
  std::string out;  // the whole of standard output, or a prefix (see below)
  std::string err;  // the same for standard error
  int status;
  std::vector<std::string> events;
  // Prefixes: texts holding the usage, or jq's own wording.
  bool prefixes = false;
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
      // --jq filters the one JSON document of a run, dry-run reports too:
      // strings raw, other values compact, one result a line.
      {{"probe", "record", "--jq", ".name, .sizes, .sizes[]"}, "before\nprobe\n[1,2]\n1\n2\n", "", 0, succeeded},
      {{"probe-write", "SimulatedWrite", "--jq", ".method + \" \" + .endpoint"},
       "before\nPOST probe.php\n",
       "",
       0,
       succeeded},
      // An error the program raises: the results before it stand.
      {{"probe", "record", "--jq", ".name, .name.x"},
       "before\nprobe\n",
       red("jq: error: Cannot index string with string \"x\""),
       1,
       failed},
      // A program that does not compile is a usage error before the action
      // runs: "before" is never printed.
      {{"probe", "none", "--jq", ".sizes["},
       "invalid --jq expression: jq: error: syntax error",
       "Error: invalid --jq expression: jq: error: syntax error",
       1,
       {"command_start"},
       true},
  };
  for (const Kind& k : kKinds)
    endings.push_back({{"probe", k.name}, "before\n", red("probe failed"), k.exit_status, failed});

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
    bool prefixes = e.prefixes || e.out.find("Usage:") != std::string::npos;
    if (!prefixes) {
      EXPECT_EQ(r.out, e.out);
    }
    EXPECT_EQ(r.err.substr(0, e.err.size()), e.err) << r.err;
    if (!prefixes && e.err.find("Usage:") == std::string::npos) {
      EXPECT_EQ(r.err, e.err);
    }
    EXPECT_EQ(eventNames(), e.events);
  }
}

}  // namespace
}  // namespace tarvo::testing
