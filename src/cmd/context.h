// What every command action receives: the global options, where output
// goes, the configuration loaded once for the run, and the API client built
// on it.
#pragma once

#include <memory>
#include <string>

#include "api/client.h"
#include "config/config.h"
#include "json/record.h"
#include "ui/output.h"

namespace tarvo::cmd {

// The persistent flags of the root, filled by the parser.
struct GlobalOptions {
  bool json = false;
  bool dry_run = false;
  bool no_telemetry = false;
  std::string telemetry_endpoint;
  std::string audit_log;
  bool no_audit_log = false;
};

class Context {
 public:
  Context(const GlobalOptions& global, ui::Printer& out, config::Loaded loaded, std::string command_path);

  const GlobalOptions& global;
  ui::Printer& out;
  const std::string command_path;  // "tarvo cart add": names, not aliases
  // Written to standard output after the runner's error line when the action
  // fails: a next step for the user, such as where to register.
  std::string error_hint;

  // The configuration of this run: defaults where the file had nothing,
  // an empty record when it could not be loaded (configError() says why).
  const config::Config& config() const { return config_; }
  const Status& configError() const { return config_error_; }

  // The client on this run's configuration, built on first use; the
  // configuration's error when it could not be loaded.
  Result<api::Client*> client();
  // As client(), for commands that need a signed-in user: no access token
  // is an error before anything is sent.
  Result<api::Client*> signedInClient();

  // The record as indented JSON and a newline.
  template <class T>
  void printJson(const T& record) {
    out.Print(json::toJson(record) + "\n");
  }

 private:
  config::Config config_;
  Status config_error_;
  std::unique_ptr<api::Client> client_;
};

// Whether a command needs a signed-in user before it may send anything.
enum class Access { Public, SignedIn };

// The frame of a command that sends one request and shows its answer:
// `call(client)` returns the decoded record, printed as JSON with --json
// and otherwise as `render(record, style)` writes it.
template <class Call, class Render>
Status showResult(Context& context, Access access, Call call, Render render) {
  auto client = access == Access::SignedIn ? context.signedInClient() : context.client();
  if (!client) return client.error();
  auto response = call(**client);
  if (!response) return response.error();
  if (context.global.json)
    context.printJson(*response);
  else
    context.out.Print(render(*response, context.out.style()));
  return ok();
}

}  // namespace tarvo::cmd
