// Orders and payment confirmation. None of these commands checks the
// sign-in itself: the shop's refusal is reported like any other error
// (Access::Session).
#include <charconv>

#include "api/orders.h"
#include "cmd/context.h"
#include "cmd/families.h"
#include "common/strings.h"
#include "ui/format.h"

namespace tarvo::cmd {

namespace {

// Attached to --status in addOrderCommands. The flag's help and the agent help of orders list
// spell the same codes out by hand, so a new status has to be added there too.
constexpr cli::Choice kOrderStatuses[] = {{"O", "awaiting payment"}, {"B", "payment awaiting verification"},
                                          {"P", "processing"},       {"K", "shipped"},
                                          {"D", "delivered"},        {"C", "cancelled"},
                                          {"T", "on hold"}};

struct OrdersListOptions {
  std::string status;
};

// Filled from the flags and then only read: collectPayment works on a copy. An empty string or an
// amount of 0 stands for a flag that was left out, so --amount 0 leads to the prompt just as no
// flag does.
struct PaymentOptions {
  int64_t amount = 0;
  std::string sender_name, sender_bank, sender_account;
  std::string target_name, target_bank, target_account;
  std::string notes;
};

std::string renderOrders(const api::ordersResponse& response, const ui::Style& style) {
  if (!response.orders || response.orders->empty()) return "No orders found.\n";
  std::vector<std::vector<ui::Cell>> rows;
  for (const auto& o : *response.orders) rows.push_back({o.noinv, o.date, o.status_label, ui::rupiah(o.grand_total)});
  // No head is wrapped in ui::shrinking, as Product Name is below, so no column is offered for
  // shortening when the table is too wide.
  return ui::renderTable({"Invoice No", "Date", "Status", "Total"}, rows, style.width);
}

std::string renderOrderItems(const std::optional<std::vector<api::OrderItem>>& items, size_t width) {
  std::vector<std::vector<ui::Cell>> rows;
  // An order without items yields no rows, leaving a table of heads alone. value_or returns a
  // copy, which lives as long as the loop runs over it.
  for (const auto& item : items.value_or(std::vector<api::OrderItem>{}))
    rows.push_back({item.qty, item.name, ui::rupiah(item.subtotal)});
  return ui::renderTable({"Qty", ui::shrinking("Product Name"), "Subtotal"}, rows, width);
}

// The amounts under "Summary:"; shipping is always shown, the deductions
// and insurance only when they apply.
std::string renderOrderSummary(const api::OrderDetail& o) {
  struct Line {
    // Each label is eleven characters long, padding included, so the amounts begin in one column;
    // a deduction carries its minus sign here.
    const char* label;
    double amount;
    bool always;
  };
  const Line lines[] = {{"Shipping:  ", o.shipping_cost, true},
                        {"Insurance: ", o.insurance_cost, false},
                        {"Voucher:  -", o.voucher_discount, false},
                        {"Saldo:    -", o.saldo_used, false}};
  std::string out = "\nSummary:\n";
  // With shipping 0, insurance 0, voucher 5000 and saldo 0 this prints two lines, Shipping and
  // Voucher.
  for (const Line& line : lines)
    if (line.always || line.amount > 0) out += line.label + ui::rupiah(line.amount) + "\n";
  return out;
}

std::string renderOrder(const api::orderResponse& response, const ui::Style& style) {
  // An absent order or address becomes an empty one, so the lines below read fields without
  // testing for them. It is a copy, and the response stays unchanged.
  api::OrderDetail o = response.order.value_or(api::OrderDetail{});
  api::ShippingAddress to = o.shipping_address.value_or(api::ShippingAddress{});
  std::string out = style.heading("Order Detailed: " + o.noinv) + "\n";
  out += "Date: " + ui::safe(o.date) + " | Status: " + ui::safe(o.status_label) + "\n";
  if (!o.tracking_no.empty()) out += "Tracking No: " + ui::safe(o.tracking_no) + "\n";
  out += "\nShipping to:\n" + ui::safe(to.name) + "\n" + ui::safe(to.address) + ", " + ui::safe(to.city) + "\n";
  out += "\nItems:\n" + renderOrderItems(o.items, style.width);
  out += renderOrderSummary(o);
  return out + style.paint("\33[1;32m", "Grand Total: " + ui::rupiah(o.grand_total)) + "\n";
}

// An amount in whole rupiah as a person types it, blanks around it
// allowed: digits, or digits grouped in threes by dots as the shop itself
// writes amounts ("2.275.460"); none for anything else.
std::optional<int64_t> parseAmount(std::string_view text) {
  // Trims the ends only; a blank within the number fails in the loop like any other character.
  const std::string answer = strings::trimSpace(text);
  std::string digits;
  size_t group = 0;  // digits since the start or the last dot
  // Set at the first dot. Only the group before it may have one or two digits; those after it need
  // exactly three.
  bool grouped = false;
  for (char c : answer) {
    if (c >= '0' && c <= '9') {
      digits += c;
      ++group;
      continue;
    }
    // A dot must follow one to three digits, and exactly three once another dot came before. In
    // "2.275.460" the dots follow 1 and 3 digits and pass; "2275.460" fails with 4, "2.27.460"
    // with 2 at its second dot, and "2.." with none. A minus sign, a comma or a letter is refused
    // here too.
    bool group_closes = c == '.' && group > 0 && group <= 3 && (!grouped || group == 3);
    if (!group_closes) return std::nullopt;
    grouped = true;
    group = 0;
  }
  // The last group has no dot behind it to check it, so it is checked here: "2.275" passes, "2.27"
  // and "2." do not. An empty text fails for want of digits.
  if (digits.empty() || (grouped && group != 3)) return std::nullopt;
  int64_t amount = 0;
  // The string now holds digits alone, "2275460" for "2.275.460", so the one way left to fail is a
  // number beyond int64_t, above 9223372036854775807.
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), amount);
  if (error != std::errc()) return std::nullopt;
  return amount;
}

