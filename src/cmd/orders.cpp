// Orders and payment confirmation.
#include "cmd/families.h"

namespace tarvo::cmd {

namespace {
std::string ordersStatus;
int64_t paymentAmount = 0;
std::string paymentSenderName, paymentSenderBank, paymentSenderAccount;
std::string paymentTargetName, paymentTargetBank, paymentTargetAccount;
std::string paymentNotes;
}  // namespace

void addOrderCommands(cli::Command& root) {
  auto& ordersCmd = root.addCommand({.use = "orders", .short_help = "Track and manage your orders"});
  auto& ordersListCmd = ordersCmd.addCommand({.use = "list", .short_help = "List your recent orders"}, notAvailableYet());
  ordersListCmd.stringFlag(ordersStatus, "status", 's', "filter by status (O, B, C, P, K, D, T)");
  ordersCmd.addCommand({.use = "view [noinv]",
                        .short_help = "View detailed information about a specific order",
                        .args = cli::exactArgs(1)},
                       notAvailableYet());

  auto& paymentCmd = root.addCommand({.use = "payment", .short_help = "Manage payments and confirmations"});
  auto& paymentConfirmCmd = paymentCmd.addCommand(
      {.use = "confirm [noinv]", .short_help = "Confirm payment for an invoice", .args = cli::exactArgs(1)},
      notAvailableYet());
  paymentConfirmCmd.intFlag(paymentAmount, "amount", 0, "Amount transferred");
  paymentConfirmCmd.textFlags({{&paymentSenderName, "sender-name", "Name of the sender"},
                               {&paymentSenderBank, "sender-bank", "Bank name of the sender"},
                               {&paymentSenderAccount, "sender-account", "Account number of the sender"},
                               {&paymentTargetName, "target-name", "Name of the target account"},
                               {&paymentTargetBank, "target-bank", "Bank name of the target"},
                               {&paymentTargetAccount, "target-account", "Account number of the target"},
                               {&paymentNotes, "notes", "Additional notes"}});
}

}  // namespace tarvo::cmd
