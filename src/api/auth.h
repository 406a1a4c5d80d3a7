// The sign-in and session area of the shop API: a CLI session token, the
// sign-in that binds credentials to it, its revocation, renewal and
// description.
#pragma once

#include <cstdint>
#include <string_view>

#include "api/client.h"
#include "common/error.h"
#include "records/auth.h"

namespace tarvo::api {

// Each request carries the client's access token as it stands: a new CLI
// session token must be asked for by a client without one, and the sign-in
// sent by a client holding that session token.
Result<sessionResponse> cliSession(Client& client);
Result<loginResponse> login(Client& client, std::string_view email, std::string_view password);
Result<revokeResponse> revoke(Client& client);
Result<refreshResponse> refreshAccessToken(Client& client, std::string_view refresh_token);
Result<introspectResponse> introspect(Client& client);

}  // namespace tarvo::api
