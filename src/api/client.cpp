#include "api/client.h"

#include <chrono>

#include "api/dry_run.h"
#include "common/strings.h"
#include "http/http.h"
#include "json/parse.h"
#include "redact/redact.h"

namespace tarvo::api {

namespace {

constexpr std::chrono::seconds kTimeLimit{30};
// A shop that answers 401 after every renewal must not keep a call busy.
constexpr int kRefreshesPerCall = 1;

std::string trimmedUpper(std::string_view method) { return strings::toUpper(strings::trimSpace(method)); }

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

std::vector<std::string> headersFor(const std::string& token) {
  std::vector<std::string> headers{"Content-Type: application/json"};
  if (!token.empty()) headers.push_back("Authorization: Bearer " + token);
  return headers;
}

// A transfer to the shop under the client's time limit, telling the
// observers when the request is out.
http::Request transfer(const Observers& observers, std::string method, std::string url, const std::string& token) {
  return {.method = std::move(method),
          .url = std::move(url),
          .headers = headersFor(token),
          .time_limit = kTimeLimit,
          .abort = observers.abort,
          .on_request_out = observers.request_out};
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

}  // namespace

Error DryRunError(DryRunDetails details) {
  std::string text = "dry-run: " + details.Method + " " + details.Endpoint;
  return Error(std::move(text), std::make_shared<const DryRunDetails>(std::move(details)));
}

const DryRunDetails* AsDryRunError(const Error& error) { return error.dryRun().get(); }

Client::Client(config::Config config, bool dry_run, Observers observers)
    : BaseURL(config.BaseURL), DryRun(dry_run), observers_(std::move(observers)), config_(std::move(config)) {}

std::unique_ptr<Client> NewClient(const config::Config& config, bool dry_run, Observers observers) {
  return std::make_unique<Client>(config, dry_run, std::move(observers));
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
  std::lock_guard lock(token_mu_);
  config_.Token = std::move(token);
  config_.RefreshToken = std::move(refresh_token);
  ++token_generation_;
  return config_.Save();
}

bool Client::shouldDryRun(std::string_view method, std::string_view endpoint) const {
  if (!DryRun) return false;
  std::string m = trimmedUpper(method);
  if (m == "GET" || m == "HEAD" || m == "OPTIONS") return false;
  std::string path = strings::trimSpace(endpoint);
  path = path.substr(0, path.find('?'));
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  return path != "shipping/estimate.php";
}

Status Client::request(std::string_view method, std::string_view endpoint, const std::optional<nlohmann::json>& body,
                       const ResultSink& sink) {
  return pass(method, endpoint, body, sink, kRefreshesPerCall);
}

Status Client::pass(std::string_view method, std::string_view endpoint, const std::optional<nlohmann::json>& body,
                    const ResultSink& sink, int refreshes_left) {
  RequestPass record{.method = std::string(method), .endpoint = std::string(endpoint)};
  if (body) record.request_body = *body;
  Status result = attempt(record, body, sink, refreshes_left);
  // A refreshed pass is not where the call failed; the repeated one reports that.
  if (record.outcome != PassOutcome::Refreshed) record.error = result;
  if (observers_.pass_ended) observers_.pass_ended(record);
  return result;
}

Status Client::attempt(RequestPass& record, const std::optional<nlohmann::json>& body, const ResultSink& sink,
                       int refreshes_left) {
  auto end = [&record](PassOutcome outcome, Status status) {
    record.outcome = outcome;
    return status;
  };
  if (shouldDryRun(record.method, record.endpoint))
    return end(PassOutcome::Simulated, DryRunError({trimmedUpper(record.method), record.endpoint,
                                                    body ? redact::SanitizeValue(*body) : nlohmann::json(nullptr)}));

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
  http::Request http = transfer(observers_, record.method, BaseURL + "/" + record.endpoint, sent_token);
  http.body = std::move(encoded_body);
  http::Response response;
  if (auto err = sendObserved(observers_, http, response)) return end(PassOutcome::TransportError, err);
  record.status_code = static_cast<int>(response.status);
  record.response_body = std::move(response.body);

  if (response.status == 401 && record.endpoint != "refresh.php" && refreshes_left > 0) {
    auto renewed = tryRefresh(generation, sent_token);
    if (!renewed) return end(PassOutcome::BadEnvelope, renewed.error());
    if (*renewed) {
      Status repeated = pass(record.method, record.endpoint, body, sink, refreshes_left - 1);
      record.outcome = PassOutcome::Refreshed;
      return repeated;
    }
  }

  Envelope envelope;
  ErrorKind refused = response.status == 401 ? ErrorKind::Unauthorized : ErrorKind::Shop;
  if (auto err = decodeEnvelope(record.response_body, record.response_value, envelope)) {
    if (response.status == 200)
      return end(PassOutcome::BadEnvelope, err->wrapped("failed to parse response: ").as(ErrorKind::BadResponse));
    ErrorKind kind = response.status == 401 ? ErrorKind::Unauthorized : ErrorKind::BadResponse;
    return end(PassOutcome::BadEnvelope,
               Error("HTTP " + std::to_string(response.status) + ": " + record.response_body, kind));
  }
  if (!envelope.ok) return end(PassOutcome::ShopError, Error("API error: " + envelope.error, refused));
  if (!sink) return end(PassOutcome::SuccessWithoutResult, ok());
  if (auto err = sink(record.response_value, record.result))
    return end(PassOutcome::ResultError, err->as(ErrorKind::BadResponse));
  return end(PassOutcome::SuccessWithResult, ok());
}

bool Client::adoptRenewalOfAnotherProcess(const config::Config& saved, const std::string& rejected_token) {
  if (saved.BaseURL != BaseURL || saved.Token.empty() || saved.Token == rejected_token) return false;
  if (!validToken(saved.Token)) return false;
  std::lock_guard lock(token_mu_);
  config_.Token = saved.Token;
  config_.RefreshToken = saved.RefreshToken;
  ++token_generation_;
  return true;
}

Result<bool> Client::tryRefresh(uint64_t seen_generation, const std::string& rejected_token) {
  std::lock_guard refresh_lock(refresh_mu_);
  std::string refresh_token;
  {
    // Another pass renewed the token while this one waited: use that one.
    std::lock_guard lock(token_mu_);
    if (token_generation_ != seen_generation) return true;
    refresh_token = config_.RefreshToken;
  }
  // Runs whose token expired together renew one at a time: a shop that
  // rotates refresh tokens accepts each one once, so the later runs take
  // what the first one saved instead of trading a spent refresh token.
  config::RenewalLock across_processes;
  config::Loaded saved = config::Load();
  if (!saved.error) {
    if (adoptRenewalOfAnotherProcess(saved.config, rejected_token)) return true;
    if (saved.config.BaseURL == BaseURL && !saved.config.RefreshToken.empty())
      refresh_token = saved.config.RefreshToken;
  }
  if (refresh_token.empty()) return false;

  http::Request http = transfer(observers_, "POST", BaseURL + "/refresh.php", "");
  http.body = json::toJson(nlohmann::json{{"refresh_token", refresh_token}}, json::Layout::Compact);
  http::Response response;
  if (sendObserved(observers_, http, response)) return false;

  nlohmann::json document;
  RefreshResponse refreshed;
  if (json::parse(response.body, document) || json::decode(document, refreshed) || !refreshed.ok) return false;
  if (!validToken(refreshed.token) || !validToken(refreshed.refresh_token))
    return Error("token refresh: the shop sent a token with control characters or spaces; it was not used",
                 ErrorKind::BadResponse);
  std::lock_guard lock(token_mu_);
  if (!refreshed.token.empty()) config_.Token = refreshed.token;
  if (!refreshed.refresh_token.empty()) config_.RefreshToken = refreshed.refresh_token;
  ++token_generation_;
  // This run goes on with the new token either way; without the saved copy
  // the next run would find itself signed out, so the user hears of it.
  if (auto err = config_.Save()) warn(err->wrapped("the renewed sign-in could not be saved: "));
  return true;
}

}  // namespace tarvo::api
