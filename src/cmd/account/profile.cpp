// The account itself: profile, credentials, e-vouchers and balance, and the
// root of the account family with its top-level aliases.
#include "api/account.h"
#include "cmd/account/account.h"
#include "common/secret.h"
#include "common/strings.h"
#include "ui/format.h"

namespace tarvo::cmd {

namespace {

// The profile details `account update` can change, one flag each.
struct ProfileField {
  // A pointer to a member lets one table serve two uses: requireSomeField reads the field through
  // it, and addProfileCommands ties the flag to it.
  std::string api::ProfileChange::*member;
  // Written without dashes, as the flag is declared; requireSomeField adds them for its message.
  const char* flag;
  const char* help;
};

// The order here is also the order of the flags in the "nothing to update" message. A field
// missing from this table has no flag and does not count as a change.
constexpr ProfileField kProfileFields[] = {
    {&api::ProfileChange::name, "name", "full name"},
    {&api::ProfileChange::address, "address", "primary address"},
    {&api::ProfileChange::province, "province", "province id"},
    {&api::ProfileChange::city, "city", "city"},
    {&api::ProfileChange::postal_code, "postal-code", "postal code"},
    {&api::ProfileChange::phone, "phone", "mobile phone"},
    {&api::ProfileChange::telp, "telp", "telephone"},
    {&api::ProfileChange::fax, "fax", "fax"},
};

// The shop keeps what an empty value would change, so a change without a
// value changes nothing: refused before anything is sent.
Status requireSomeField(const api::ProfileChange& change) {
  std::string flags;
  for (const ProfileField& field : kProfileFields) {
    // One non-empty field is enough, so the list of names gathered so far is dropped. It is used
    // only when the loop ends without finding a value.
    if (!(change.*field.member).empty()) return ok();
    // The separator goes before each name but the first, giving "--name, --address, --province"
    // and so on.
    flags += std::string(flags.empty() ? "" : ", ") + "--" + field.flag;
  }
  return Error("nothing to update: give at least one of " + flags, ErrorKind::Usage);
}

// The change to send, plus the switch that says the passwords come from standard input instead of
// flags.
struct CredentialsOptions {
  api::CredentialsChange change;
  bool password_stdin = false;
};

// Name, email and phone keep their lines even when empty, so the layout stays the same; address
// and membership date appear only when the shop gave them.
std::string renderProfile(const api::profileResponse& response, const ui::Style& style) {
  const api::ProfileUser& user = response.user;
  std::string out = style.sectionLine("Account Profile");
  out += "Name:   " + ui::safe(user.name) + "\n";
  out += "Email:  " + ui::safe(user.email) + "\n";
  out += "Phone:  " + ui::safe(user.phone) + "\n";
  if (!user.address.empty()) out += "Address:\n" + ui::safe(user.address) + "\n";
  if (!user.member_since.empty()) out += "Member Since: " + ui::safe(user.member_since) + "\n";
  return out;
}

// Any negative count means there is no limit. Zero is an ordinary count and prints as "0".
std::string remainingUses(int64_t remaining) { return remaining < 0 ? "Unlimited" : std::to_string(remaining); }

// An absent date and an empty one both mean that the voucher does not expire.
std::string validUntil(const std::optional<std::string>& expire) {
  return expire && !expire->empty() ? *expire : "No expiry";
}

std::string renderEvouchers(const api::evouchersResponse& response, const ui::Style& style) {
  // Returns before the heading, so a customer without vouchers sees one sentence and not an empty
  // table.
  if (response.count == 0) return "No active e-vouchers.\n";
  std::vector<std::vector<ui::Cell>> rows;
  // The list may be absent even though the count is not zero; the empty vector then leaves a table
  // with headings only. The loop keeps the temporary vector alive until it ends.
  for (const auto& v : response.evouchers.value_or(std::vector<api::Evoucher>{}))
    rows.push_back(
        {v.nov, v.kategori_label, v.nilai_formatted, remainingUses(v.remaining_usage), validUntil(v.expire)});
  return style.sectionLine("Your E-Vouchers") +
         ui::renderTable({"Voucher No.", ui::shrinking("Type"), "Value", "Remaining Uses", "Valid Until"}, rows,
                         style.width) +
         "\nUse 'tarvo account evouchers --json' to see full details with policy information.\n";
}

// Prints the balance and its explanation in every case, and the movements only if there are some.
std::string renderBalance(const api::balanceResponse& response, const ui::Style& style) {
  std::string out = style.sectionLine("Your Account Balance (Saldo Lumendra)");
  out += "Current Balance: Rp " + ui::formatRupiah(response.current_balance) + "\n\n";
  out += "Saldo Lumendra is a balance that can be used to shop at Lumendra.\n";
  out += "It is obtained when an order is cancelled or other reasons requiring refund.\n\n";
  // Only the history is left out here; the balance already written to out is still returned.
  if (response.history_count == 0) return out + "No transaction history.\n";
  std::vector<std::vector<ui::Cell>> rows;
  // Numbers the rows for display, in the order of the response. It is raised before use, so the
  // first movement is 1; the number is not an id of the shop.
  int64_t position = 0;
  for (const auto& m : response.history.value_or(std::vector<api::BalanceMovement>{}))
    rows.push_back({++position, "Rp " + ui::formatRupiah(m.nilai), m.action_label, m.date});
  return out + style.sectionLine("Balance History") +
         ui::renderTable({"No.", "Amount", ui::shrinking("Action"), "Date"}, rows, style.width);
}

// The passwords of a credentials change from standard input, unseen at a
// terminal: the current one on the first line, the new one on the second.
// No second line keeps the password, for a change of e-mail alone.
Status readPasswords(Context& context, api::CredentialsChange& change) {
  // Refused before anything is read, so it is never unclear which of two passwords counts and
  // nobody types one in vain.
  if (!change.current_password.empty() || !change.new_password.empty())
    return Error("--password-stdin cannot be combined with --current or --new", ErrorKind::BadInput);
  std::vector<std::string> lines = context.readUnseenLines(2);
  // Not one line means not even the current password was given. An empty second line, by contrast,
  // is treated like a missing one.
  if (lines.empty()) return Error("--password-stdin: no current password on standard input", ErrorKind::BadInput);
  change.current_password = lines[0];
  // The assignment also covers the case of a single line: the new password is then empty, which
  // stands for no change.
  change.new_password = lines.size() > 1 ? lines[1] : "";
  // The lines are copies of the passwords now held in change, so they are wiped here; the copies
  // in change are covered by the guards in runAccountCredentials.
  for (std::string& line : lines) secret::wipe(line);
  return ok();
}

// Also the handler of the top-level `profile` alias, so both print the same thing.
Status runAccountShow(const cli::Args&, Context& context) {
  return showResult(context, Access::SignedIn, api::profile, renderProfile);
}

// The check comes before showResult, so an empty change is refused without a sign-in or a request.
Status runAccountUpdate(const api::ProfileChange& change, const cli::Args&, Context& context) {
  if (Status refused = requireSomeField(change)) return refused;
  return showResult(
      context, Access::SignedIn, [&](api::Client& client) { return api::updateProfile(client, change); },
      confirmation("Profile updated."));
}

Status runAccountCredentials(const CredentialsOptions& options, const cli::Args&, Context& context) {
  // Comes first, before this function makes its own copies of the passwords or reads any.
  secret::keepProcessPrivate();
  // A copy of its own, because options is const and readPasswords has to write into the change.
  api::CredentialsChange change = options.change;
  // Set up before standard input is read, so that each way out is covered, the early return below
  // included. They are declared after change and so are destroyed before it, while its strings
  // still exist.
  secret::WipedAtExit current(change.current_password), next(change.new_password);
  if (options.password_stdin) {
    if (Status refused = readPasswords(context, change)) return refused;
  }
  // The request uses the local change and not options.change, which lacks the passwords read from
  // standard input.
  return showResult(
      context, Access::SignedIn, [&](api::Client& client) { return api::updateCredentials(client, change); },
      confirmation("Credentials updated."));
}

// Serves both `account evouchers` and the top-level `evouchers`.
Status runAccountEvouchers(const cli::Args&, Context& context) {
  return showResult(context, Access::SignedIn, api::evouchers, renderEvouchers);
}

// Serves both `account balance` and the top-level `balance`.
Status runAccountBalance(const cli::Args&, Context& context) {
  return showResult(context, Access::SignedIn, api::balance, renderBalance);
}

// Adds show, update and credentials, the commands for the account itself. They exist only under
// `account`; the top-level `profile` is added separately in addAccountCommands.
void addProfileCommands(cli::Command& accountCmd, Context& context) {
  accountCmd.addCommand(
      {.use = "show",
       .short_help = "Show account profile",
       .agent_help = "Shows the customer's profile: email, name, phone, address and the date the "
                     "account was opened. Needs a sign-in (the person runs `tarvo login`).\n\nExample arguments: {}",
       .answer = json::schemaOf<api::profileResponse>,
       .example = "  tarvo account show\n  tarvo account show --json",
       .wait_label = "Loading your profile"},
      boundTo(context, runAccountShow));
  // The options type is the request type itself, so the flags fill the change that
  // runAccountUpdate sends.
  auto [accountUpdateCmd, profile] = accountCmd.addCommand<api::ProfileChange>(
      {.use = "update",
       .short_help = "Update account profile details",
       .agent_help = "Changes the profile details given; those left out stay as they are, and at least one is "
                     "needed. province is a province id, not its name. Needs a sign-in (the person runs `tarvo "
                     "login`). Answers the shop's answer as it "
                     "sent it; account_show shows the profile.\n\nExample arguments: {\"phone\": \"081234567890\"}, "
                     "{\"city\": \"Bandung\", \"postal_code\": \"40115\"}",
       .answer = shopAnswerSchema,
       .example = "  tarvo account update --phone 081234567890\n  tarvo "
                  "account update --city Bandung --postal-code 40115 --dry-run",
       .dry_run_message = "Profile update simulated. No changes were made.",
       .effect = cli::Effect::Settles,
       .shown_by = "account show",
       .wait_label = "Updating your profile"},
      boundTo(context, runAccountUpdate));
  // The mark says that one flag of this group must be given. It does not replace requireSomeField,
  // which also turns away a flag given with an empty value, such as `--city=`.
  for (const ProfileField& field : kProfileFields)
    accountUpdateCmd.stringFlag(profile.*field.member, field.flag, 0, field.help).one_of_needed = true;
  // Left without an agent description, in line with agent_tool being off. The examples show only
  // --password-stdin, which keeps passwords off the command line.
  auto [accountCredentialsCmd, credentials] = accountCmd.addCommand<CredentialsOptions>(
      {.use = "credentials",
       .short_help = "Change account email and/or password",
       .example = "  tarvo account credentials --password-stdin\n  tarvo account credentials --password-stdin "
                  "--email new@example.test",
       .dry_run_message = "Credentials update simulated. No changes were made.",
       // Passwords stay between the customer and a terminal, never an agent.
       .agent_tool = false,
       .wait_label = "Updating your sign-in details"},
      boundTo(context, runAccountCredentials));
  // These stay empty when not given, which is what readPasswords relies on to tell whether a
  // password also came by flag.
  accountCredentialsCmd.textFlags({{&credentials.change.current_password, "current", "current password (required)"},
                                   {&credentials.change.new_password, "new", "new password (alphanumeric)"},
                                   {&credentials.change.new_email, "email", "new email"}});
  accountCredentialsCmd.boolFlag(credentials.password_stdin, "password-stdin", 0,
                                 "read the current, then the new password from standard input, one line each "
                                 "(kept out of the shell history)");
}

}  // namespace

// With the path "tarvo address" and the tails "list\nlist --json", the result is "  tarvo address
// list" and "  tarvo address list --json" on two lines. An empty tail gives the path alone,
// without a space after it.
std::string examplesAt(const std::string& path, std::string_view tails) {
  std::string out;
  for (const std::string& tail : strings::splitLines(tails))
    out += "  " + path + (tail.empty() ? "" : " ") + tail + "\n";
  // Guarded because pop_back on an empty string is undefined, and empty tails may leave nothing to
  // shorten.
  if (!out.empty()) out.pop_back();  // the help adds the last line end
  return out;
}

cli::CommandSpec&& mirrored(bool alias, std::string target, cli::CommandSpec&& own) {
  if (alias) {
    // The own description is removed so that the command is described through alias_of. The other
    // parts of the spec, such as examples, schema and effect, stay the same in both places.
    own.short_help.clear();
    own.alias_of = std::move(target);
  }
  // The move is only a cast: it hands back the caller's own object and builds no new one.
  return std::move(own);
}

// Puts the family together: the `account` group with its commands first, then the shortcuts under
// the root. Handlers are bound to context, so it must live as long as the command tree.
void addAccountCommands(cli::Command& root, Context& context) {
  auto& accountCmd =
      root.addCommand({.use = "account", .short_help = "Manage your account profile and shipping addresses"});
  addProfileCommands(accountCmd, context);
  addAddressCommands(accountCmd, false, context);
  accountCmd.addCommand(
      {.use = "evouchers",
       .short_help = "View your e-vouchers",
       .agent_help =
           "Lists the customer's active e-vouchers: number, kind, value (whole rupiah or "
           "a percentage), uses left (negative: unlimited), the largest discount, the "
           "dates it is valid and its terms. Needs a sign-in (the person runs `tarvo login`).\n\nExample arguments: {}",
       .answer = json::schemaOf<api::evouchersResponse>,
       .example = "  tarvo account evouchers\n  tarvo account evouchers --json",
       .wait_label = "Loading your e-vouchers"},
      boundTo(context, runAccountEvouchers));
  accountCmd.addCommand(
      {.use = "balance",
       .short_help = "View your account balance (Lumendra saldo)",
       .agent_help =
           "Shows the customer's store balance in whole rupiah, which pays at checkout, "
           "and its past movements. Needs a sign-in (the person runs `tarvo login`).\n\nExample arguments: {}",
       .answer = json::schemaOf<api::balanceResponse>,
       .example = "  tarvo account balance\n  tarvo account balance --json",
       .wait_label = "Loading your balance"},
      boundTo(context, runAccountBalance));
  addWishlistCommands(accountCmd, false, context);

  // The three single-command aliases are written out here instead of going through mirrored. Like
  // its result they have no short help and name their target in alias_of, which must match the
  // real path. They reuse the handlers of the commands they stand for.
  root.addCommand({.use = "profile",
                   .long_help = "Alias command that forwards to 'tarvo account show'.",
                   .example = "  tarvo profile\n  tarvo profile --json",
                   .alias_of = "account show",
                   .wait_label = "Loading your profile"},
                  boundTo(context, runAccountShow));
  root.addCommand({.use = "balance",
                   .example = "  tarvo balance\n  tarvo balance --json",
                   .alias_of = "account balance",
                   .wait_label = "Loading your balance"},
                  boundTo(context, runAccountBalance));
  root.addCommand({.use = "evouchers",
                   .example = "  tarvo evouchers\n  tarvo evouchers --json",
                   .alias_of = "account evouchers",
                   .wait_label = "Loading your e-vouchers"},
                  boundTo(context, runAccountEvouchers));
  // true turns the same subtrees into aliases; their examples then show the shorter path, since
  // they are built from where the group hangs.
  addAddressCommands(root, true, context);
  addWishlistCommands(root, true, context);
}

}  // namespace tarvo::cmd
