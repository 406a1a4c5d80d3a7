// The wishlist: list, add, buy and remove.
#include "cmd/account/account.h"

namespace tarvo::cmd {

namespace {

struct WishlistListOptions {
  int64_t page = 1;
  int64_t limit = 20;
};

struct WishlistCodeOptions {
  std::string kode;
};

}  // namespace

void addWishlistCommands(cli::Command& parent, bool alias) {
  auto help = [alias](const std::string& sub, const std::string& own) {
    return aliasOrOwnHelp(alias, "account wishlist" + sub, own);
  };
  auto& group = parent.addCommand({.use = "wishlist", .short_help = help("", "Manage your wishlist")});
  struct Write {
    const char* use;
    const char* sub;
    const char* own;
  };
  for (const Write& w : {Write{"add [kode]", " add", "Add product to wishlist"},
                         Write{"buy [kode]", " buy", "Add wishlist product to cart"},
                         Write{"remove [kode]", " remove", "Remove product from wishlist"}}) {
    auto [command, options] = group.addCommand<WishlistCodeOptions>(
        {.use = w.use, .short_help = help(w.sub, w.own)}, notAvailableYetWith);
    command.stringFlag(options.kode, "kode", 0, "product code");
  }
  auto [list, options] = group.addCommand<WishlistListOptions>(
      {.use = "list", .short_help = help(" list", "List wishlist products")}, notAvailableYetWith);
  list.intFlag(options.page, "page", 0, "page number");
  list.intFlag(options.limit, "limit", 0, "items per page");
}

}  // namespace tarvo::cmd
