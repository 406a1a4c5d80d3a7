/*
 * Carries one command's run from loading its configuration to printing its answer or error. open()
 * loads the configuration and prepares the spinner, account() puts the audit log and telemetry
 * recorder in place, and client() then builds the API client whose observers report to them. Those
 * observers keep plain pointers into the Context, so open() and account() must come before the
 * first client. Prompts flush held output before they block, and warnings are printed at once or
 * kept while the full-screen UI has the terminal.
 */
#include "cmd/context.h"

#include "common/strings.h"
#include "ui/jq.h"
#include "ui/waiting.h"

namespace tarvo::cmd {

Context::Context(ui::Printer& out, ui::Input& in, std::function<config::Loaded()> load)
    : out(out), in_(in), load_(std::move(load)) {}

// Defined here because the header only forward-declares ui::Waiting and ui::JqFilter, and a
// unique_ptr needs the complete type to destroy its object.
Context::~Context() = default;

void Context::open(std::string_view wait_label) {
  config::Loaded loaded = load_();
  config_error_ = std::move(loaded.error);
  // A record that failed to load may be half-filled; nothing may act on it.
  if (!config_error_) config_ = std::move(loaded.config);
  wait_label_ = wait_label;
  waiting_ = std::make_unique<ui::Waiting>(out, out.errIsTerminal(), wait_label_);
}

void Context::account(audit::AuditLog audit, std::unique_ptr<telemetry::Recorder> telemetry) {
  audit_ = std::move(audit);
  // Destroys the previous recorder, so no client may exist yet: its observers would still point at
  // the old one.
  telemetry_ = std::move(telemetry);
}

Status Context::useJqFilter() {
  if (global.jq.empty()) return ok();
  // Set before the program is compiled, so present() picks the JSON document and tell() keeps
  // prompts off standard output.
  global.json = true;
  auto filter = ui::JqFilter::compile(global.jq);
  if (!filter) return filter.error();
  jq_filter_ = std::move(*filter);
  return ok();
}

Status Context::printDocument(const std::string& document) {
  if (!jq_filter_) {
    out.Print(document + "\n");
    return ok();
  }
  bool terminal = out.outIsTerminal();
  return jq_filter_->run(document, [&](std::string_view line) {
    // Raw strings may carry shop text: a terminal gets it made safe.
    out.Print(terminal ? ui::safe(line) : line);
    // Nothing more can arrive; the runner ends the run on the failed write.
    return !out.outFailed();
  });
}

std::unique_ptr<api::Client> Context::newClient(const config::Config& config, Access access) {
  api::Observers observers{.pass_ended =
                               [audit = &audit_, telemetry = telemetry_.get()](const RequestPass& pass) {
                                 audit->logRequestPass(pass);
                                 telemetry->trackApiRequest(pass);
                               },
                           .wants_result = audit_.enabled(),
                           .warn = [this](const Error& warning) { warn(warning); }};
  if (telemetry_->enabled()) observers.request_out = [telemetry = telemetry_.get()] { telemetry->requestIsOut(); };
  // A caller's abort flag takes precedence over the spinner and its interrupt flag. wait_began and
  // wait_ended are set as a pair: the test of the first stands for both.
  if (abort != nullptr) {
    observers.abort = abort;
    if (wait_began) {
      observers.transfer_started = [this] { wait_began(wait_label_); };
      observers.transfer_ended = [this] { wait_ended(); };
    }
  } else if (waiting_ && !ui_has_terminal_) {
    observers.transfer_started = [waiting = waiting_.get()] { waiting->begin(); };
    observers.transfer_ended = [waiting = waiting_.get()] { waiting->end(); };
    observers.abort = waiting_->interruptFlag();
  }
  api::Simulated simulated = access == Access::Public ? api::Simulated::AnyWrite : api::Simulated::SignedInWrite;
  return api::NewClient(config, global.dry_run, std::move(observers), api::kTimeLimit, simulated);
}

Result<api::Client*> Context::client(Access access) {
  if (config_error_) return *config_error_;
  if (access == Access::SignedIn && config_.Token.empty())
    return Error("not logged in. Please run 'tarvo login' first", ErrorKind::Unauthorized);
  // The first call fixes the client and its access rule; later calls get the same one, though the
  // sign-in check above runs each time.
  if (!client_) client_ = newClient(config_, access);
  return client_.get();
}

void Context::beforeWaiting() {
  telemetry_->writeHeldEvents();
  out.Flush();
}

void Context::tell(std::string_view text) {
  if (unattended) return;
  if (global.json)
    out.PrintToErr(text);
  else
    out.Print(text);
}

std::optional<std::string> Context::ask(std::string_view prompt) {
  // The prompt is written before beforeWaiting(), whose flush then makes it visible while the read
  // blocks.
  tell(prompt);
  beforeWaiting();
  return in_.readLine();
}

std::optional<std::string> Context::askHidden(std::string_view prompt) {
  tell(prompt);
  beforeWaiting();
  return in_.readHiddenLine();
}

std::optional<std::string> Context::readLine() {
  beforeWaiting();
  return in_.readLine();
}

std::optional<ui::BoundedLine> Context::readBoundedLine(size_t limit) {
  beforeWaiting();
  return in_.readBoundedLine(limit);
}

Status Context::confirm(std::string_view what, std::string_view question) {
  if (!asksBeforeWrites() || question.empty()) return ok();
  if (ask_before_write) return ask_before_write(std::string(what) + std::string(question)) ? ok() : declined();
  std::optional<std::string> answer = ask(std::string(what) + std::string(question) + " [y/N] ");
  // Ended with ctrl+d: the cursor still stands after the question.
  if (!answer) tell("\n");
  // End of input becomes an empty word and so cancels, as does a bare Enter; " Yes " is trimmed
  // and lowered to "yes" and goes on.
  std::string word = strings::toLower(strings::trimSpace(answer.value_or("")));
  if (word == "y" || word == "yes") return ok();
  return Error("Cancelled: nothing was sent.", ErrorKind::Cancelled);
}

Error declined() {
  return Error("Declined: the person did not confirm, and nothing was sent.", ErrorKind::Declined)
      .withHint("Ask the person whether they want this before calling again.");
}

std::string questionAbout(const char* question, std::string_view subject) {
  // Tested first, since a std::string cannot be built from null. The empty result makes confirm()
  // ask nothing.
  if (question == nullptr) return {};
  std::string text(question);
  if (size_t slot = text.find("%s"); slot != std::string::npos) text.replace(slot, 2, ui::safe(subject));
  return text;
}

std::vector<std::string> Context::readUnseenLines(size_t count) {
  beforeWaiting();
  return in_.readUnseenLines(count);
}

void Context::warn(const Error& warning) {
  // Held while printing too, so warnings from several threads come out one after another.
  std::lock_guard lock(warnings_mu_);
  if (holding_warnings_) {
    held_warnings_.push_back(warning);
    return;
  }
  out.PrintToErr(out.style().paint("\33[33m", "Warning: " + ui::safe(ui::sanitizeErrorMessage(warning.text()))) + "\n");
}

void Context::handTerminalToUi() {
  ui_has_terminal_ = true;
  std::lock_guard lock(warnings_mu_);
  holding_warnings_ = true;
}

void Context::printHeldWarnings() {
  std::vector<Error> held;
  {
    std::lock_guard lock(warnings_mu_);
    holding_warnings_ = false;
    // Taken out under the lock but printed after its release: warn() locks the same mutex, which
    // is not recursive. With the flag already cleared, warn() prints them instead of holding them
    // again.
    held.swap(held_warnings_);
  }
  for (const Error& warning : held) warn(warning);
}

bool Context::interrupted() const {
  if (abort != nullptr) return abort->load();
  // Before open() there is no waiting_, and the answer is false.
  return waiting_ && waiting_->interrupted();
}

void Context::reportError(const Error& error) {
  out.PrintError(error);
  telemetry_->markCommandError(error);
}

}  // namespace tarvo::cmd
