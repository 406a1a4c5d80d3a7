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

// The first half of a password check, in a route's preparation: refused
// (429) while checks for `account` (its e-mail address) or the caller's
// address are paused after failures, or have as many checks in progress as
// the throttle lets run at once; otherwise the presented password is hashed
// like `stored` into the request, without the database lock, and the check
// holds its place in the throttle until the handler settles it.
std::optional<Reply> hash_presented_password(Preparation& preparation, ApiRequest& request, const std::string& account,
                                             std::string_view password, const PasswordHash& stored);
// The second half, in the handler: whether the password hashed in the
// preparation is the one stored now. Settles the check the preparation was
// let through for: a failure counts against the account and the address, a
// success clears the account's count.
bool presented_password_matches(ShopContext& context, const ApiRequest& request, const PasswordHash& stored);

}  // namespace tarvo::shop
