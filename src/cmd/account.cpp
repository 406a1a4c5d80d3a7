// The account: profile, credentials, shipping addresses, wishlist,
// e-vouchers and balance, plus the top-level aliases of some of them.
#include "cmd/families.h"

namespace tarvo::cmd {

namespace {

std::string accName, accAddress, accProvince, accCity, accPostal, accPhone, accTelp, accFax;
std::string currentPassword, newPassword, newEmail;

int64_t addrID = 0;
std::string addrLabel, addrRecipient, addrAddress, addrProvince, addrCity, addrPostal, addrPhone, addrTelp, addrFax;

int64_t wishlistPage = 1;
int64_t wishlistLimit = 20;
std::string wishlistKode;

// Short help of a command: its own, or a pointer to the command it mirrors.
std::string shortHelp(bool alias, const std::string& target, const std::string& own) {
  return alias ? "Alias for '" + target + "'" : own;
}

void addressFields(cli::Command& command) {
  command.textFlags({{&addrLabel, "label", "address label"},
                     {&addrRecipient, "recipient", "recipient name"},
                     {&addrAddress, "address", "full address"},
                     {&addrProvince, "province", "province id"},
                     {&addrCity, "city", "city"},
                     {&addrPostal, "postal-code", "postal code"},
                     {&addrPhone, "phone", "mobile phone"},
                     {&addrTelp, "telp", "telephone"},
                     {&addrFax, "fax", "fax"}});
}

void addressID(cli::Command& command) { command.intFlag(addrID, "id", 0, "address id"); }

// The address subtree, under `account` or as the top-level alias group.
void addAddressCommands(cli::Command& parent, bool alias) {
  auto help = [alias](const std::string& sub, const std::string& own) {
    return shortHelp(alias, "account address" + sub, own);
  };
  auto& group = parent.addCommand({.use = "address", .short_help = help("", "Manage shipping addresses")});
  auto& add = group.addCommand({.use = "add", .short_help = help(" add", "Add shipping address")}, notAvailableYet());
  addressFields(add);
  addressID(group.addCommand({.use = "default", .short_help = help(" default", "Set default shipping address")},
                             notAvailableYet()));
  addressID(group.addCommand({.use = "delete", .short_help = help(" delete", "Delete shipping address")},
                             notAvailableYet()));
  group.addCommand({.use = "list", .short_help = help(" list", "List shipping addresses")}, notAvailableYet());
  auto& update =
      group.addCommand({.use = "update", .short_help = help(" update", "Update shipping address")}, notAvailableYet());
  addressID(update);
  addressFields(update);
}

// The wishlist subtree, under `account` or as the top-level alias group.
void addWishlistCommands(cli::Command& parent, bool alias) {
  auto help = [alias](const std::string& sub, const std::string& own) {
    return shortHelp(alias, "account wishlist" + sub, own);
  };
  auto& group = parent.addCommand({.use = "wishlist", .short_help = help("", "Manage your wishlist")});
  struct Write {
    const char* use;
    const char* sub;
    const char* own;
  };
  for (const Write& w : {Write{"add [kode]", " add", "Add product to wishlist"},
                         Write{"buy [kode]", " buy", "Add wishlist product to cart"},
                         Write{"remove [kode]", " remove", "Remove product from wishlist"}}) {
    auto& command = group.addCommand({.use = w.use, .short_help = help(w.sub, w.own)}, notAvailableYet());
    command.stringFlag(wishlistKode, "kode", 0, "product code");
  }
  auto& list = group.addCommand({.use = "list", .short_help = help(" list", "List wishlist products")}, notAvailableYet());
  list.intFlag(wishlistPage, "page", 0, "page number");
  list.intFlag(wishlistLimit, "limit", 0, "items per page");
}

}  // namespace

void addAccountCommands(cli::Command& root) {
  auto& accountCmd = root.addCommand({.use = "account", .short_help = "Manage your account profile and shipping addresses"});
  accountCmd.addCommand({.use = "show", .short_help = "Show account profile"}, notAvailableYet());
  auto& accountUpdateCmd =
      accountCmd.addCommand({.use = "update", .short_help = "Update account profile details"}, notAvailableYet());
  accountUpdateCmd.textFlags({{&accName, "name", "full name"},
                              {&accAddress, "address", "primary address"},
                              {&accProvince, "province", "province id"},
                              {&accCity, "city", "city"},
                              {&accPostal, "postal-code", "postal code"},
                              {&accPhone, "phone", "mobile phone"},
                              {&accTelp, "telp", "telephone"},
                              {&accFax, "fax", "fax"}});
  auto& accountCredentialsCmd = accountCmd.addCommand(
      {.use = "credentials", .short_help = "Change account email and/or password"}, notAvailableYet());
  accountCredentialsCmd.textFlags({{&currentPassword, "current", "current password (required)"},
                                   {&newPassword, "new", "new password (alphanumeric)"},
                                   {&newEmail, "email", "new email"}});
  addAddressCommands(accountCmd, false);
  accountCmd.addCommand({.use = "evouchers", .short_help = "View your e-vouchers"}, notAvailableYet());
  accountCmd.addCommand({.use = "balance", .short_help = "View your account balance (Lumendra saldo)"},
                        notAvailableYet());
  addWishlistCommands(accountCmd, false);

  root.addCommand({.use = "profile",
                   .short_help = "Alias for 'account show'",
                   .long_help = "Alias command that forwards to 'tarvo account show'."},
                  notAvailableYet());
  root.addCommand({.use = "balance", .short_help = "Alias for 'account balance'"}, notAvailableYet());
  root.addCommand({.use = "evouchers", .short_help = "Alias for 'account evouchers'"}, notAvailableYet());
  addAddressCommands(root, true);
  addWishlistCommands(root, true);
}

}  // namespace tarvo::cmd
