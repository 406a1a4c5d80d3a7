// The account family: profile, credentials, shipping addresses, wishlist,
// e-vouchers and balance, with the top-level aliases of some of them. One
// file per part; each subtree is attached under `account` and again, as
// alias commands, under the root.
#pragma once

#include <string>

#include "cmd/families.h"

namespace tarvo::cmd {

// The frame of a signed-in write: `send(client)` returns the shop's answer,
// printed whole with --json and otherwise confirmed by the green `success`
// line. A simulated write reaches the runner as its error.
template <class Send>
Status confirmWrite(Context& context, const std::string& success, Send send) {
  return showResult(context, Access::SignedIn, send,
                    [&](const nlohmann::json&, const ui::Style& style) { return style.successLine(success); });
}

// Short help of a command: its own, or a pointer to the command it mirrors.
std::string aliasOrOwnHelp(bool alias, const std::string& target, const std::string& own);

// The address subtree, under `account` or as the top-level alias group.
void addAddressCommands(cli::Command& parent, bool alias);
// The wishlist subtree, under `account` or as the top-level alias group.
void addWishlistCommands(cli::Command& parent, bool alias);

}  // namespace tarvo::cmd
