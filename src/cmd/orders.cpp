// Orders and payment confirmation.
#include "cmd/families.h"

namespace tarvo::cmd {

namespace {

struct OrdersListOptions {
  std::string status;
};

struct PaymentOptions {
  int64_t amount = 0;
  std::string sender_name, sender_bank, sender_account;
  std::string target_name, target_bank, target_account;
  std::string notes;
};

}  // namespace

void addOrderCommands(cli::Command& root) {
  auto& ordersCmd = root.addCommand({.use = "orders", .short_help = "Track and manage your orders"});
  auto [ordersListCmd, list] = ordersCmd.addCommand<OrdersListOptions>(
      {.use = "list", .short_help = "List your recent orders"}, notAvailableYetWith);
  ordersListCmd.stringFlag(list.status, "status", 's', "filter by status (O, B, C, P, K, D, T)");
  ordersCmd.addCommand({.use = "view [noinv]",
                        .short_help = "View detailed information about a specific order",
                        .args = cli::exactArgs(1)},
                       notAvailableYet);

  auto& paymentCmd = root.addCommand({.use = "payment", .short_help = "Manage payments and confirmations"});
  auto [paymentConfirmCmd, payment] = paymentCmd.addCommand<PaymentOptions>(
      {.use = "confirm [noinv]", .short_help = "Confirm payment for an invoice", .args = cli::exactArgs(1)},
      notAvailableYetWith);
  paymentConfirmCmd.intFlag(payment.amount, "amount", 0, "Amount transferred");
  paymentConfirmCmd.textFlags({{&payment.sender_name, "sender-name", "Name of the sender"},
                               {&payment.sender_bank, "sender-bank", "Bank name of the sender"},
                               {&payment.sender_account, "sender-account", "Account number of the sender"},
                               {&payment.target_name, "target-name", "Name of the target account"},
                               {&payment.target_bank, "target-bank", "Bank name of the target"},
                               {&payment.target_account, "target-account", "Account number of the target"},
                               {&payment.notes, "notes", "Additional notes"}});
}

}  // namespace tarvo::cmd