// The amount answered at the prompt; an empty answer leaves `current`.
Result<int64_t> askAmount(Context& context, int64_t current) {
  // The end of input counts as an empty answer, so both return `current`, which from
  // collectPayment is an amount of 0 or less that checkPaymentAmount then judges.
  std::string answer = context.ask("Amount Transferred: ").value_or("");
  if (strings::trimSpace(answer).empty()) return current;
  if (std::optional<int64_t> amount = parseAmount(answer)) return *amount;
  return Error("invalid amount " + strings::quoted(answer) +
                   ": give whole rupiah as digits, optionally with dots grouping thousands (2275460 or 2.275.460)",
               ErrorKind::BadInput);
}

// The confirmation from the flags, asking for what they leave out; the end
// of the input answers with an empty line. An amount that cannot be read,
// or is not more than 0, ends the questions.
Result<api::PaymentConfirmation> collectPayment(const PaymentOptions& options, const std::string& noinv,
                                                Context& context) {
  api::PaymentConfirmation c{.noinv = noinv,
                             .amount = options.amount,
                             .sender_name = options.sender_name,
                             .sender_bank = options.sender_bank,
                             .sender_account = options.sender_account,
                             .target_name = options.target_name,
                             .target_bank = options.target_bank,
                             .target_account = options.target_account,
                             .notes = options.notes};
  // A negative --amount is asked for again as well, not just a missing one.
  if (c.amount <= 0) {
    Result<int64_t> amount = askAmount(context, c.amount);
    if (!amount) return amount.error();
    c.amount = *amount;
  }
  // Checked before the names are asked, so nobody answers up to five more questions for an amount
  // that is refused. A Status tests true when it holds an error.
  if (Status refused = api::checkPaymentAmount(c.amount)) return *refused;
  // Pointers into c, so an answer written through them lands in the confirmation. The order here
  // is the order of the questions. The sender's account and the notes are left out and stay empty
  // without their flags; the asked marks in addOrderCommands must name the same fields.
  const std::pair<std::string*, const char*> asked[] = {{&c.sender_name, "Sender Name: "},
                                                        {&c.sender_bank, "Sender Bank: "},
                                                        {&c.target_name, "Target Account Name: "},
                                                        {&c.target_bank, "Target Bank Name: "},
                                                        {&c.target_account, "Target Account Number: "}};
  for (const auto& [value, prompt] : asked)
    if (value->empty()) *value = strings::trimSpace(context.ask(prompt).value_or(""));
  return c;
}

