// What every command action receives: the global options, the streams it
// reads and writes, the configuration loaded once for the run, and the one
// factory of API clients, so that every client of a run (the full-screen
// UI's included) reports to the same observers and honours --dry-run alike.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/client.h"
#include "audit/audit_log.h"
#include "config/config.h"
#include "json/record.h"
#include "telemetry/telemetry.h"
#include "ui/input.h"
#include "ui/output.h"

namespace tarvo::ui {
class JqFilter;
class Waiting;
}  // namespace tarvo::ui

namespace tarvo::cmd {

// Whether a command needs a signed-in user, and where that is checked.
enum class Access {
  // The shop answers anyone; a token is sent when there is one.
  Public,
  // The shop ties the request to the token it receives and refuses without
  // one, which stands like any other refusal. A write simulated under
  // --dry-run never reaches the shop: without a token, the client refuses
  // that simulation as the shop would refuse the write.
  Session,
  // Nothing to show or change without an account: no access token is an
  // error before anything is sent.
  SignedIn,
};

// The persistent flags of the root, filled by the parser.
struct GlobalOptions {
  bool json = false;
  std::string jq;  // a jq program for the JSON document; implies json
  bool dry_run = false;
  bool no_telemetry = false;
  std::string telemetry_endpoint;
  std::string audit_log;
  bool no_audit_log = false;
  bool no_pager = false;
};

// Made before the command line is parsed (the tree binds its flags and
// actions to it); the run is opened once the parser has chosen a command.
class Context {
 public:
  Context(ui::Printer& out, ui::Input& in, std::function<config::Loaded()> load);
  ~Context();

  GlobalOptions global;
  // --yes of a command that asks before its write: the answer given ahead.
  bool assume_yes = false;
  ui::Printer& out;
  // Who runs the command, as telemetry records its requests ("mcp"); empty:
  // the command path tells.
  std::string channel;
  // Raised by whoever runs the command in-process to stop its waits on the
  // shop (a cancelled tool call); set, it stands in for Ctrl-C, which the
  // run then leaves alone, and no spinner is drawn.
  const std::atomic<bool>* abort = nullptr;
  // No person answers: the questions come answered by a script, so
  // neither they nor the text around them are shown.
  bool unattended = false;
  // The caller's watch on the waits and its question before writes
  // (Caller::wait_began, wait_ended, ask_before_write).
  std::function<void(std::string_view label)> wait_began;
  std::function<void()> wait_ended;
  std::function<bool(std::string_view question)> ask_before_write;

  // Loads the configuration of the run of the chosen command, whose waits
  // on the shop are for `wait_label` ("Loading search results").
  void open(std::string_view wait_label);

  // The configuration of this run: defaults where the file had nothing,
  // an empty record when it could not be loaded (configError() says why).
  const config::Config& config() const { return config_; }
  const Status& configError() const { return config_error_; }
  // Where the configuration comes from: each tool call of tarvo mcp loads
  // its own from it, so a sign-in made meanwhile counts.
  const std::function<config::Loaded()>& loader() const { return load_; }

  // The run's own accounting, made by the runner before the action runs:
  // the audit log its requests are written to and the recorder of its
  // telemetry. Until then, and for what opens no run, nothing is recorded.
  void account(audit::AuditLog audit, std::unique_ptr<telemetry::Recorder> telemetry);
  telemetry::Recorder& telemetry() { return *telemetry_; }

  // Compiles the --jq program, if one was given, before the run opens:
  // from then on the run's JSON document goes through it.
  Status useJqFilter();

  // A client on `config` with this run's observers, warnings and dry-run
  // setting, for requests under the rule `access`: every client of the run
  // comes from here. Its waits on the shop show the spinner and can be
  // interrupted, unless the full-screen UI had the terminal when it was
  // made.
  std::unique_ptr<api::Client> newClient(const config::Config& config, Access access = Access::Public);
  // The client on this run's configuration, built on first use under the
  // command's rule `access`; the configuration's error when it could not be
  // loaded, or the missing sign-in that rule asks for.
  Result<api::Client*> client(Access access = Access::Public);

  // Text for the person answering the prompts: on standard output, or on
  // standard error with --json, which keeps standard output one document.
  void tell(std::string_view text);
  // Shows `prompt` (as tell does) and reads the answer line; none at the
  // end of input.
  std::optional<std::string> ask(std::string_view prompt);
  // As ask, with the answer not echoed; none without a terminal.
  std::optional<std::string> askHidden(std::string_view prompt);
  // One line of input without a prompt (--password-stdin).
  std::optional<std::string> readLine();
  // As readLine, holding at most `limit` bytes of a line (ui::Input::readBoundedLine).
  std::optional<ui::BoundedLine> readBoundedLine(size_t limit);
  // Up to `count` lines of input without a prompt, unseen when a person
  // types them at the terminal (passwords from --password-stdin).
  std::vector<std::string> readUnseenLines(size_t count);
  // Whether the last read found the end of input, even after a partial line.
  bool inputEnded() const { return in_.atEnd(); }
  // Whether a person types the answers at a terminal.
  bool inputIsTerminal() const { return in_.isTerminal(); }
  // Whether a person is at the terminal: standard input and standard output
  // both terminals. The one test for what only a person sees (questions,
  // fitted tables, the pager, hints); scripts and pipes get the plain output.
  bool atTerminal() const { return in_.isTerminal() && out.outIsTerminal(); }

