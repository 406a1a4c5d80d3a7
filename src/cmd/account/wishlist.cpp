// The wishlist: list, add, buy and remove.
#include <algorithm>

#include "api/wishlist.h"
#include "cmd/account/account.h"
#include "ui/format.h"

namespace tarvo::cmd {

namespace {

// Used twice: as the starting value of --limit and as the replacement in runWishlistList for a
// limit below 1, so leaving the flag out and passing 0 both ask for 20 items.
constexpr int64_t kDefaultLimit = 20;

// Holds the numbers as they were typed. Out-of-range values are corrected in runWishlistList when
// the request is built, not here.
struct WishlistListOptions {
  int64_t page = 1;
  int64_t limit = kDefaultLimit;
};

// Receives --kode. A positional code wins over it, as runWishlistWrite shows.
struct WishlistCodeOptions {
  std::string kode;
};

// One write command: what it declares and which request it sends.
struct WishlistWrite {
  const char* use;
  // The bare word that addWishlistCommands appends to the command path. `use` repeats it with the
  // "[kode]" placeholder, so the two have to be changed together.
  const char* name;
  const char* own_help;
  const char* success;
  const char* dry_run_message;
  cli::Effect effect;
  const char* shown_by;  // the read that shows whether it took effect
  // A plain function pointer, so the table can be constexpr. An api function fits here when it
  // takes the client and the code and answers with raw JSON.
  Result<nlohmann::json> (*send)(api::Client&, std::string_view);
  const char* examples;  // the example lines after the group's path
  const char* agent_help;
  // Asked at a terminal before an irreversible write, "%s" the code.
  const char* question = nullptr;
};

// Rows are filled by position, so a field added to WishlistWrite in the middle shifts the values
// after it. Only "remove" sets the last field; the others keep a null question. The table has to
// keep static lifetime, because the registered handlers refer to its rows.
constexpr WishlistWrite kWishlistWrites[] = {
    {"add [kode]", "add", "Add product to wishlist", "Product added to wishlist.",
     "Wishlist add simulated. No changes were made.", cli::Effect::Adds, "account wishlist list", api::addToWishlist,
     "add PA202\nadd --kode PA202 --dry-run",
     "Adds a product (by its code) to the wishlist. Needs a sign-in (the person runs `tarvo login`).\n\nExample "
     "arguments: {\"kode\": \"PA202\"}"},
    {"buy [kode]", "buy", "Add wishlist product to cart", "Product added to cart.",
     "Wishlist buy simulated. No changes were made.", cli::Effect::Changes, "cart view", api::moveWishlistToCart,
     "buy PA202\nbuy PA202 --json",
     "Puts a wishlist product (by its code) into the cart. Needs a sign-in (the person runs `tarvo login`). cart_view "
     "then shows it.\n\nExample "
     "arguments: {\"kode\": \"PA202\"}"},
    {"remove [kode]", "remove", "Remove product from wishlist", "Product removed from wishlist.",
     "Wishlist removal simulated. No changes were made.", cli::Effect::Settles, "account wishlist list",
     api::removeFromWishlist, "remove PA202\nremove --kode PA202 --dry-run",
     "Removes a product (by its code) from the wishlist. Needs a sign-in (the person runs `tarvo login`).\n\nExample "
     "arguments: {\"kode\": "
     "\"PA202\"}",
     "Remove %s from the wishlist?"},
};

// The emptiness test reads the count, not the list. A non-zero count with no item list therefore
// does not give the empty message but a table without rows.
std::string renderWishlist(const api::wishlistResponse& response, const ui::Style& style) {
  if (response.count == 0) return "Wishlist is empty.\n";
  std::vector<std::vector<ui::Cell>> rows;
  // The list may be absent from the answer, so it is tested before it is dereferenced. A missing
  // created_at becomes "-", which keeps each row at seven cells to match the seven headings.
  if (response.items)
    for (const api::WishlistItem& item : *response.items)
      rows.push_back({item.kode, item.nama + " " + item.merk + " " + item.tipe,
                      "Rp " + ui::formatRupiah(item.harga_final), item.is_promo ? "Yes" : "No",
                      item.is_new ? "Yes" : "No", item.status, item.created_at.value_or("-")});
  return ui::renderTable({"Kode", ui::shrinking("Nama"), "Harga", "Promo", "New", "Status", "Added"}, rows,
                         style.width);
}

Status runWishlistList(const WishlistListOptions& options, const cli::Args&, Context& context) {
  return showResult(
      context, Access::SignedIn,
      [&](api::Client& client) {
        // The two numbers are corrected differently: a page below 1 becomes 1, while a limit below
        // 1 becomes the default. `--page -3 --limit -5` asks for page 1 with 20 items, not 1 item.
        // Large values are passed on as they are.
        return api::wishlist(client, std::max<int64_t>(options.page, 1),
                             options.limit < 1 ? kDefaultLimit : options.limit);
      },
      renderWishlist);
}

// The code is checked before anything else, the sign-in included.
Status runWishlistWrite(const WishlistWrite& write, const WishlistCodeOptions& options, const cli::Args& args,
                        Context& context) {
  // The positional code decides as soon as one is given: `remove PA202 --kode PA303` acts on
  // PA202. An explicit empty argument also wins, so it ends in the error below even when --kode is
  // filled.
  const std::string& kode = args.empty() ? options.kode : args[0];
  if (kode.empty()) return Error("product code is required (arg or --kode)", ErrorKind::BadInput);
  // The lambda captures the code and the row by reference, so it has to run before this function
  // returns.
  return showResult(context, Access::SignedIn,
                    askingFirst(context, questionAbout(write.question, kode),
                                [&](api::Client& client) { return write.send(client, kode); }),
                    confirmation(write.success));
}

}  // namespace

void addWishlistCommands(cli::Command& parent, bool alias, Context& context) {
  // `sub` brings its own leading space: " list" gives "account wishlist list", and "" names the
  // group itself. Callers pass a temporary spec and use the result within the same statement; a
  // reference kept longer could dangle.
  auto spec = [alias](const std::string& sub, cli::CommandSpec&& own) -> cli::CommandSpec&& {
    return mirrored(alias, "account wishlist" + sub, std::move(own));
  };
  auto& group = parent.addCommand(
      spec("", {.use = "wishlist", .short_help = "Manage your wishlist", .wait_label = "Updating your wishlist"}));
  auto [list, options] = group.addCommand<WishlistListOptions>(
      spec(" list", {.use = "list",
                     .short_help = "List wishlist products",
                     .agent_help = "Lists the wishlist one page at a time: product code (kode), name, brand, type, "
                                   "stock code, prices in whole rupiah (harga_final is the price now) and whether it "
                                   "is new or on promotion. Pages count from 1; a page with fewer items than limit is "
                                   "the last. Needs a sign-in (the person runs `tarvo login`).\n\nExample arguments: "
                                   "{}, {\"page\": 2, \"limit\": 10}",
                     .answer = json::schemaOf<api::wishlistResponse>,
                     .example = examplesAt(group.path(), "list\nlist --page 2 --limit 10"),
                     .wait_label = "Loading your wishlist"}),
      boundTo(context, runWishlistList));
  list.intFlag(options.page, "page", 0, "page number");
  list.intFlag(options.limit, "limit", 0, "items per page");
  // `write` refers to a row of the static table, so the reference captured by the handler stays
  // valid after the loop has moved on. `context` is captured the same way and must outlive the
  // commands.
  for (const WishlistWrite& write : kWishlistWrites) {
    auto [command, code] = group.addCommand<WishlistCodeOptions>(
        spec(std::string(" ") + write.name, {.use = write.use,
                                             .short_help = write.own_help,
                                             .agent_help = write.agent_help,
                                             .answer = shopAnswerSchema,
                                             .example = examplesAt(group.path(), write.examples),
                                             .dry_run_message = write.dry_run_message,
                                             .effect = write.effect,
                                             .shown_by = write.shown_by}),
        [&write, &context](const WishlistCodeOptions& options, const cli::Args& args) {
          return runWishlistWrite(write, options, args, context);
        });
    command.stringFlag(code.kode, "kode", 0, "product code").required = true;
    // Tied to the question in the table, so a row that gains a question also gains the flag
    // without a change here.
    if (write.question != nullptr) addYesFlag(command, context);
  }
}

}  // namespace tarvo::cmd
