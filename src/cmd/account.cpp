// The account: profile, credentials, shipping addresses, wishlist,
// e-vouchers and balance, plus the top-level aliases of some of them.
#include "cmd/families.h"

namespace tarvo::cmd {

namespace {

// Holds the flag values of `account update`. They are all text, the province id included, and stay
// empty unless given.
struct ProfileOptions {
  std::string name, address, province, city, postal_code, phone, telp, fax;
};

// The flag values of `account credentials`; an empty string stands for a flag that was not given.
struct CredentialsOptions {
  std::string current_password, new_password, new_email;
};

// Shared by the address commands that take flags: add ties only the text fields to flags, default
// and delete only the id, and update ties both.
struct AddressOptions {
  int64_t id = 0;
  std::string label, recipient, address, province, city, postal_code, phone, telp, fax;
};

// The values here are the defaults, so a plain `wishlist list` means page 1 with 20 items.
struct WishlistListOptions {
  int64_t page = 1;
  int64_t limit = 20;
};

// The one option of the wishlist commands add, buy and remove, each of which gets its own instance
// through addCommand.
struct WishlistCodeOptions {
  std::string kode;
};

// Short help of a command: its own, or a pointer to the command it mirrors.
std::string shortHelp(bool alias, const std::string& target, const std::string& own) {
  return alias ? "Alias for '" + target + "'" : own;
}

// Declares the nine text flags that add and update have in common, so both accept the same names.
// The flags are given pointers to the members of o, so o has to live as long as the command does.
void addressFields(cli::Command& command, AddressOptions& o) {
  command.textFlags({{&o.label, "label", "address label"},
                     {&o.recipient, "recipient", "recipient name"},
                     {&o.address, "address", "full address"},
                     {&o.province, "province", "province id"},
                     {&o.city, "city", "city"},
                     {&o.postal_code, "postal-code", "postal code"},
                     {&o.phone, "phone", "mobile phone"},
                     {&o.telp, "telp", "telephone"},
                     {&o.fax, "fax", "fax"}});
}

// Separate from addressFields because default and delete need the id alone, while add has no
// address to point at yet.
void addressID(cli::Command& command, AddressOptions& o) { command.intFlag(o.id, "id", 0, "address id"); }

// The address subtree, under `account` or as the top-level alias group.
void addAddressCommands(cli::Command& parent, bool alias) {
  // sub is either empty, for the group itself, or starts with a space, since it is joined straight
  // onto the path. With alias set, " add" gives "Alias for 'account address add'"; without it, own
  // is used unchanged.
  auto help = [alias](const std::string& sub, const std::string& own) {
    return shortHelp(alias, "account address" + sub, own);
  };
  auto& group = parent.addCommand({.use = "address", .short_help = help("", "Manage shipping addresses")});
  auto add = group.addCommand<AddressOptions>({.use = "add", .short_help = help(" add", "Add shipping address")},
                                              notAvailableYetWith);
  addressFields(add.command, add.options);
  // These two differ only in name and help and take nothing but an id, so one loop registers both.
  for (auto [use, own] : {std::pair{"default", "Set default shipping address"},
                          std::pair{"delete", "Delete shipping address"}}) {
    // use is a plain char pointer here, so the space has to be a std::string before the two can be
    // joined.
    auto chosen = group.addCommand<AddressOptions>({.use = use, .short_help = help(std::string(" ") + use, own)},
                                                   notAvailableYetWith);
    addressID(chosen.command, chosen.options);
  }
  // Listing takes no options, hence the handler without an options type.
  group.addCommand({.use = "list", .short_help = help(" list", "List shipping addresses")}, notAvailableYet);
  auto update = group.addCommand<AddressOptions>(
      {.use = "update", .short_help = help(" update", "Update shipping address")}, notAvailableYetWith);
  // update is the only address command that gets both sets of flags: the id says which address,
  // the fields say what changes.
  addressID(update.command, update.options);
  addressFields(update.command, update.options);
}

// The wishlist subtree, under `account` or as the top-level alias group.
void addWishlistCommands(cli::Command& parent, bool alias) {
  // The same scheme as for addresses: sub carries its own leading space and is empty for the
  // group.
  auto help = [alias](const std::string& sub, const std::string& own) {
    return shortHelp(alias, "account wishlist" + sub, own);
  };
  auto& group = parent.addCommand({.use = "wishlist", .short_help = help("", "Manage your wishlist")});
  // use and sub are kept apart because use also shows the argument placeholder. Building the alias
  // text from it would give "account wishlist add [kode]" in place of the command's path.
  struct Write {
    const char* use;
    const char* sub;
    const char* own;
  };
  for (const Write& w : {Write{"add [kode]", " add", "Add product to wishlist"},
                         Write{"buy [kode]", " buy", "Add wishlist product to cart"},
                         Write{"remove [kode]", " remove", "Remove product from wishlist"}}) {
    auto [command, options] = group.addCommand<WishlistCodeOptions>(
        {.use = w.use, .short_help = help(w.sub, w.own)}, notAvailableYetWith);
    // The product code can also be given as a flag, which ends up in the options of this one
    // command.
    command.stringFlag(options.kode, "kode", 0, "product code");
  }
  // Registered outside the loop because it takes paging options instead of a product code.
  auto [list, options] = group.addCommand<WishlistListOptions>(
      {.use = "list", .short_help = help(" list", "List wishlist products")}, notAvailableYetWith);
  list.intFlag(options.page, "page", 0, "page number");
  list.intFlag(options.limit, "limit", 0, "items per page");
}

}  // namespace

// Builds the `account` group first and then the shortcuts directly under the root. The address and
// wishlist subtrees are made by the same functions in both places, so a command added to one of
// them appears in both.
void addAccountCommands(cli::Command& root) {
  auto& accountCmd = root.addCommand({.use = "account", .short_help = "Manage your account profile and shipping addresses"});
  accountCmd.addCommand({.use = "show", .short_help = "Show account profile"}, notAvailableYet);
  // The binding names the new command and its options; the flags declared next write into those
  // options.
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
  // false gives the commands their own help texts, as this is the place the aliases point to.
  addAddressCommands(accountCmd, false);
  accountCmd.addCommand({.use = "evouchers", .short_help = "View your e-vouchers"}, notAvailableYet);
  accountCmd.addCommand({.use = "balance", .short_help = "View your account balance (Lumendra saldo)"},
                        notAvailableYet);
  addWishlistCommands(accountCmd, false);

  // The single-command aliases are written out by hand, so their "Alias for" texts must be kept in
  // step with the command names above.
  root.addCommand({.use = "profile",
                   .short_help = "Alias for 'account show'",
                   .long_help = "Alias command that forwards to 'tarvo account show'."},
                  notAvailableYet);
  root.addCommand({.use = "balance", .short_help = "Alias for 'account balance'"}, notAvailableYet);
  root.addCommand({.use = "evouchers", .short_help = "Alias for 'account evouchers'"}, notAvailableYet);
  // A second call builds a second set of commands with options of their own; nothing is shared
  // with the subtree under `account` but the code that makes it.
  addAddressCommands(root, true);
  addWishlistCommands(root, true);
}

}  // namespace tarvo::cmd
