// The account itself: profile, credentials, e-vouchers and balance, and the
// root of the account family with its top-level aliases.
#include "cmd/account/account.h"

namespace tarvo::cmd {

namespace {

struct ProfileOptions {
  std::string name, address, province, city, postal_code, phone, telp, fax;
};

struct CredentialsOptions {
  std::string current_password, new_password, new_email;
};

}  // namespace

std::string aliasOrOwnHelp(bool alias, const std::string& target, const std::string& own) {
  return alias ? "Alias for '" + target + "'" : own;
}

void addAccountCommands(cli::Command& root) {
  auto& accountCmd = root.addCommand({.use = "account", .short_help = "Manage your account profile and shipping addresses"});
  accountCmd.addCommand({.use = "show", .short_help = "Show account profile"}, notAvailableYet);
  auto [accountUpdateCmd, profile] = accountCmd.addCommand<ProfileOptions>(
      {.use = "update", .short_help = "Update account profile details"}, notAvailableYetWith);
  accountUpdateCmd.textFlags({{&profile.name, "name", "full name"},
                              {&profile.address, "address", "primary address"},
                              {&profile.province, "province", "province id"},
                              {&profile.city, "city", "city"},
                              {&profile.postal_code, "postal-code", "postal code"},
                              {&profile.phone, "phone", "mobile phone"},
                              {&profile.telp, "telp", "telephone"},
                              {&profile.fax, "fax", "fax"}});
  auto [accountCredentialsCmd, credentials] = accountCmd.addCommand<CredentialsOptions>(
      {.use = "credentials", .short_help = "Change account email and/or password"}, notAvailableYetWith);
  accountCredentialsCmd.textFlags({{&credentials.current_password, "current", "current password (required)"},
                                   {&credentials.new_password, "new", "new password (alphanumeric)"},
                                   {&credentials.new_email, "email", "new email"}});
  addAddressCommands(accountCmd, false);
  accountCmd.addCommand({.use = "evouchers", .short_help = "View your e-vouchers"}, notAvailableYet);
  accountCmd.addCommand({.use = "balance", .short_help = "View your account balance (Lumendra saldo)"},
                        notAvailableYet);
  addWishlistCommands(accountCmd, false);

  root.addCommand({.use = "profile",
                   .short_help = "Alias for 'account show'",
                   .long_help = "Alias command that forwards to 'tarvo account show'."},
                  notAvailableYet);
  root.addCommand({.use = "balance", .short_help = "Alias for 'account balance'"}, notAvailableYet);
  root.addCommand({.use = "evouchers", .short_help = "Alias for 'account evouchers'"}, notAvailableYet);
  addAddressCommands(root, true);
  addWishlistCommands(root, true);
}

}  // namespace tarvo::cmd
