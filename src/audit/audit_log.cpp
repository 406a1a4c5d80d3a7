#include "audit/audit_log.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "common/log_file.h"
#include "common/strings.h"
#include "common/utf8.h"
#include "config/config.h"
#include "redact/redact.h"

namespace tarvo::audit {

namespace {

// What a dry run reports as the shop's answer.
nlohmann::json simulatedResponse() {
  return {{"ok", true}, {"dry_run", true}, {"message", "request simulated; no changes were made"}};
}

// `text` cut between characters at kMaxValueBytes, saying how much was
// left out.
void bound(std::string& text) {
  if (text.size() <= kMaxValueBytes) return;
  const size_t kept = utf8::cutBetweenCharacters(text, kMaxValueBytes).size();
  const size_t left_out = text.size() - kept;
  text.resize(kept);
  text += "... (" + std::to_string(left_out) + " more bytes)";
}

void boundStrings(nlohmann::json& value) {
  if (value.is_string()) {
    bound(value.get_ref<std::string&>());
  } else if (value.is_structured()) {
    for (nlohmann::json& item : value) boundStrings(item);
  }
}

bool succeeded(PassOutcome outcome) {
  return outcome == PassOutcome::Simulated || outcome == PassOutcome::SuccessWithResult ||
         outcome == PassOutcome::SuccessWithoutResult;
}

nlohmann::json responseOf(const RequestPass& pass) {
  switch (pass.outcome) {
    case PassOutcome::Simulated: return simulatedResponse();
    // Not an envelope, but it may still be JSON that names a token.
    case PassOutcome::BadEnvelope: return redact::redactRawBody(pass.response_body);
    case PassOutcome::ShopError:
    case PassOutcome::ResultError:
    case PassOutcome::SuccessWithoutResult: return pass.response_value;
    case PassOutcome::SuccessWithResult: return pass.result;
    default: return nullptr;
  }
}

}  // namespace

std::string DefaultPath() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return {};
  return (std::filesystem::path(home) / ".tarvo" / "logs" / "audit.log").string();
}

AuditLog::AuditLog(bool enabled, std::string_view path, std::string_view command)
    : command_(strings::trimSpace(command)) {
  if (!enabled) return;
  path_ = strings::trimSpace(path);
  if (path_.empty()) path_ = DefaultPath();
}

// Stamps the entry, fills in the command, redacts what is not redacted yet
// and appends the line.
void AuditLog::append(Entry entry, bool response_redacted) const {
  if (path_.empty()) return;
  entry.Timestamp = logfile::formatTimestamp(std::chrono::system_clock::now());
  if (entry.Command.empty()) entry.Command = command_;
  entry.RequestBody = redact::SanitizeValue(entry.RequestBody);
  // A large answer redacted again would be held three times over at once.
  if (!response_redacted) entry.Response = redact::SanitizeValue(entry.Response);
  entry.Error = redact::sanitizeString(redact::maskUserInfo(entry.Error));
  // After redaction, which must see a secret whole to recognise it.
  bound(entry.Endpoint);
  bound(entry.Error);
  boundStrings(entry.RequestBody);
  boundStrings(entry.Response);
  std::string line = json::toJson(entry, json::Layout::Compact);
  if (line.empty()) return;
  logfile::appendLine(path_, line, config::MakeConfigDirFor);
}

void AuditLog::log(Entry entry) const { append(std::move(entry), false); }

void AuditLog::logRequestPass(const RequestPass& pass) const {
  if (pass.outcome == PassOutcome::Refreshed || pass.outcome == PassOutcome::EncodingFailure) return;
  bool simulated = pass.outcome == PassOutcome::Simulated;
  Entry entry;
  entry.Method = strings::toUpper(strings::trimSpace(pass.method));
  entry.Endpoint = pass.endpoint;
  entry.DryRun = simulated;
  entry.Simulated = simulated;
  entry.StatusCode = pass.status_code;
  entry.DurationMS =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pass.started).count();
  entry.Success = succeeded(pass.outcome);
  entry.RequestBody = pass.request_body;
  entry.Response = responseOf(pass);
  if (!entry.Success && pass.error) entry.Error = pass.error->text();
  append(std::move(entry), pass.outcome == PassOutcome::SuccessWithResult);
}

}  // namespace tarvo::audit
