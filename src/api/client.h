// The one request operation behind every shop call: envelope, error
// texts, bearer token and its renewal. The client records nothing itself:
// whoever builds it passes the observers of its requests (the audit log and
// telemetry subscribe there).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "common/request_pass.h"
#include "common/secret.h"
#include "config/config.h"
#include "json/record.h"
#include "redact/redact.h"

namespace tarvo::http {
struct Request;
}

namespace tarvo::api {

// Who watches a client's requests. Every member may be empty. They are
// called on the thread that sends the request, so a client shared between
// threads needs observers that are safe to call from several at once.
struct Observers {
  // One call per pass of a request, when the pass has ended.
  std::function<void(const RequestPass&)> pass_ended;
  // Whether `pass_ended` reads RequestPass::result; without it the client
  // skips building that redacted copy of the decoded record.
  bool wants_result = false;
  // Once per transfer, when the request has gone out and the answer is
  // awaited: for work that can hide behind the shop's time.
  std::function<void()> request_out;
  // Around every transfer to the shop, renewals included: before it starts
  // and once it has ended, whatever the outcome.
  std::function<void()> transfer_started;
  std::function<void()> transfer_ended;
  // When set and true, transfers are abandoned, in flight or about to start.
  const std::atomic<bool>* abort = nullptr;
  // What went wrong without failing the call, such as a renewed sign-in
  // that could not be saved.
  std::function<void(const Error&)> warn;
};

// How long one exchange with the shop may take; a renewal of the sign-in,
// waiting for another process's included, has as long again.
inline constexpr std::chrono::milliseconds kTimeLimit{30000};

// The longest request address sent (base URL, endpoint and query): 8 KiB,
// what web servers commonly accept as a request line's target. A longer
// one is refused before anything is sent (kind BadInput), naming the
// endpoint, where a server would answer with an error of its own or cut it.
inline constexpr size_t kMaxAddressBytes = 8192;

// A request's method as sent, and whether it changes what the shop keeps.
// Stated where the request is defined (the area functions), it is what
// --dry-run decides by: a write is simulated, a read is sent.
struct Method {
  std::string_view name;
  bool writes;
};
inline constexpr Method kGet{"GET", false};
inline constexpr Method kPost{"POST", true};
// A POST that changes nothing the shop keeps (an estimate): sent under
// --dry-run too.
inline constexpr Method kPostReading{"POST", false};

// Which writes a client under --dry-run simulates.
enum class Simulated {
  AnyWrite,
  // Only with an access token to send: the shop refuses these writes
  // without one, so a simulation without one is refused as the shop would
  // refuse the write (kind Unauthorized) instead of promising a change the
  // real run could not make.
  SignedInWrite,
};

// Safe to share between threads: the tokens live in the client's own copy
// of the configuration, read and replaced under its lock, and the file is
// saved under that lock too, so no reader sees a half-written record.
//
// A refused access token is renewed only while the saved configuration
// still holds this client's session: signed out there (or pointed at
// another shop), the refusal stands and nothing is saved; renewed there by
// another process, that renewal is taken. A client made without a refresh
// token never renews nor takes another's tokens.
class Client {
 public:
  // Decodes the whole response document into the caller's record and hands
  // back that record as a redacted generic value for the audit log.
  using ResultSink = std::function<Status(const nlohmann::json&, nlohmann::json& filled)>;

  // The answers it accepts are at most config::maxAnswerBytes(config) long.
  Client(config::Config config, bool dry_run, Observers observers = {},
         std::chrono::milliseconds time_limit = kTimeLimit, Simulated simulated = Simulated::AnyWrite);

  const std::string BaseURL;
  const bool DryRun;

  std::string Token() const;
  std::string RefreshToken() const;

  // Replaces both tokens and saves the configuration (sign-in, sign-out),
  // after any renewal in progress in another process (a Timeout error when
  // that takes longer than the time limit). A token that could not travel
  // in a header safely is refused unsaved.
  Status StoreTokens(std::string token, std::string refresh_token);

