#include "api/client.h"

#include <chrono>

#include "api/dry_run.h"
#include "common/strings.h"
#include "http/http.h"
#include "json/parse.h"
#include "redact/redact.h"

namespace tarvo::api {

namespace {

// A shop that answers 401 after every renewal must not keep a call busy.
constexpr int kRefreshesPerCall = 1;

// The shop's envelope: `ok` and, on failure, `error`.
struct Envelope {
  bool ok = false;
  std::string error;
  static constexpr auto fields() {
    return std::tuple{json::field("ok", &Envelope::ok), json::field("error", &Envelope::error)};
  }
};

Status decodeEnvelope(const std::string& body, nlohmann::json& document, Envelope& envelope) {
  if (auto err = json::parse(body, document)) return err;
  if (!document.is_object() && !document.is_null())
    return Error(
        "json: cannot decode " + std::string(document.is_array() ? "list" : "a scalar") + " into the response envelope",
        ErrorKind::BadResponse);
  if (auto err = json::decode(document, envelope)) return err->as(ErrorKind::BadResponse);
  return ok();
}

// How a refusal with HTTP `status` counts: a refused sign-in, a request the
// shop holds back for a while (its answer to too many attempts), or any
// other objection of the shop (`otherwise`).
ErrorKind refusalKind(long status, ErrorKind otherwise) {
  if (status == 401) return ErrorKind::Unauthorized;
  if (status == 429) return ErrorKind::Throttled;
  return otherwise;
}

// The shop's words on a request it holds back, with the wait its
// Retry-After header asks for when the words do not already give it.
std::string withWait(std::string words, int64_t retry_after_seconds) {
  if (retry_after_seconds <= 0) return words;
  std::string wait = "try again in " + std::to_string(retry_after_seconds) + " s";
  if (words.find(wait) == std::string::npos) words += "; " + wait;
  return words;
}

Error addressTooLong(std::string_view endpoint, size_t bytes) {
  return Error("the request to " + std::string(endpoint.substr(0, endpoint.find('?'))) +
                   " is too long to send: its address would be " + std::to_string(bytes) + " bytes, more than the " +
                   std::to_string(kMaxAddressBytes) + " a shop is sure to accept",
               ErrorKind::BadInput);
}

std::vector<std::string> headersFor(const std::string& token) {
  std::vector<std::string> headers{"Content-Type: application/json"};
  if (!token.empty()) headers.push_back("Authorization: Bearer " + token);
  return headers;
}

// Sends `request`, telling the observers when the wait on the shop begins
// and ends.
Status sendObserved(const Observers& observers, const http::Request& request, http::Response& response) {
  if (observers.transfer_started) observers.transfer_started();
  Status sent = http::send(request, response);
  if (observers.transfer_ended) observers.transfer_ended();
  return sent;
}

// The refresh exchange's answer.
struct RefreshResponse {
  bool ok = false;
  std::string token;
  std::string refresh_token;
  static constexpr auto fields() {
    return std::tuple{json::field("ok", &RefreshResponse::ok), json::field("token", &RefreshResponse::token),
                      json::field("refresh_token", &RefreshResponse::refresh_token)};
  }
};

// Trades `refresh_token` in `request`; false when the shop refused it, could
// not be reached or answered anything but new tokens.
bool tradeRefreshToken(const Observers& observers, http::Request request, const std::string& refresh_token,
                       RefreshResponse& refreshed) {
  request.body = json::toJson(nlohmann::json{{"refresh_token", refresh_token}}, json::Layout::Compact);
  http::Response response;
  if (sendObserved(observers, request, response)) return false;
  nlohmann::json document;
  return !json::parse(response.body, document) && !json::decode(document, refreshed) && refreshed.ok;
}

// Where the saved configuration stands for a client of `base_url` whose
// access token `rejected` the shop has just refused.
enum class SavedSession {
  Gone,     // signed out, unreadable, or pointed at another shop: nothing to renew
  Renewed,  // another process saved a newer token since: it is taken
  Refused,  // it still holds the refused token: this process renews it
};

SavedSession standingOf(const config::Loaded& saved, const std::string& base_url, const std::string& rejected) {
  const config::Config& config = saved.config;
  if (saved.error || config.BaseURL != base_url || config.Token.empty() || !validToken(config.Token))
    return SavedSession::Gone;
  if (config.Token != rejected) return SavedSession::Renewed;
  return config.RefreshToken.empty() ? SavedSession::Gone : SavedSession::Refused;
}

std::chrono::milliseconds leftUntil(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return std::max(left, std::chrono::milliseconds(1));
}

}  // namespace

Error DryRunError(DryRunDetails details) {
  std::string text = "dry-run: " + details.Method + " " + details.Endpoint;
  return Error(std::move(text), std::make_shared<const DryRunDetails>(std::move(details)));
}

const DryRunDetails* AsDryRunError(const Error& error) { return error.dryRun().get(); }

Client::Client(config::Config config, bool dry_run, Observers observers, std::chrono::milliseconds time_limit,
               Simulated simulated)
    : BaseURL(config.BaseURL),
      DryRun(dry_run),
      observers_(std::move(observers)),
      time_limit_(time_limit),
      simulated_(simulated),
      max_answer_bytes_(config::maxAnswerBytes(config)),
      config_(std::move(config)) {}

std::unique_ptr<Client> NewClient(const config::Config& config, bool dry_run, Observers observers,
                                  std::chrono::milliseconds time_limit, Simulated simulated) {
  return std::make_unique<Client>(config, dry_run, std::move(observers), time_limit, simulated);
}

http::Request Client::transfer(std::string method, std::string url, const std::string& token,
                               std::chrono::milliseconds time_limit) const {
  return {.method = std::move(method),
          .url = std::move(url),
          .headers = headersFor(token),
          .time_limit = time_limit,
          .max_answer_bytes = max_answer_bytes_,
          .abort = observers_.abort,
          .on_request_out = observers_.request_out};
}

std::string Client::Token() const {
  std::lock_guard lock(token_mu_);
  return config_.Token;
}

std::string Client::RefreshToken() const {
  std::lock_guard lock(token_mu_);
  return config_.RefreshToken;
}

bool validToken(std::string_view token) {
  for (unsigned char c : token)
    if (c <= ' ' || c == 0x7F) return false;
  return true;
}

Status Client::StoreTokens(std::string token, std::string refresh_token) {
  if (!validToken(token) || !validToken(refresh_token))
    return Error("the shop sent a token with control characters or spaces; it was not saved", ErrorKind::BadResponse);
  // Waits for a renewal in another process, which would otherwise save its
  // tokens over these (over a sign-out, say).
  config::RenewalLock across_processes(std::chrono::steady_clock::now() + time_limit_, observers_.abort);
  if (Status waited = wasLockedOut(across_processes)) return *waited;
  std::lock_guard lock(token_mu_);
  config_.Token = std::move(token);
  config_.RefreshToken = std::move(refresh_token);
  ++token_generation_;
  return config_.Save();
}

Status Client::request(Method method, std::string_view endpoint, const std::optional<nlohmann::json>& body,
                       const ResultSink& sink) {
  return pass(method, endpoint, body, sink, kRefreshesPerCall);
}

Status Client::pass(Method method, std::string_view endpoint, const std::optional<nlohmann::json>& body,
                    const ResultSink& sink, int refreshes_left) {
  RequestPass record{.method = std::string(method.name), .endpoint = std::string(endpoint)};
  if (body) record.request_body = *body;
  Status result = attempt(method, record, body, sink, refreshes_left);
  // A refreshed pass is not where the call failed; the repeated one reports that.
  if (record.outcome != PassOutcome::Refreshed) record.error = result;
  if (observers_.pass_ended) observers_.pass_ended(record);
  return result;
}

Status Client::attempt(Method method, RequestPass& record, const std::optional<nlohmann::json>& body,
                       const ResultSink& sink, int refreshes_left) {
  auto end = [&record](PassOutcome outcome, Status status) {
    record.outcome = outcome;
    return status;
  };
  if (DryRun && method.writes) {
    if (simulated_ == Simulated::SignedInWrite && Token().empty())
      return end(PassOutcome::EncodingFailure,
                 Error("not logged in. Please run 'tarvo login' first", ErrorKind::Unauthorized));
    // The body as it would go out, secrets replaced: a number keeps its
    // type, so a 64-bit quantity is shown exact, not through a double.
    return end(PassOutcome::Simulated,
               DryRunError({record.method, record.endpoint,
                            body ? redact::sanitizeRecursive(*body) : nlohmann::json(nullptr)}));
  }
  std::string url = BaseURL + "/" + record.endpoint;
  if (url.size() > kMaxAddressBytes)
    return end(PassOutcome::EncodingFailure, addressTooLong(record.endpoint, url.size()));

  std::optional<std::string> encoded_body;
  if (body) {
    encoded_body = json::toJson(*body, json::Layout::Compact);
    if (encoded_body->empty())
      return end(PassOutcome::EncodingFailure, Error("json: unsupported value in request body"));
  }
  uint64_t generation;
  std::string sent_token;
  {
    std::lock_guard lock(token_mu_);
    sent_token = config_.Token;
    generation = token_generation_;
  }
  if (!validToken(sent_token))
    return end(PassOutcome::EncodingFailure,
               Error("the saved access token holds control characters or spaces; run 'tarvo login' again",
                     ErrorKind::Configuration));
  http::Request http = transfer(record.method, std::move(url), sent_token, time_limit_);
  http.body = std::move(encoded_body);
  http::Response response;
  if (auto err = sendObserved(observers_, http, response)) return end(PassOutcome::TransportError, err);
  record.status_code = static_cast<int>(response.status);
  record.response_body = std::move(response.body);

  if (response.status == 401 && record.endpoint != "refresh.php" && refreshes_left > 0) {
    auto renewed = tryRefresh(generation, sent_token);
    if (!renewed) return end(PassOutcome::BadEnvelope, renewed.error());
    // Interrupted meanwhile, the request is not sent again: the refusal
    // stands, and the caller reports the interruption.
    if (*renewed && !aborted()) {
      Status repeated = pass(method, record.endpoint, body, sink, refreshes_left - 1);
      record.outcome = PassOutcome::Refreshed;
      return repeated;
    }
  }

  Envelope envelope;
  if (auto err = decodeEnvelope(record.response_body, record.response_value, envelope)) {
    if (response.status == 200)
      return end(PassOutcome::BadEnvelope, err->wrapped("failed to parse response: ").as(ErrorKind::BadResponse));
    // Error texts reach the terminal and the audit log: only a redacted
    // excerpt of the body goes into one.
    return end(PassOutcome::BadEnvelope,
               Error("HTTP " + std::to_string(response.status) + ": " + redact::quoteRawBody(record.response_body),
                     refusalKind(response.status, ErrorKind::BadResponse)));
  }
  // A large answer is held once at a time where it can be: the raw body
  // serves a broken envelope only, the decoded document the outcomes
  // before the record is filled.
  std::string().swap(record.response_body);
  if (!envelope.ok)
    return end(PassOutcome::ShopError, Error("API error: " + withWait(envelope.error, response.retry_after_seconds),
                                             refusalKind(response.status, ErrorKind::Shop)));
  if (!sink) return end(PassOutcome::SuccessWithoutResult, ok());
  if (auto err = sink(record.response_value, record.result))
    return end(PassOutcome::ResultError, err->as(ErrorKind::BadResponse));
  nlohmann::json().swap(record.response_value);
  return end(PassOutcome::SuccessWithResult, ok());
}

Result<bool> Client::tryRefresh(uint64_t seen_generation, const std::string& rejected_token) {
  std::lock_guard refresh_lock(refresh_mu_);
  {
    std::lock_guard lock(token_mu_);
    // Another pass renewed the token while this one waited: use that one.
    if (token_generation_ != seen_generation) return true;
    // A client made without a refresh token (the sign-in's own) has no
    // session to renew, nor one to take over from the saved configuration.
    if (config_.RefreshToken.empty()) return false;
  }
  // Runs whose token expired together renew one at a time: a shop that
  // rotates refresh tokens accepts each one once, so the later runs take
  // what the first one saved instead of trading a spent refresh token. The
  // lock is held until the new tokens are saved, so a sign-out cannot fall
  // between reading the configuration and writing it.
  auto deadline = std::chrono::steady_clock::now() + time_limit_;
  config::RenewalLock across_processes(deadline, observers_.abort);
  if (Status waited = wasLockedOut(across_processes)) return *waited;
  config::Loaded saved = config::Load();
  switch (standingOf(saved, BaseURL, rejected_token)) {
    case SavedSession::Gone: return false;
    case SavedSession::Renewed: useTokensOf(saved.config); return true;
    case SavedSession::Refused: break;
  }
  http::Request renewal = transfer("POST", BaseURL + "/refresh.php", "", leftUntil(deadline));
  // Once sent, the old refresh token is spent at the shop: an answer left
  // unread would sign the customer out for good. So an interrupt lets the
  // renewal end (within its time limit) and its tokens be saved first.
  renewal.abort = nullptr;
  RefreshResponse refreshed;
  if (!tradeRefreshToken(observers_, std::move(renewal), saved.config.RefreshToken, refreshed)) return false;
  if (!validToken(refreshed.token) || !validToken(refreshed.refresh_token))
    return Error("token refresh: the shop sent a token with control characters or spaces; it was not used",
                 ErrorKind::BadResponse);
  // Saved over the file as it is now, so that whatever else changed in it
  // since this run began stays.
  config::Config renewed = std::move(saved.config);
  if (!refreshed.token.empty()) renewed.Token = refreshed.token;
  if (!refreshed.refresh_token.empty()) renewed.RefreshToken = refreshed.refresh_token;
  useTokensOf(renewed);
  // This run goes on with the new token either way; without the saved copy
  // the next run would find itself signed out, so the user hears of it.
  if (auto err = renewed.Save()) warn(err->wrapped("the renewed sign-in could not be saved: "));
  return true;
}

Status Client::wasLockedOut(const config::RenewalLock& lock) const {
  if (!lock.gaveUp()) return ok();
  if (aborted()) return Error("interrupted while another tarvo process renewed the sign-in", ErrorKind::Interrupted);
  return Error("timeout: another tarvo process kept the sign-in locked for " + std::to_string(time_limit_.count()) +
                   " ms while renewing it",
               ErrorKind::Timeout);
}

void Client::useTokensOf(const config::Config& renewed) {
  std::lock_guard lock(token_mu_);
  config_.Token = renewed.Token;
  config_.RefreshToken = renewed.RefreshToken;
  ++token_generation_;
}

}  // namespace tarvo::api
