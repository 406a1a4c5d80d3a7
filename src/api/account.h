// The account area of the shop API: the profile and its changes, the
// sign-in credentials, e-vouchers and the store balance.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "api/client.h"
#include "common/error.h"
#include "records/account.h"

namespace tarvo::api {

Result<profileResponse> profile(Client& client);
// The shop's answer to a change is shown only as JSON, so it stays generic.
Result<nlohmann::json> updateProfile(Client& client, const ProfileChange& change);
Result<nlohmann::json> updateCredentials(Client& client, const CredentialsChange& change);
Result<evouchersResponse> evouchers(Client& client);
Result<balanceResponse> balance(Client& client);

}  // namespace tarvo::api
