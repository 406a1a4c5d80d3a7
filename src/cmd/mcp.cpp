// tarvo mcp: the shop's commands as tools for agent applications, over the
// agent protocol on standard input and output. Each call runs its command
// in-process through the runner with --json, the answers to its questions
// scripted and its output captured, so it is one run like any other in the
// audit log and telemetry, recorded under the channel "mcp".
#include <sstream>

#include "cmd/families.h"
#include "cmd/root.h"
#include "common/strings.h"
#include "json/parse.h"
#include "json/record.h"
#include "mcp/error_result.h"
#include "mcp/server.h"
#include "ui/memory_stream.h"
#include "version/version.h"

namespace tarvo::cmd {

namespace {

constexpr const char* kChannel = "mcp";

constexpr const char* kInstructions =
    "Tools of the Lumendra shop, one per tarvo command: search and browse the catalogue, manage the cart, "
    "addresses and wishlist, check out, follow orders and confirm payments. Every answer is the command's JSON. "
    "The customer signs in once with `tarvo login` in a terminal and the tools use that session; a tool that "
    "finds none says so. Every write takes dry_run: true shows the request that would be sent and changes "
    "nothing. A failed call is marked isError, its structured content {\"error\": {\"kind\", \"message\", "
    "\"hint\"}}: kind unauthorized (no sign-in: the person runs `tarvo login`), bad_input (an argument was "
    "refused), shop (the shop refused), transport or timeout (the shop could not be reached), declined (the person "
    "said no: nothing was sent), or another; hint says what to do next, or is null.";

// The server's own global flags, repeated on each call; its --dry-run
// only on writes, since a read that posts (the pump advisor) is never
// simulated.
std::vector<std::string> inheritedFlags(const GlobalOptions& global, bool write) {
  std::vector<std::string> words = {"--json"};
  if (global.dry_run && write) words.emplace_back("--dry-run");
  if (global.no_telemetry) words.emplace_back("--no-telemetry");
  if (global.no_audit_log) words.emplace_back("--no-audit-log");
  if (!global.telemetry_endpoint.empty()) words.push_back("--telemetry-endpoint=" + global.telemetry_endpoint);
  if (!global.audit_log.empty()) words.push_back("--audit-log=" + global.audit_log);
  return words;
}

// What a failed run said: its error lines, then whatever it printed as the
// next step; bounded as every error an agent reads.
std::string failureText(const std::string& out, const std::string& err) {
  std::string text = strings::trimSpace(err);
  std::string next = strings::trimSpace(out);
  if (!next.empty()) text += (text.empty() ? "" : "\n") + next;
  return mcp::bounded(std::move(text));
}

constexpr const char* kSignInHint =
    "Not signed in: the customer signs in once with `tarvo login` in a terminal; the tools then use that session.";

class InProcessCalls {
 public:
  explicit InProcessCalls(Context& session) : session_(session) {}

  // The call's transfers watch its stop flag, raised when the client
  // cancels it; its waits and its question before a write go to the client.
  nlohmann::json operator()(const mcp::CommandRun& run, mcp::CallControl& call) const {
    std::vector<std::string> words = inheritedFlags(session_.global, run.write);
    words.insert(words.end(), run.words.begin(), run.words.end());
    ui::MemoryStream out, err;
    ui::Printer printer(out.file(), err.file(), ui::Style{.color = false});
    std::istringstream answers(run.answers);
    ui::Input input(answers, -1);
    Caller caller{.channel = kChannel,
                  .abort = &call.stop(),
                  .unattended = true,
                  .wait_began = [&call](std::string_view label) { call.waitBegan(label); },
                  .wait_ended = [&call] { call.waitEnded(); }};
    if (call.canAsk())
      caller.ask_before_write = [&call](std::string_view question) { return call.confirmed(question); };
    Outcome outcome = RunWith(kFamilies, words, printer, input, session_.loader(), caller);
    if (outcome.error) return failureOf(*outcome.error, out.text(), err.text());
    return successOf(out.text(), err.text());
  }

 private:
  // The text says what the run said; the structured error names its kind
  // and what to do next: the sign-in, which only the customer can give,
  // or nothing.
  static nlohmann::json failureOf(const Error& error, const std::string& out, const std::string& err) {
    if (error.kind() == ErrorKind::Unauthorized)
      return mcp::errorResult(error, failureText(out, err) + "\n" + kSignInHint, kSignInHint);
    // Of the other hints only a no's speaks to an agent; the rest name
    // command-line flags.
    std::string_view hint = error.kind() == ErrorKind::Declined ? std::string_view(error.hint()) : std::string_view();
    return mcp::errorResult(error, failureText(out, err), hint);
  }

