/*
 * Sends the session and sign-in requests of the shop API, each as one call through the given
 * client. The tokens in the answers are returned to the caller; nothing here stores them in the
 * client.
 */
#include "api/auth.h"

namespace tarvo::api {

Result<sessionResponse> cliSession(Client& client) { return call<sessionResponse>(client, kGet, "session.php"); }

Result<loginResponse> login(Client& client, std::string_view email, std::string_view password) {
  // Only the password is named as a secret; the e-mail address is sent as an ordinary member.
  return callWithSecrets<loginResponse>(client, kPost, "login.php", {{"email", email}, {"password", password}},
                                        {"password"});
}

Result<revokeResponse> revoke(Client& client) { return call<revokeResponse>(client, kPost, "revoke.php"); }

Result<refreshResponse> refreshAccessToken(Client& client, std::string_view refresh_token) {
  return call<refreshResponse>(client, kPost, "refresh.php", nlohmann::json{{"refresh_token", refresh_token}});
}

Result<introspectResponse> introspect(Client& client) {
  return call<introspectResponse>(client, kGet, "introspect.php");
}

}  // namespace tarvo::api