Status runOrdersList(const OrdersListOptions& options, const cli::Args&, Context& context) {
  return showResult(
      context, Access::Session, [&](api::Client& client) { return api::listOrders(client, options.status); },
      renderOrders);
}

Status runOrdersView(const cli::Args& args, Context& context) {
  return showResult(
      context, Access::Session, [&](api::Client& client) { return api::viewOrder(client, args[0]); }, renderOrder);
}

// Reached only when the shop raised no objections; runPaymentConfirm returns before it otherwise.
std::string renderConfirmation(const api::paymentConfirmResponse& response, const ui::Style& style) {
  return style.successLine(response.message + " Confirmation ID: " + response.confirmation_id);
}

// What a payment confirmation reports, shown before its question.
std::string paymentSummary(const api::PaymentConfirmation& c) {
  // The amount is an int64_t and is converted for ui::rupiah; a double keeps whole numbers exact
  // up to 2 to the power of 53.
  return "Invoice: " + ui::safe(c.noinv) + "\nAmount:  " + ui::rupiah(static_cast<double>(c.amount)) +
         "\nTo:      " + ui::safe(c.target_bank + " " + c.target_account + " (" + c.target_name + ")") + "\n";
}

// The order matters: the details come first because the question shows them, the client next so
// that a failure to get one ends the command before the customer is asked to confirm, and that
// question directly before the request so that a refusal leaves it unsent.
Status runPaymentConfirm(const PaymentOptions& options, const cli::Args& args, Context& context) {
  Result<api::PaymentConfirmation> confirmation = collectPayment(options, args[0], context);
  if (!confirmation) return confirmation.error();
  auto client = context.client(Access::Session);
  if (!client) return client.error();
  if (Status answer = context.confirm(paymentSummary(*confirmation), "Confirm this payment?")) return *answer;
  auto response = api::confirmPayment(**client, *confirmation);
  if (!response) return response.error();
  // The request can succeed and still carry objections, so a response alone does not mean the
  // payment was accepted.
  if (response->errors && !response->errors->empty()) {
    // Each objection is an error line of its own, printed and recorded;
    // the last one is the command's error, which the runner reports.
    const std::vector<std::string>& problems = *response->errors;
    for (size_t i = 0; i + 1 < problems.size(); ++i) context.reportError(Error(problems[i], ErrorKind::Shop));
    return Error(problems.back(), ErrorKind::Shop);
  }
  return present(context, *response, renderConfirmation);
}

}  // namespace

