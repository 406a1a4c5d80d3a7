// Bearer tokens: CLI session tokens become access tokens once signed in;
// refresh tokens rotate on every use.
#pragma once

#include <optional>
#include <string_view>

#include "api.h"

namespace tarvo::shop {

// The caller behind a signed-in, unexpired, unrevoked access token.
std::optional<Caller> authenticate(ShopContext& context, std::string_view bearer);

// Ends every session and refresh token of the account except those of the
// given sign-in, as a password change must.
void revoke_other_sign_ins(ShopContext& context, const Caller& caller);

}  // namespace tarvo::shop
