#include "cmd/context.h"

namespace tarvo::cmd {

Context::Context(const GlobalOptions& global, ui::Printer& out, config::Loaded loaded, std::string command_path)
    : global(global), out(out), command_path(std::move(command_path)), config_error_(std::move(loaded.error)) {
  // A record that failed to load may be half-filled; nothing may act on it.
  if (!config_error_) config_ = std::move(loaded.config);
}

Result<api::Client*> Context::client() {
  if (config_error_) return *config_error_;
  if (!client_) {
    client_ = api::NewClient(config_, global.dry_run);
    client_->SetWarningSink([this](const Error& warning) {
      out.PrintToErr(out.style().paint("\33[33m", "Warning: " + ui::safe(ui::sanitizeErrorMessage(warning.text()))) +
                     "\n");
    });
  }
  return client_.get();
}

Result<api::Client*> Context::signedInClient() {
  if (config_error_) return *config_error_;
  if (config_.Token.empty()) return Error("not logged in. Please run 'tarvo login' first", ErrorKind::Unauthorized);
  return client();
}

}  // namespace tarvo::cmd