// Adds the groups orders and payment. addCommand with an options type returns the command together
// with its options object, and the flags write into that object, which the run function then
// receives.
void addOrderCommands(cli::Command& root, Context& context) {
  auto& ordersCmd = root.addCommand({.use = "orders", .short_help = "Track and manage your orders"});
  auto [ordersListCmd, list] = ordersCmd.addCommand<OrdersListOptions>(
      {.use = "list",
       .short_help = "List your recent orders",
       .agent_help = "Lists the customer's orders, newest first: invoice number (noinv), date, status code and label, "
                     "and total in whole rupiah. status keeps one status: O awaiting payment, B payment awaiting "
                     "verification, P processing, K shipped, D delivered, C cancelled, T on hold. Needs a sign-in (the "
                     "person runs `tarvo login`).\n\nExample arguments: {}, {\"status\": \"O\"}",
       .answer = json::schemaOf<api::ordersResponse>,
       .example = "  tarvo orders list\n  tarvo orders list --status O\n  tarvo orders list -s K --json",
       .wait_label = "Loading your orders"},
      boundTo(context, runOrdersList));
  ordersListCmd.stringFlag(list.status, "status", 's', "filter by status (O, B, C, P, K, D, T)").choices =
      kOrderStatuses;
  ordersCmd.addCommand(
      {.use = "view [noinv]",
       .short_help = "View detailed information about a specific order",
       .agent_help =
           "Shows one order by its invoice number (noinv, from orders_list or checkout): "
           "items, amounts in whole rupiah (grand_total, shipping, insurance, voucher "
           "discount, store balance used), the shipping address and, once shipped, the "
           "tracking number. Needs a sign-in (the person runs `tarvo login`).\n\nExample arguments: {\"noinv\": "
           "\"INV/20261216/000007\"}",
       .answer = json::schemaOf<api::orderResponse>,
       .example = "  tarvo orders view INV/20261216/000007\n  tarvo orders view INV/20261216/000007 "
                  "--json",
       .args = cli::exactArgs(1),
       .wait_label = "Loading the order"},
      boundTo(context, runOrdersView));

  auto& paymentCmd = root.addCommand({.use = "payment", .short_help = "Manage payments and confirmations"});
  auto [paymentConfirmCmd, payment] = paymentCmd.addCommand<PaymentOptions>(
      {.use = "confirm [noinv]",
       .short_help = "Confirm payment for an invoice",
       .agent_help = "Reports a bank transfer that pays an order: the invoice (noinv) of an order awaiting payment "
                     "(status O), the amount transferred in whole rupiah (its grand_total), who sent it from which "
                     "bank, and the shop's account that received it (target_name, target_bank, target_account, as "
                     "the checkout's payment instructions give them). Needs a sign-in (the person runs `tarvo login`). "
                     "The order then awaits "
                     "verification (status B). Answers the confirmation id, or the shop's objections in errors.\n\n"
                     "Example arguments: {\"noinv\": \"INV/20261216/000007\", \"amount\": 1250000, \"sender_name\": "
                     "\"Budi Santoso\", \"sender_bank\": \"BCA\", \"target_name\": \"PT Lumendra Teknik Indonesia\", "
                     "\"target_bank\": \"BCA\", \"target_account\": \"5270318888\"}",
       .answer = json::schemaOf<api::paymentConfirmResponse>,
       .example = "  tarvo payment confirm INV/20261216/000007\n  tarvo payment confirm INV/20261216/000007 --amount "
                  "1250000 --sender-name \"Demo Buyer\" --sender-bank BCA --target-name \"PT Lumendra\" "
                  "--target-bank BCA --target-account 1234567890",
       .args = cli::exactArgs(1),
       .dry_run_message = "Payment confirmation simulated. No confirmation was submitted.",
       .shown_by = "orders view",
       .wait_label = "Sending the payment confirmation"},
      boundTo(context, runPaymentConfirm));
  // `asked`: what collectPayment prompts for when the flag leaves it out.
  paymentConfirmCmd.intFlag(payment.amount, "amount", 0, "Amount transferred").asked = true;
  // The fourth value marks a field that collectPayment asks for, as asked does for the amount;
  // sender-account and notes lack it because they have no question.
  paymentConfirmCmd.textFlags({{&payment.sender_name, "sender-name", "Name of the sender", true},
                               {&payment.sender_bank, "sender-bank", "Bank name of the sender", true},
                               {&payment.sender_account, "sender-account", "Account number of the sender"},
                               {&payment.target_name, "target-name", "Name of the target account", true},
                               {&payment.target_bank, "target-bank", "Bank name of the target", true},
                               {&payment.target_account, "target-account", "Account number of the target", true},
                               {&payment.notes, "notes", "Additional notes"}});
  // Of the commands added here, only the payment confirmation asks before it writes; the orders
  // commands just read, so they get no --yes.
  addYesFlag(paymentConfirmCmd, context);
}

}  // namespace tarvo::cmd