  // With --json a successful run prints one JSON document, given back
  // compact: an agent reads every byte of it. What the run wrote to
  // standard error (warnings) is the server's diagnostics.
  nlohmann::json successOf(const std::string& out, const std::string& err) const {
    if (!err.empty()) session_.out.PrintToErr(err);
    nlohmann::json document;
    if (json::parse(out, document)) return mcp::callResult(out, false);
    return mcp::callResult(json::toJson(document, json::Layout::Compact), false, document);
  }

  Context& session_;
};

struct McpOptions {
  bool read_only = false;
  std::string tools;
  std::string exclude_tools;
  bool no_confirm = false;
};

// "a, b" as {"a", "b"}; an empty list as none.
std::vector<std::string> nameList(const std::string& text) {
  std::vector<std::string> names;
  std::istringstream words(text);
  for (std::string name; std::getline(words, name, ',');)
    if (std::string trimmed = strings::trimSpace(name); !trimmed.empty()) names.push_back(trimmed);
  return names;
}

Status runMcp(const McpOptions& options, const cli::Args&, Context& context) {
  // An agent reads the structured content and picks from it itself; a
  // filter would make the text and the structured content disagree.
  if (!context.global.jq.empty())
    return Error("--jq does not apply to tarvo mcp: every tool answers with its whole JSON document", ErrorKind::Usage);
  ReadOnlyTree tree;
  mcp::Toolbox toolbox(tree.root());
  // Refused before anything is served: standard output stays the protocol's.
  if (Status refused = toolbox.select(
          {.read_only = options.read_only, .only = nameList(options.tools), .except = nameList(options.exclude_tools)}))
    return refused;
  // The session's own run ends as serving begins: each call is a run of its
  // own, with its own recorder.
  context.telemetry().endCommand();
  context.out.PrintToErr("tarvo mcp: serving " + std::to_string(toolbox.tools().size()) +
                         " tools on standard input and output\n");
  mcp::serve([&context] { return context.readBoundedLine(mcp::kMessageLimit); }, context.out, toolbox,
             InProcessCalls(context),
             {.name = "tarvo", .version = std::string(version::number()), .instructions = kInstructions},
             {.concurrent_calls = mcp::kMaxConcurrentCalls, .ask = !options.no_confirm});
  return ok();
}

}  // namespace

void addMcpCommand(cli::Command& root, Context& context) {
  auto [mcpCmd, options] = root.addCommand<McpOptions>(
      {.use = "mcp",
       .short_help = "Serve the shop's commands as tools for agent applications",
       .long_help = "Serve the shop's commands as tools over the Model Context Protocol: JSON-RPC messages, one per "
                    "line, on standard input and output; diagnostics on standard error. An agent application starts "
                    "it as a subprocess and ends it by closing its input. A message may take at most 4 MiB "
                    "(4194304 bytes): a longer line is answered with an Invalid Request error and skipped.\n\n"
                    "The tools use the session of 'tarvo login'; the global flags given here (--dry-run, "
                    "--audit-log, ...) apply to every call. --read-only, --tools and --exclude-tools narrow the "
                    "tools offered; a name that is no tool is refused before anything is served.\n\n"
                    "When the agent application can ask its user (it declares elicitation), checkout, "
                    "payment_confirm and every delete and remove tool first show the user what they will send and "
                    "ask; a no ends the call with an error of kind declined, and nothing is sent. --no-confirm "
                    "turns these questions off; a dry_run call is never asked about. A call whose request carries "
                    "a progress token hears, while it waits for the shop, what it waits for.",
       .example = "  tarvo mcp\n  tarvo mcp --dry-run\n  tarvo mcp --read-only\n  tarvo mcp --tools "
                  "search,product,compare\n  tarvo mcp --exclude-tools checkout,payment_confirm --no-confirm",
       .args = cli::exactArgs(0),
       .agent_tool = false,
       .paged = false},
      boundTo(context, runMcp));
  mcpCmd.boolFlag(options.read_only, "read-only", 0, "offer only the tools that change nothing at the shop");
  mcpCmd.stringFlag(options.tools, "tools", 0, "offer only these tools (names separated by commas)");
  mcpCmd.stringFlag(options.exclude_tools, "exclude-tools", 0, "never offer these tools (names separated by commas)");
  mcpCmd.boolFlag(options.no_confirm, "no-confirm", 0,
                  "never ask the agent application's user before an order, a payment or a deletion");
}

}  // namespace tarvo::cmd
