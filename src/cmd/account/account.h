// The account family: profile, credentials, shipping addresses, wishlist,
// e-vouchers and balance, with the top-level aliases of some of them. One
// file per part; each subtree is attached under `account` and again, as
// alias commands, under the root.
#pragma once

#include <string>

#include "cmd/families.h"

namespace tarvo::cmd {

// Short help of a command: its own, or a pointer to the command it mirrors.
std::string aliasOrOwnHelp(bool alias, const std::string& target, const std::string& own);

// The address subtree, under `account` or as the top-level alias group.
void addAddressCommands(cli::Command& parent, bool alias, Context& context);
// The wishlist subtree, under `account` or as the top-level alias group.
void addWishlistCommands(cli::Command& parent, bool alias, Context& context);

}  // namespace tarvo::cmd
