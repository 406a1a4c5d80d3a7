/*
 * Wraps the account endpoints of the shop API, one request per function. The reads return typed
 * records, while the two changes post a JSON body and hand back the answer as generic JSON. No
 * input is checked here before it is sent.
 */
#include "api/account.h"

namespace tarvo::api {

Result<profileResponse> profile(Client& client) { return call<profileResponse>(client, kGet, "profile.php"); }

// All eight members go out on each call, with no test for blank ones, so the caller has to fill in
// the whole change and not just the edited field.
Result<nlohmann::json> updateProfile(Client& client, const ProfileChange& change) {
  const nlohmann::json body = {{"name", change.name},
                               {"address", change.address},
                               {"province", change.province},
                               {"city", change.city},
                               {"postal_code", change.postal_code},
                               {"phone", change.phone},
                               {"telp", change.telp},
                               {"fax", change.fax}};
  return call<nlohmann::json>(client, kPost, "account/update.php", body);
}

// The last list names the body members to be treated as secrets and must match their keys:
// renaming a password key means changing it in both places. The new e-mail address is not listed.
Result<nlohmann::json> updateCredentials(Client& client, const CredentialsChange& change) {
  return callWithSecrets<nlohmann::json>(client, kPost, "account/password.php",
                                         {{"current_password", change.current_password},
                                          {"new_password", change.new_password},
                                          {"new_email", change.new_email}},
                                         {"current_password", "new_password"});
}

Result<evouchersResponse> evouchers(Client& client) {
  return call<evouchersResponse>(client, kGet, "account/evouchers.php");
}

Result<balanceResponse> balance(Client& client) { return call<balanceResponse>(client, kGet, "account/balance.php"); }

}  // namespace tarvo::api