  // Sends one request; on success the record has been filled from the
  // response. `body` empty: the request has none.
  template <class Result>
  Status Request(Method method, std::string_view endpoint, const std::optional<nlohmann::json>& body, Result* result) {
    ResultSink sink;
    if (result != nullptr)
      sink = [result, wanted = observers_.wants_result](const nlohmann::json& doc, nlohmann::json& filled) {
        Status status = decodeResult(doc, *result);
        if (!status && wanted) filled = redact::SanitizeValue(*result);
        return status;
      };
    return request(method, endpoint, body, sink);
  }
  Status Request(Method method, std::string_view endpoint, const std::optional<nlohmann::json>& body = {}) {
    return request(method, endpoint, body, nullptr);
  }

 private:
  template <class Result>
  static Status decodeResult(const nlohmann::json& doc, Result& result) {
    if constexpr (std::is_same_v<Result, nlohmann::json>) {
      result = doc;
      return ok();
    } else {
      return json::decode(doc, result);
    }
  }

  Status request(Method method, std::string_view endpoint, const std::optional<nlohmann::json>& body,
                 const ResultSink& sink);
  // One pass: sends, renews the token once on 401, decodes; tells the
  // observers how it ended.
  Status pass(Method method, std::string_view endpoint, const std::optional<nlohmann::json>& body,
              const ResultSink& sink, int refreshes_left);
  Status attempt(Method method, RequestPass& record, const std::optional<nlohmann::json>& body, const ResultSink& sink,
                 int refreshes_left);
  // Trades the saved refresh token for a new access token; true when the
  // shop handed one out, or another pass of this process (since
  // `seen_generation`) or another process (the saved token is no longer
  // `rejected_token`) already renewed it; false when there is no session
  // to renew. An error when the shop's answer holds a token that must not
  // be sent, or when another process kept the renewal to itself past the
  // time limit (kind Timeout).
  Result<bool> tryRefresh(uint64_t seen_generation, const std::string& rejected_token);
  // Why the wait for the lock on the saved tokens ended without it, if it
  // did: the time limit (kind Timeout) or the user's interrupt (kind
  // Interrupted).
  Status wasLockedOut(const config::RenewalLock& lock) const;
  // Sends the tokens of `renewed` from now on.
  void useTokensOf(const config::Config& renewed);
  // A transfer to the shop, told to the observers once it is out.
  http::Request transfer(std::string method, std::string url, const std::string& token,
                         std::chrono::milliseconds time_limit) const;
  void warn(const Error& error) const {
    if (observers_.warn) observers_.warn(error);
  }
  bool aborted() const { return observers_.abort != nullptr && observers_.abort->load(); }
  const Observers observers_;
  const std::chrono::milliseconds time_limit_;
  const Simulated simulated_;
  const int64_t max_answer_bytes_;
  mutable std::mutex token_mu_;
  config::Config config_;  // guarded by token_mu_
  uint64_t token_generation_ = 0;
  std::mutex refresh_mu_;
};

std::unique_ptr<Client> NewClient(const config::Config& config, bool dry_run, Observers observers = {},
                                  std::chrono::milliseconds time_limit = kTimeLimit,
                                  Simulated simulated = Simulated::AnyWrite);

// Whether `token` may travel in an Authorization header: no control
// characters and no spaces, which could end the header and start another.
bool validToken(std::string_view token);

// The wire form of one request: what is sent, not what the answer is read
// into. The area functions build these, so that a caller reading the same
// answer into records of its own (the full-screen UI's facade) sends
// exactly what the commands send.
struct RequestForm {
  Method method;
  std::string endpoint;
  std::optional<nlohmann::json> body;
};

// One request whose answer decodes into a fresh `Response`: the shape of
// every per-area request function.
template <class Response>
Result<Response> call(Client& client, Method method, std::string_view endpoint,
                      const std::optional<nlohmann::json>& body = std::nullopt) {
  Response response;
  if (auto err = client.Request(method, endpoint, body, &response)) return *err;
  return response;
}

template <class Response>
Result<Response> call(Client& client, const RequestForm& form) {
  return call<Response>(client, form.method, form.endpoint, form.body);
}

// As call(), for a body that carries passwords in its `secret_members`:
// they are overwritten once the request has been sent.
template <class Response>
Result<Response> callWithSecrets(Client& client, Method method, std::string_view endpoint, nlohmann::json body,
                                 std::initializer_list<const char*> secret_members) {
  Result<Response> answer = call<Response>(client, method, endpoint, body);
  for (const char* member : secret_members) secret::wipe(body[member].get_ref<std::string&>());
  return answer;
}

}  // namespace tarvo::api
