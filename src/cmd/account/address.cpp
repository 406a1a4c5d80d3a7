// Shipping addresses: list, add, update, delete and the default one.
#include "api/addresses.h"
#include "cmd/account/account.h"

namespace tarvo::cmd {

namespace {

// Wraps the request input itself, so the flags write straight into what is sent and no copying
// step lies between.
struct AddressOptions {
  api::AddressInput input;  // delete and default use only its id
};

// One write command: what it declares and which request it sends.
struct AddressWrite {
  // Also the last word of the alias path built in addAddressCommands, so it must be the bare
  // command name without any placeholder.
  const char* use;
  const char* own_help;
  bool takes_fields;  // add and update
  bool needs_id;      // every write but add
  // Printed through confirmation once the request has gone through.
  const char* success;
  const char* dry_run_message;
  cli::Effect effect;
  // A plain function pointer, so a row can name an api function directly or use a lambda without
  // captures. The lambdas of default and delete pass on only the id.
  Result<nlohmann::json> (*send)(api::Client&, const api::AddressInput&);
  // Several examples are separated by line feeds and leave out the program and group names,
  // because examplesAt puts the path of the right subtree before each line.
  const char* examples;  // the example lines after the group's path
  const char* agent_help;
  // Asked at a terminal before an irreversible write, "%s" the id.
  const char* question = nullptr;
};

// Shared by add and update, the two writes that save address details.
constexpr const char* kWriteSimulated = "Address write simulated. No changes were made.";

// One row for each write. addAddressCommands reads a row to declare the command and its flags, and
// runAddressWrite reads it to check, ask and send, so a new write needs a row here and no new
// handler. The handlers keep references to the rows, which is possible because the table lives as
// long as the program.
constexpr AddressWrite kAddressWrites[] = {
    {"add", "Add shipping address", true, false, "Address saved.", kWriteSimulated, cli::Effect::Adds, api::addAddress,
     "add --label Home --recipient \"Demo Buyer\" --address \"Jl. Merdeka 1\" --province 9 --city Bandung "
     "--postal-code 40115 --phone 081234567890\nadd --label Office --city Bandung --dry-run",
     "Saves a new shipping address; province is a province id, not its name. Needs a sign-in (the person runs `tarvo "
     "login`). Answers the shop's "
     "answer as it sent it; account_address_list shows the address with its id.\n\nExample arguments: {\"label\": "
     "\"Home\", \"recipient\": \"Budi Santoso\", \"address\": \"Jl. Merdeka 1\", \"province\": \"9\", \"city\": "
     "\"Bandung\", \"postal_code\": \"40115\", \"phone\": \"081234567890\"}"},
    {"default", "Set default shipping address", false, true, "Default address updated.",
     "Default address update simulated. No changes were made.", cli::Effect::Settles,
     [](api::Client& client, const api::AddressInput& input) { return api::setDefaultAddress(client, input.id); },
     "default --id 3",
     "Makes a saved address (by its id, from account_address_list) the default shipping address, which checkout and "
     "cart_estimate use when given no destination. Needs a sign-in (the person runs `tarvo login`).\n\nExample "
     "arguments: {\"id\": 3}"},
    {"delete", "Delete shipping address", false, true, "Address deleted.",
     "Address deletion simulated. No changes were made.", cli::Effect::Settles,
     [](api::Client& client, const api::AddressInput& input) { return api::deleteAddress(client, input.id); },
     "delete --id 3\ndelete --id 3 --dry-run",
     "Deletes a saved address by its id (from account_address_list). Needs a sign-in (the person runs `tarvo "
     "login`).\n\nExample arguments: "
     "{\"id\": 3}",
     "Delete address %s?"},
    {"update", "Update shipping address", true, true, "Address saved.", kWriteSimulated, cli::Effect::Settles,
     api::updateAddress, "update --id 3 --phone 081234567890\nupdate --id 3 --label Home --city Bandung --json",
     "Changes the details given of a saved address (by its id, from account_address_list); those left out stay as "
     "they are. province is a province id. Needs a sign-in (the person runs `tarvo login`).\n\nExample arguments: "
     "{\"id\": 3, \"phone\": "
     "\"081234567890\"}"},
};

// Builds one row for each address, in the order of the response.
std::string renderAddressList(const api::addressListResponse& response, const ui::Style& style) {
  std::vector<std::vector<ui::Cell>> rows;
  // The list can be absent from the response; the table then has its headings and no rows.
  if (response.addresses)
    for (const api::Address& a : *response.addresses)
      rows.push_back({a.id, a.label, a.recipient_name, a.city, a.province_name, a.phone, a.is_default ? "Yes" : "No"});
  // The headings must stay in the order of the seven cells pushed above, as nothing but position
  // ties them together.
  return ui::renderTable({"ID", ui::shrinking("Label"), ui::shrinking("Recipient"), ui::shrinking("City"),
                          ui::shrinking("Province"), "Phone", "Default"},
                         rows, style.width);
}

// Takes arguments it does not use, because that is the shape in which boundTo receives the
// handler.
Status runAddressList(const cli::Args&, Context& context) {
  return showResult(context, Access::SignedIn, api::listAddresses, renderAddressList);
}

// The id is checked only once the sign-in is known, so a signed-out user
// hears about the sign-in first.
Status runAddressWrite(const AddressWrite& write, const AddressOptions& options, Context& context) {
  return showResult(
      context, Access::SignedIn,
      [&](api::Client& client) -> Result<nlohmann::json> {
        // Zero and negative ids are refused here, before the question, so nobody is asked to
        // confirm a write that cannot be sent.
        if (write.needs_id && options.input.id <= 0) return Error("--id is required", ErrorKind::BadInput);
        // A status that holds something is the final answer and ends the command before the
        // request; an empty one lets it go on. For `delete --id 3` the question reads "Delete
        // address 3?".
        if (Status answer = context.confirm("", questionAbout(write.question, std::to_string(options.input.id))))
          return *answer;
        return write.send(client, options.input);
      },
      confirmation(write.success));
}

// Ties the nine text flags to the request input. The flag names are not always the member names:
// "recipient" fills recipient_name. Used for the rows with takes_fields set.
void addressFields(cli::Command& command, api::AddressInput& input) {
  command.textFlags({{&input.label, "label", "address label"},
                     {&input.recipient_name, "recipient", "recipient name"},
                     {&input.address, "address", "full address"},
                     {&input.province, "province", "province id"},
                     {&input.city, "city", "city"},
                     {&input.postal_code, "postal-code", "postal code"},
                     {&input.phone, "phone", "mobile phone"},
                     {&input.telp, "telp", "telephone"},
                     {&input.fax, "fax", "fax"}});
}

}  // namespace

// Adds the group, the list command and then one command for each row of kAddressWrites. It runs
// twice, for `account` and for the root, and each run makes its own commands and options.
void addAddressCommands(cli::Command& parent, bool alias, Context& context) {
  // Returns a reference to the spec passed in, usually a temporary, so the result has to be used
  // within the same addCommand call and not stored. sub starts with a space, or is empty for the
  // group.
  auto spec = [alias](const std::string& sub, cli::CommandSpec&& own) -> cli::CommandSpec&& {
    return mirrored(alias, "account address" + sub, std::move(own));
  };
  // The group has to exist before its commands are described, since their examples are built from
  // group.path().
  auto& group = parent.addCommand(
      spec("", {.use = "address", .short_help = "Manage shipping addresses", .wait_label = "Updating your addresses"}));
  // Kept out of the table because it only reads: it needs neither an id nor a request input, and
  // its answer has a schema of its own.
  group.addCommand(
      spec(" list",
           {.use = "list",
            .short_help = "List shipping addresses",
            .agent_help =
                "Lists the saved shipping addresses: id (which the other address "
                "tools take), label, recipient, street, city, province, phone and "
                "which one is the default. Needs a sign-in (the person runs `tarvo login`).\n\nExample arguments: {}",
            .answer = json::schemaOf<api::addressListResponse>,
            .example = examplesAt(group.path(), "list\nlist --json"),
            .wait_label = "Loading your addresses"}),
      boundTo(context, runAddressList));
  // Must stay a reference: the handler below captures write by reference, and a copy made by the
  // loop would be gone when the command runs.
  for (const AddressWrite& write : kAddressWrites) {
    auto [command, options] = group.addCommand<AddressOptions>(
        spec(std::string(" ") + write.use, {.use = write.use,
                                            .short_help = write.own_help,
                                            .agent_help = write.agent_help,
                                            .answer = shopAnswerSchema,
                                            .example = examplesAt(group.path(), write.examples),
                                            .dry_run_message = write.dry_run_message,
                                            .effect = write.effect,
                                            .shown_by = "account address list"}),
        [&write, &context](const AddressOptions& options, const cli::Args&) {
          // The row picks the behaviour, so one handler serves all four writes.
          return runAddressWrite(write, options, context);
        });
    // Marks the flag as required, which asks for its presence; that the number is above zero is
    // checked in runAddressWrite.
    if (write.needs_id) command.intFlag(options.input.id, "id", 0, "address id").required = true;
    // Only add and update get the text flags. On delete or default, a flag such as --city is
    // therefore unknown instead of being silently ignored.
    if (write.takes_fields) addressFields(command, options.input);
    // Only a row with a question gets the flag that answers it in advance; in this table that is
    // delete.
    if (write.question != nullptr) addYesFlag(command, context);
  }
}

}  // namespace tarvo::cmd
