// What the sign-in and session area of the shop API answers: a CLI session
// token, the sign-in, its revocation, renewal and description.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "json/record.h"

namespace tarvo::api {

struct sessionResponse {
  bool ok = false;
  std::string token;  // a new CLI session token, not yet signed in
  static constexpr auto fields() {
    return std::tuple{json::field("ok", &sessionResponse::ok), json::field("token", &sessionResponse::token)};
  }
};

struct LoginUser {
  std::string email, name, phone, address;  // address: the default shipping address
  static constexpr auto fields() {
    return std::tuple{json::field("email", &LoginUser::email), json::field("name", &LoginUser::name),
                      json::field("phone", &LoginUser::phone), json::field("address", &LoginUser::address)};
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
    return std::tuple{json::field("ok", &loginResponse::ok), json::field("message", &loginResponse::message),
                      json::field("user", &loginResponse::user),
                      json::field("refresh_token", &loginResponse::refresh_token, Omit::WhenEmpty),
                      json::field("refresh_expires_at", &loginResponse::refresh_expires_at, Omit::WhenEmpty)};
  }
};

struct revokeResponse {
  bool ok = false;
  std::string error, message;
  static constexpr auto fields() {
    using json::Omit;
    return std::tuple{json::field("ok", &revokeResponse::ok),
                      json::field("error", &revokeResponse::error, Omit::WhenEmpty),
                      json::field("message", &revokeResponse::message, Omit::WhenEmpty)};
  }
};

struct refreshResponse {
  bool ok = false;
  std::string token;
  std::string refresh_token;  // empty when the shop keeps the old one
  static constexpr auto fields() {
    return std::tuple{json::field("ok", &refreshResponse::ok), json::field("token", &refreshResponse::token),
                      json::field("refresh_token", &refreshResponse::refresh_token)};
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
    return std::tuple{json::field("ok", &introspectResponse::ok),
                      json::field("active", &introspectResponse::active),
                      json::field("token_type", &introspectResponse::token_type),
                      json::field("scope", &introspectResponse::scope),
                      json::field("kind", &introspectResponse::kind),
                      json::field("email", &introspectResponse::email),
                      json::field("exp", &introspectResponse::exp),
                      json::field("expires_at", &introspectResponse::expires_at),
                      json::field("created_at", &introspectResponse::created_at),
                      json::field("version", &introspectResponse::version)};
  }
};

}  // namespace tarvo::api
