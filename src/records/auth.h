// What the sign-in and session area of the shop API answers: a CLI session
// token, the sign-in, its revocation, renewal and description.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "json/record.h"
#include "records/codes.h"

namespace tarvo::api {

struct sessionResponse {
  bool ok = false;
  std::string token;  // a new CLI session token, not yet signed in
  static constexpr auto fields() {
    return std::tuple{json::field("ok", &sessionResponse::ok, codes::kOk),
                      json::field("token", &sessionResponse::token, "a new session token, not yet signed in")};
  }
};

struct LoginUser {
  std::string email, name, phone, address;  // address: the default shipping address
  static constexpr auto fields() {
    return std::tuple{json::field("email", &LoginUser::email, "sign-in email"),
                      json::field("name", &LoginUser::name, "full name"),
                      json::field("phone", &LoginUser::phone, "phone number"),
                      json::field("address", &LoginUser::address, "default shipping address")};
  }
};

struct loginResponse {
  bool ok = false;
  std::string message;
  LoginUser user;
  // Belongs in the configuration only: whoever prints this record clears
  // it first, and an empty one is left out of the JSON form.
  std::string refresh_token;
  std::string refresh_expires_at;
  static constexpr auto fields() {
    using json::Omit;
    return std::tuple{
        json::field("ok", &loginResponse::ok, codes::kOk),
        json::field("message", &loginResponse::message, "the shop's message"),
        json::field("user", &loginResponse::user, "the signed-in customer"),
        json::field("refresh_token", &loginResponse::refresh_token, Omit::WhenEmpty, "never shown"),
        json::field("refresh_expires_at", &loginResponse::refresh_expires_at, Omit::WhenEmpty, "never shown")};
  }
};

struct revokeResponse {
  bool ok = false;
  std::string error, message;
  static constexpr auto fields() {
    using json::Omit;
    return std::tuple{
        json::field("ok", &revokeResponse::ok, codes::kOk),
        json::field("error", &revokeResponse::error, Omit::WhenEmpty, "why the shop refused; left out on success"),
        json::field("message", &revokeResponse::message, Omit::WhenEmpty, "the shop's message; left out when none")};
  }
};

struct refreshResponse {
  bool ok = false;
  std::string token;
  std::string refresh_token;  // empty when the shop keeps the old one
  static constexpr auto fields() {
    return std::tuple{json::field("ok", &refreshResponse::ok, codes::kOk),
                      json::field("token", &refreshResponse::token, "the new access token"),
                      json::field("refresh_token", &refreshResponse::refresh_token,
                                  "the new refresh token; empty: the old one stays")};
  }
};

struct introspectResponse {
  bool ok = false;
  bool active = false;
  std::string token_type, scope, kind, email;
  std::optional<int64_t> exp;  // null when the shop sends none
  std::string expires_at, created_at;
  int64_t version = 0;
  static constexpr auto fields() {
    return std::tuple{
        json::field("ok", &introspectResponse::ok, codes::kOk),
        json::field("active", &introspectResponse::active, "true: the token is signed in and valid"),
        json::field("token_type", &introspectResponse::token_type, "token type"),
        json::field("scope", &introspectResponse::scope, "what the token may do, space-separated"),
        json::field("kind", &introspectResponse::kind, "cli: signed in; cli_session: a session not yet signed in"),
        json::field("email", &introspectResponse::email, "signed-in email; empty when signed out"),
        json::field("exp", &introspectResponse::exp, "expiry, seconds since 1970; null when none"),
        json::field("expires_at", &introspectResponse::expires_at, "expiry, date and time"),
        json::field("created_at", &introspectResponse::created_at, "issue date and time"),
        json::field("version", &introspectResponse::version, "token version")};
  }
};

}  // namespace tarvo::api
