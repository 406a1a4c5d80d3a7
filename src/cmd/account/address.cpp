// Shipping addresses: list, add, update, delete and the default one.
#include "cmd/account/account.h"

namespace tarvo::cmd {

namespace {

struct AddressOptions {
  int64_t id = 0;
  std::string label, recipient, address, province, city, postal_code, phone, telp, fax;
};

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

void addressID(cli::Command& command, AddressOptions& o) { command.intFlag(o.id, "id", 0, "address id"); }

}  // namespace

void addAddressCommands(cli::Command& parent, bool alias) {
  auto help = [alias](const std::string& sub, const std::string& own) {
    return aliasOrOwnHelp(alias, "account address" + sub, own);
  };
  auto& group = parent.addCommand({.use = "address", .short_help = help("", "Manage shipping addresses")});
  auto add = group.addCommand<AddressOptions>({.use = "add", .short_help = help(" add", "Add shipping address")},
                                              notAvailableYetWith);
  addressFields(add.command, add.options);
  for (auto [use, own] : {std::pair{"default", "Set default shipping address"},
                          std::pair{"delete", "Delete shipping address"}}) {
    auto chosen = group.addCommand<AddressOptions>({.use = use, .short_help = help(std::string(" ") + use, own)},
                                                   notAvailableYetWith);
    addressID(chosen.command, chosen.options);
  }
  group.addCommand({.use = "list", .short_help = help(" list", "List shipping addresses")}, notAvailableYet);
  auto update = group.addCommand<AddressOptions>(
      {.use = "update", .short_help = help(" update", "Update shipping address")}, notAvailableYetWith);
  addressID(update.command, update.options);
  addressFields(update.command, update.options);
}

}  // namespace tarvo::cmd