  // Whether confirm() asks: a person is at the terminal, or the caller
  // asks in its place; the write is not only simulated (--dry-run) and
  // --yes has not answered ahead.
  bool asksBeforeWrites() const { return (atTerminal() || ask_before_write) && !global.dry_run && !assume_yes; }
  // Before an irreversible write: shows `what` will be sent (may be
  // empty), then asks `question` with "[y/N]". Anything but y or yes is a
  // Cancelled error, and the write is not sent. A caller that asks in the
  // terminal's place gets `what` and `question` together; its no is the
  // declined() error. Asks nothing, and is ok, when asksBeforeWrites() says
  // no (scripts and agents go on as ever) or when there is no question.
  Status confirm(std::string_view what, std::string_view question);

  // The full-screen UI owns the terminal from now on: warnings are kept and
  // printed once it has handed the terminal back (printHeldWarnings), and
  // clients made afterwards leave waiting and Ctrl-C to the UI.
  void handTerminalToUi();
  void printHeldWarnings();

  // Prints the red error line and records it: every error line of a run
  // goes through here.
  void reportError(const Error& error);

  // Whether Ctrl-C, or the raised abort flag, interrupted a wait of this run.
  bool interrupted() const;

  // The record as indented JSON and a newline, or what the --jq program
  // makes of it, each result printed as it comes; the program's error when
  // it fails on the document. The program stops early once standard output
  // cannot be written.
  template <class T>
  Status printJson(const T& record) {
    return printDocument(json::toJson(record));
  }

 private:
  void warn(const Error& warning);
  Status printDocument(const std::string& document);
  // The program is about to wait on a person: nothing held back may wait too.
  void beforeWaiting();

  ui::Input& in_;
  std::function<config::Loaded()> load_;
  config::Config config_;
  Status config_error_;
  bool ui_has_terminal_ = false;
  // Declared before the client, whose observers point at them.
  audit::AuditLog audit_;
  std::unique_ptr<telemetry::Recorder> telemetry_ = std::make_unique<telemetry::Recorder>();
  // What the run waits for, in the spinner's words and an agent's progress.
  std::string wait_label_;
  std::unique_ptr<ui::Waiting> waiting_;
  std::unique_ptr<api::Client> client_;
  std::mutex warnings_mu_;  // warnings may come from the UI's loader threads
  bool holding_warnings_ = false;
  std::vector<Error> held_warnings_;
  std::unique_ptr<ui::JqFilter> jq_filter_;
};

// How every command shows a record: indented JSON with --json, otherwise
// the text `render(record, style)` writes.
template <class Record, class Render>
Status present(Context& context, const Record& record, Render render) {
  if (context.global.json) return context.printJson(record);
  context.out.Print(render(record, context.out.style()));
  return ok();
}

// The frame of a command that sends one request and shows its answer:
// `call(client)` returns the decoded record, shown by `present`. A write's
// simulation under --dry-run reaches the runner as its error, which reports
// it.
template <class Call, class Render>
Status showResult(Context& context, Access access, Call call, Render render) {
  auto client = context.client(access);
  if (!client) return client.error();
  auto response = call(**client);
  if (!response) return response.error();
  return present(context, *response, render);
}

// The question before a write about `subject` (a code or an id the user
// typed, shown terminal-safe): `question` with its "%s" replaced; empty
// for a write not asked about (null): it is sent as it is.
std::string questionAbout(const char* question, std::string_view subject);

// What a run returns when the caller's question before a write was
// answered no.
Error declined();

// `call`, made only once the person at the terminal has said yes to
// `question`; its error is the Cancelled one otherwise.
template <class Call>
auto askingFirst(Context& context, std::string question, Call call) {
  return [&context, question = std::move(question), call](api::Client& client) -> decltype(call(client)) {
    if (Status answer = context.confirm("", question)) return *answer;
    return call(client);
  };
}

// A renderer confirming a write with a fixed green line, whatever the shop
// answered (--json still shows the answer).
inline auto confirmation(std::string text) {
  return [text = std::move(text)](const auto&, const ui::Style& style) { return style.successLine(text); };
}

// Binds an action to the run's context for the command tree, whose actions
// know nothing of it: `run(options..., args, context)` becomes a callable of
// `(options..., args)`.
template <class Run>
auto boundTo(Context& context, Run run) {
  return [&context, run](const auto&... words) { return run(words..., context); };
}

}  // namespace tarvo::cmd
