/*
 * Turns a command path into the spinner's words by searching a fixed table in order, at most
 * twice: first for the path as given, then, for a path under the account group, for its top-level
 * spelling. A path that neither search matches gets the general label.
 */
#include "cmd/wait_labels.h"

namespace tarvo::cmd {

namespace {

struct WaitLabel {
  std::string_view command;  // a command path, or the path of a whole group
  std::string_view label;
};

// The first entry naming the command or a group above it wins, so a
// command comes before its group. The account's address book, wishlist,
// e-vouchers and balance are listed once, under their top-level aliases.
constexpr WaitLabel kWaitLabels[] = {
    {"tarvo search", "Loading search results"},
    {"tarvo product", "Loading the product"},
    {"tarvo browse", "Loading products"},
    {"tarvo categories", "Loading categories"},
    {"tarvo compare", "Loading the products to compare"},
    {"tarvo cart view", "Loading your cart"},
    {"tarvo cart estimate", "Estimating shipping costs"},
    {"tarvo cart", "Updating your cart"},
    {"tarvo checkout", "Placing your order"},
    {"tarvo rfq", "Sending your request for quotation"},
    {"tarvo orders list", "Loading your orders"},
    {"tarvo orders view", "Loading the order"},
    {"tarvo payment confirm", "Sending the payment confirmation"},
    {"tarvo pump advisor", "Loading the recommendation"},
    {"tarvo login", "Signing in"},
    {"tarvo logout", "Signing out"},
    {"tarvo refresh", "Renewing the sign-in"},
    {"tarvo session", "Loading the session"},
    {"tarvo account show", "Loading your profile"},
    {"tarvo profile", "Loading your profile"},
    {"tarvo account update", "Updating your profile"},
    {"tarvo account credentials", "Updating your sign-in details"},
    {"tarvo evouchers", "Loading your e-vouchers"},
    {"tarvo balance", "Loading your balance"},
    {"tarvo address list", "Loading your addresses"},
    {"tarvo address", "Updating your addresses"},
    {"tarvo wishlist list", "Loading your wishlist"},
    {"tarvo wishlist", "Updating your wishlist"},
};

constexpr std::string_view kAnyWait = "Waiting for the shop";

// Matches whole words only: "tarvo cart" names "tarvo cart add" but not "tarvo carts". The size
// comparison must come before the index, which would be out of range when both are equally long.
bool names(std::string_view entry, std::string_view path) {
  return path.starts_with(entry) && (path.size() == entry.size() || path[entry.size()] == ' ');
}

// Null when no entry matches; otherwise points into the static table, so it outlives `path`.
const WaitLabel* find(std::string_view path) {
  for (const WaitLabel& entry : kWaitLabels)
    if (names(entry.command, path)) return &entry;
  return nullptr;
}

}  // namespace

std::string waitLabel(std::string_view command_path) {
  const WaitLabel* found = find(command_path);
  // The trailing space leaves a bare "tarvo account" to the general label.
  constexpr std::string_view kAccountGroup = "tarvo account ";
  // Runs second so that "tarvo account show" keeps its own entry; "tarvo account address list" is
  // retried as "tarvo address list" and gives "Loading your addresses".
  if (found == nullptr && command_path.starts_with(kAccountGroup))
    found = find(std::string("tarvo ").append(command_path.substr(kAccountGroup.size())));
  return std::string(found != nullptr ? found->label : kAnyWait);
}

}  // namespace tarvo::cmd
