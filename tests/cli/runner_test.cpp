// The runner decides how a run ends from what the action returned: for
// every kind of error, what reaches standard output and standard error,
// the exit status, and the telemetry events of the run.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "api/dry_run.h"
#include "cmd/context.h"
#include "cmd/manual.h"
#include "cmd/terminal_notes.h"
#include "common/error_kinds.h"
#include "in_process.h"
#include "scratch_home.h"
#include "styled.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

// The program ignores SIGPIPE first thing; so must this process, before any
// telemetry delivery thread starts: the transfer library there saves the
// disposition it finds and puts it back after its work, so ignoring it
// later can be undone by a transfer already under way, and a write to a
// closed pipe then ends the whole test process.
const bool kSigpipeIgnored = ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

fs::path telemetryLog() { return ScratchHome::dir() / ".tarvo/logs/telemetry.log"; }

// Every kind but the three the runner treats apart (Usage, SimulatedWrite,
// Cancelled),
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

// `probe KIND` prints a line, then ends with an error of that kind, named
// as in kKinds or as agents name it ("none":
// success; "record": shows a record; "SimulatedWrite": a simulated POST;
// "Hinted": a shop error with a hint; "Usage": a usage error; "Cancelled":
// the person said no at the question);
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
  if (kind == "Cancelled") return Error("Cancelled: nothing was sent.", ErrorKind::Cancelled);
  for (const Kind& k : kKinds)
    if (kind == k.name) return Error("probe failed", k.kind);
  for (const ErrorKindFacts& facts : kErrorKinds)
    if (kind == facts.name) return Error("probe failed", facts.kind);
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
  std::string out;  // the whole of standard output, or a prefix when it holds the usage
  std::string err;  // the same for standard error, or a prefix (see below)
  int status;
  std::vector<std::string> events;
  // Standard error is a prefix: jq's own wording follows.
  bool prefixes = false;
};

std::vector<std::string> eventNames() {
  std::vector<std::string> names;
  std::ifstream log(telemetryLog());
  for (std::string line; std::getline(log, line);) names.push_back(nlohmann::json::parse(line)["event_name"]);
  return names;
}

const config::Loaded kSignedOut{.config = {.BaseURL = "http://127.0.0.1:9/api/v1/cli", .TelemetryEnabled = true}};

// `words` with no audit log, and telemetry posted nowhere it could arrive.
std::vector<std::string> withoutLogs(std::vector<std::string> words) {
  words.insert(words.end(), {"--no-audit-log", "--telemetry-endpoint", "http://127.0.0.1:9/telemetry.php"});
  return words;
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
      // A declined question is no red error, but the run did not do its
      // work: exit status 2, the line where the question was asked.
      {{"probe", "Cancelled"}, "before\nCancelled: nothing was sent.\n", "", 2, failed},
      {{"probe", "Cancelled", "--json"}, "before\n", "Cancelled: nothing was sent.\n", 2, failed},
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
      // A program that does not compile is a usage error found before the
      // run opens: "before" is never printed, standard output, where JSON
      // was asked for, stays empty, and no run starts that would never end.
      {{"probe", "none", "--jq", ".sizes["},
       "",
       "Error: invalid --jq expression: jq: error: syntax error",
       1,
       {},
       true},
  };
  for (const Kind& k : kKinds)
    endings.push_back({{"probe", k.name}, "before\n", red("probe failed"), k.exit_status, failed});

  for (const Ending& e : endings) {
    SCOPED_TRACE(::testing::PrintToString(e.words));
    fs::remove(telemetryLog());
    // Colour on, as a terminal user sees it.
    InProcessRun r = runInProcess(withoutLogs(e.words), "", kSignedOut, kProbes, ui::Style{.color = true});
    EXPECT_EQ(r.status, e.status);
    EXPECT_EQ(r.out.substr(0, e.out.size()), e.out) << r.out;
    if (e.out.find("Usage:") == std::string::npos) {
      EXPECT_EQ(r.out, e.out);
    }
    EXPECT_EQ(r.err.substr(0, e.err.size()), e.err) << r.err;
    if (!e.prefixes && e.err.find("Usage:") == std::string::npos) {
      EXPECT_EQ(r.err, e.err);
    }
    EXPECT_EQ(eventNames(), e.events);
  }
}

// The exit status the manual gives the kind named `name`: the EXIT STATUS
// entry whose list of kinds names it; none when no entry does.
std::optional<int> documentedExitStatus(std::string_view name) {
  for (const cli::ManualSection& section : cmd::manual().sections) {
    if (section.title != "EXIT STATUS") continue;
    for (const cli::ManualEntry& entry : section.entries) {
      size_t list = entry.text.find("Kinds: ");
      if (list == std::string::npos) continue;
      std::istringstream names(entry.text.substr(list + 7));
      for (std::string word; names >> word;)
        if (word.substr(0, word.size() - 1) == name) return std::stoi(entry.term);
    }
  }
  return std::nullopt;
}

