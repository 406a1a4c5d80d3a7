// The account family: profile, credentials, shipping addresses, wishlist,
// e-vouchers and balance, with the top-level aliases of some of them. One
// file per part; each subtree is attached under `account` and again, as
// alias commands, under the root.
#pragma once

#include <string>
#include <string_view>

#include "cmd/families.h"

namespace tarvo::cmd {

// The description of a command of a subtree that hangs under `account` and again
// under the root: its own there, and under the root an alias of `target`
// (whose help says so). Changes `own` in place and hands it back, so a
// description passed on within one expression is never copied; the result refers
// to `own` and must not outlive it.
cli::CommandSpec&& mirrored(bool alias, std::string target, cli::CommandSpec&& own);

// The example lines of the command at `path` (which differs between the
// subtree under `account` and its aliases): each of `tails`, the lines
// after the path, separated by line feeds.
std::string examplesAt(const std::string& path, std::string_view tails);

// The address subtree, under `account` or as the top-level alias group.
void addAddressCommands(cli::Command& parent, bool alias, Context& context);
// The wishlist subtree, under `account` or as the top-level alias group.
void addWishlistCommands(cli::Command& parent, bool alias, Context& context);

}  // namespace tarvo::cmd