// Whoever runs a command in-process gets the error itself with its kind,
// and the exit status is the one the manual gives that kind.
TEST(Runner, TheOutcomeCarriesTheKindAndTheExitStatusTheManualGives) {
  for (const ErrorKindFacts& facts : kErrorKinds) {
    SCOPED_TRACE(std::string(facts.name));
    InProcessRun r = runInProcess(withoutLogs({"probe", std::string(facts.name)}), "", kSignedOut, kProbes);
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(r.error->kind(), facts.kind);
    EXPECT_EQ(r.error->text(), "probe failed");
    EXPECT_EQ(std::optional<int>(r.status), documentedExitStatus(facts.name));
  }
  InProcessRun succeeded = runInProcess(withoutLogs({"probe", "none"}), "", kSignedOut, kProbes);
  EXPECT_EQ(succeeded.status, 0);
  EXPECT_FALSE(succeeded.error.has_value());
  InProcessRun simulated = runInProcess(withoutLogs({"probe-write", "SimulatedWrite"}), "", kSignedOut, kProbes);
  EXPECT_EQ(simulated.status, 0);
  EXPECT_FALSE(simulated.error.has_value()) << "a reported simulation is a success";
  InProcessRun refused = runInProcess(withoutLogs({"probe", "none", "--frob"}), "", kSignedOut, kProbes);
  ASSERT_TRUE(refused.error.has_value());
  EXPECT_EQ(refused.error->kind(), ErrorKind::Usage);
  EXPECT_EQ(refused.error->text(), "unknown flag: --frob");
}

// What a person at the terminal reads after an error: the error's own
// next step first, else what its kind suggests. The address of the shop
// is told by host and port alone.
TEST(Runner, NextStepsFollowTheKind) {
  const std::string reachable =
      "Check that the shop at 127.0.0.1:9 is reachable; the address is base_url in ~/.tarvo/config.json (tarvo config "
      "get base_url).\n";
  struct Case {
    Error error;
    std::string step;
  };
  const Case cases[] = {
      {Error("not logged in", ErrorKind::Unauthorized), "Run 'tarvo login' to sign in.\n"},
      {Error("connect: connection refused", ErrorKind::Transport), reachable},
      {Error("timeout", ErrorKind::Timeout), reachable},
      {Error("EOF").withNextStep("Answer the question."), "Answer the question.\n"},
      {Error("refused", ErrorKind::Unauthorized).withNextStep("Try again."), "Try again.\n"},
      {Error("refused", ErrorKind::Shop), ""},
      {Error("bad", ErrorKind::BadResponse), ""},
      {Error("bad", ErrorKind::BadInput), ""},
      {Error("bad", ErrorKind::Configuration), ""},
      {Error("stopped", ErrorKind::Interrupted), ""},
  };
  const config::Config config{.BaseURL = "http://user:pw@127.0.0.1:9/secret/api?key=1"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.text());
    EXPECT_EQ(cmd::nextStep(c.error, config), c.step);
  }
  // A step survives the error being told in a caller's words or seen as
  // another kind.
  Error stepped = Error("EOF").withNextStep("Answer the question.");
  EXPECT_EQ(stepped.wrapped("pump: ").nextStep(), "Answer the question.");
  EXPECT_EQ(stepped.as(ErrorKind::BadInput).nextStep(), "Answer the question.");
}

// Output that cannot be written fails the run, and telemetry records no
// success: a full disk says why, a reader that left gets no word.
TEST(Runner, OutputThatCannotBeWrittenFailsTheRun) {
  ASSERT_TRUE(kSigpipeIgnored);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  struct Case {
    const char* name;
    FILE* out;
    std::string err;
  };
  const Case cases[] = {
      {"full disk", std::fopen("/dev/full", "w"), red("cannot write standard output: No space left on device")},
      {"closed pipe", ::fdopen(ends[1], "w"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.out, nullptr);
    fs::remove(telemetryLog());
    MemoryStream err;
    ui::Printer printer(c.out, err.file(), ui::Style{.color = true});
    std::istringstream no_answers;
    ui::Input input(no_answers, -1);
    int status = cmd::RunWith(kProbes, withoutLogs({"probe", "record", "--json"}), printer, input, [] {
                   return kSignedOut;
                 }).exit_status;
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err.text(), c.err);
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"command_start", "error", "command_error"}));
    std::fclose(c.out);
  }
}

}  // namespace
}  // namespace tarvo::testing
