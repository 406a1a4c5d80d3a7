// The shopping cart and its shipping estimate. The cart lives at the shop,
// tied to the access token the client sends: these commands check no
// sign-in of their own and report the shop's refusal like any other error
// (Access::Session, which refuses a signed-out dry run of a write alike).
#include <charconv>

#include "api/cart.h"
#include "cmd/context.h"
#include "cmd/families.h"
#include "common/strings.h"
#include "ui/format.h"

namespace tarvo::cmd {

namespace {

// Shared by add and update, with a different meaning in each: the amount to add, or the new
// quantity. The default applies to both, so `cart update PA202` without --qty sets the quantity to
// 1. No range is checked in this file; 0 or a negative number goes to the shop as typed.
struct QuantityOptions {
  int64_t qty = 1;
};

// A missing item list and an empty one give the same message, and testing for the missing list
// first keeps the dereference valid.
std::string renderCart(const api::cartResponse& cart, const ui::Style& style) {
  if (!cart.items || cart.items->empty()) return "Your cart is empty.\n";
  std::vector<std::vector<ui::Cell>> rows;
  for (const auto& line : *cart.items)
    rows.push_back({line.qty, line.product_id, line.name, ui::rupiah(line.price), ui::rupiah(line.subtotal)});
  // The total is the shop's own figure, not a sum of the rows above it. The escape sequence passed
  // to paint selects bold green.
  return ui::renderTable({"Qty", "ID", ui::shrinking("Product Name"), "Price", "Subtotal"}, rows, style.width) +
         "\nTotal: " + style.paint("\33[1;32m", ui::rupiah(cart.total)) + "\n";
}

// The renderer for add, update and remove, which all answer with a single message from the shop.
std::string renderMessage(const api::messageResponse& answer, const ui::Style& style) {
  return style.successLine(answer.message);
}

// Subtotal and weight are put together first, because they are shown even when no courier serves
// the destination.
std::string renderEstimate(const api::shippingEstimateResponse& estimate, const ui::Style& style) {
  std::string out = "Cart Subtotal: " + ui::rupiah(estimate.cart_subtotal) + "\n" +
                    "Cart Weight:   " + ui::fixedDecimals(estimate.cart_weight_kg, 2) + " kg\n\n";
  // An absent list and an empty one are treated alike. The text built so far is kept and already
  // ends in a blank line, so the notice stands apart from it.
  if (!estimate.shipping_options || estimate.shipping_options->empty())
    return out + "No shipping options available for this destination.\n";
  // The code first: it is what `checkout --courier` takes.
  std::vector<std::vector<ui::Cell>> rows;
  // All amounts, the total included, are taken from the answer; nothing is added up here.
  for (const auto& option : *estimate.shipping_options)
    rows.push_back({option.courier_id, option.courier_name, option.estimated_days, ui::rupiah(option.shipping_cost),
                    ui::rupiah(option.insurance_cost), ui::rupiah(option.total_cost_with_shipping)});
  return out + ui::renderTable({"Code", ui::shrinking("Courier"), "Est. Days", "Shipping", "Insurance", "Total"}, rows,
                               style.width);
}

// A city identifier as typed: blanks before it and anything after its
// digits are allowed, a sign is optional, a digit is not.
std::optional<int64_t> parseKotaId(std::string_view text) {
  // Spaces and tabs are the only characters skipped. Text made up of nothing else has no start and
  // is refused, so `number` below holds at least one character and front() is valid.
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return std::nullopt;
  std::string_view number = text.substr(start);
  // The index where the first digit must stand: 1 after a sign, otherwise 0. For "+152" it is 1,
  // for "152" it is 0.
  size_t digit = number.front() == '+' || number.front() == '-' ? 1 : 0;
  // The length is compared first, so a lone "-" (size 1, index 1) is refused before number[1] is
  // read. The digit test also refuses "+-5", which would otherwise be read as -5 once the plus is
  // removed.
  if (number.size() <= digit || number[digit] < '0' || number[digit] > '9') return std::nullopt;
  if (number.front() == '+') number.remove_prefix(1);  // the number reader takes "-" only
  int64_t value = 0;
  // Reading stops at the first character that is not a digit, and `end` is not looked at. That is
  // how trailing text is allowed: "152abc" gives 152 and "12.5" gives 12.
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // With a digit already assured, what remains to fail is the range: 9223372036854775808, one
  // above the largest int64_t, is refused rather than wrapped or cut down.
  if (error != std::errc()) return std::nullopt;
  return value;
}

Status runCartView(const cli::Args&, Context& context) {
  return showResult(context, Access::Session, api::viewCart, renderCart);
}

// Reads args[0] without a check, relying on exactArgs(1) in the registration. Loosening that rule
// means adding a check here; the same goes for update and remove.
Status runCartAdd(const QuantityOptions& options, const cli::Args& args, Context& context) {
  return showResult(
      context, Access::Session, [&](api::Client& client) { return api::addToCart(client, args[0], options.qty); },
      renderMessage);
}

// Same shape as runCartAdd, but the quantity replaces the one in the cart instead of being added
// to it.
Status runCartUpdate(const QuantityOptions& options, const cli::Args& args, Context& context) {
  return showResult(
      context, Access::Session, [&](api::Client& client) { return api::updateCart(client, args[0], options.qty); },
      renderMessage);
}

// The question names the product code, and the removal itself is wrapped by askingFirst, so the
// request is not built into showResult directly as in add and update.
Status runCartRemove(const cli::Args& args, Context& context) {
  return showResult(context, Access::Session,
                    askingFirst(context, questionAbout("Remove %s from the cart?", args[0]),
                                [&](api::Client& client) { return api::removeFromCart(client, args[0]); }),
                    renderMessage);
}

struct EstimateOptions {
  std::string city;
};

// Picks one of three destinations: a city name, a city identifier, or the account's default
// address when neither is given.
Status runEstimate(const EstimateOptions& options, const cli::Args& args, Context& context) {
  // Trimming serves only this test. A --city of blanks counts as not given, while a real name is
  // sent on with its blanks as typed.
  const bool by_name = !strings::trimSpace(options.city).empty();
  // Both together are refused rather than ranked, so `cart estimate 152 --city Bandung` is a usage
  // error and no request is sent.
  if (by_name && !args.empty()) return Error("give either kota_id or --city, not both", ErrorKind::Usage);
  if (by_name)
    return showResult(
        context, Access::Session,
        [&](api::Client& client) { return api::estimateShippingToCity(client, options.city); }, renderEstimate);
  int64_t kota_id = 0;  // the default address of the signed-in account
  if (!args.empty()) {
    // Typing 0 gives the same request as leaving the argument out, since 0 stands for the default
    // address. Unreadable text stops here and does not fall back to that address.
    auto parsed = parseKotaId(args[0]);
    if (!parsed) return Error("invalid kota_id: must be an integer", ErrorKind::BadInput);
    kota_id = *parsed;
  }
  return showResult(
      context, Access::Session, [&](api::Client& client) { return api::estimateShipping(client, kota_id); },
      renderEstimate);
}

}  // namespace

// The handlers are bound to `context`, so it must outlive the command tree. Each subcommand with
// flags gets its own options object, whose fields the flag calls after it fill.
void addCartCommands(cli::Command& root, Context& context) {
  auto& cartCmd =
      root.addCommand({.use = "cart", .short_help = "Manage your shopping cart", .wait_label = "Updating your cart"});
  auto [cartAddCmd, add] = cartCmd.addCommand<QuantityOptions>(
      {.use = "add [product_id]",
       .short_help = "Add an item to your cart",
       .agent_help =
           "Adds a quantity of a product (by its code) to the cart. Needs a sign-in (the person runs `tarvo login`). "
           "Answers the shop's message; cart_view shows the cart.\n\nExample "
           "arguments: {\"product_id\": \"PA202\", \"qty\": 2}",
       .answer = json::schemaOf<api::messageResponse>,
       .example = "  tarvo cart add PA202\n  tarvo cart add PA202 -q 2\n  tarvo "
                  "cart add PA202 --qty 3 --dry-run",
       .args = cli::exactArgs(1),
       .dry_run_message = "Cart add simulated. No changes were made.",
       .effect = cli::Effect::Adds,
       .shown_by = "cart view"},
      boundTo(context, runCartAdd));
  cartAddCmd.intFlag(add.qty, "qty", 'q', "quantity to add");
  // At most one argument is let through, which is what runEstimate expects: it looks at args[0]
  // and would ignore a second one. As a read, this command declares no effect and no dry-run
  // message.
  auto [cartEstimateCmd, estimate] = cartCmd.addCommand<EstimateOptions>(
      {.use = "estimate [kota_id]",
       .short_help = "Estimate shipping cost for items in your cart. If logged in, omits kota_id to "
                     "use default address.",
       .agent_help = "Estimates shipping for the cart: each courier (courier_id, as checkout takes it) with its "
                     "delivery days, shipping and insurance costs and the total with shipping, all in whole "
                     "rupiah, with the cart's subtotal and weight in kg. The destination is city (a city's name) or "
                     "kota_id (a city id), not both; with neither it is the customer's default address. Needs a "
                     "sign-in (the person runs `tarvo login`). The cart must not be empty.\n\nExample arguments: {}, "
                     "{\"city\": \"Bandung\"}, {\"kota_id\": \"152\"}",
       .answer = json::schemaOf<api::shippingEstimateResponse>,
       .example = "  tarvo cart estimate\n  tarvo cart estimate 152\n  tarvo cart estimate --city Bandung\n  tarvo "
                  "cart estimate --json",
       .args = cli::maximumArgs(1),
       .wait_label = "Estimating shipping costs"},
      boundTo(context, runEstimate));
  cartEstimateCmd.stringFlag(estimate.city, "city", 0,
                             "City name for the destination, instead of kota_id (e.g. Bandung, Jakarta)");
  auto& cartRemoveCmd = cartCmd.addCommand(
      {.use = "remove [product_id]",
       .short_help = "Remove an item from your cart",
       .agent_help =
           "Removes a product (by its code) from the cart. Needs a sign-in (the person runs `tarvo login`). The "
           "product must be in the cart (cart_view lists it).\n\nExample "
           "arguments: {\"product_id\": \"PA202\"}",
       .answer = json::schemaOf<api::messageResponse>,
       .example = "  tarvo cart remove PA202\n  tarvo cart remove PA202 --dry-run",
       .args = cli::exactArgs(1),
       .dry_run_message = "Cart removal simulated. No changes were made.",
       .effect = cli::Effect::Settles,
       .shown_by = "cart view"},
      boundTo(context, runCartRemove));
  // Belongs to the question asked in runCartRemove. Add and update ask nothing and so do not get
  // the flag.
  addYesFlag(cartRemoveCmd, context);
  // Uses the same options type as add but a separate object, so the two --qty flags do not share a
  // value.
  auto [cartUpdateCmd, update] = cartCmd.addCommand<QuantityOptions>(
      {.use = "update [product_id]",
       .short_help = "Update item quantity in cart",
       .agent_help = "Sets the quantity of a product already in the cart (cart_view lists them). Needs a sign-in (the "
                     "person runs `tarvo login`).\n\nExample arguments: {\"product_id\": \"PA202\", \"qty\": 3}",
       .answer = json::schemaOf<api::messageResponse>,
       .example = "  tarvo cart update PA202 -q 3\n  tarvo cart update PA202 --qty 1 "
                  "--json",
       .args = cli::exactArgs(1),
       .dry_run_message = "Cart update simulated. No changes were made.",
       .effect = cli::Effect::Settles,
       .shown_by = "cart view"},
      boundTo(context, runCartUpdate));
  cartUpdateCmd.intFlag(update.qty, "qty", 'q', "new quantity");
  cartCmd.addCommand({.use = "view",
                      .short_help = "View items in your cart",
                      .agent_help = "Shows the cart: each line's product code (product_id), name, unit price, "
                                    "quantity and subtotal, and the total before shipping, in whole rupiah. Needs a "
                                    "sign-in (the person runs `tarvo login`).\n\nExample arguments: {}",
                      .answer = json::schemaOf<api::cartResponse>,
                      .example = "  tarvo cart view\n  tarvo cart view --json",
                      .wait_label = "Loading your cart"},
                     boundTo(context, runCartView));
}

}  // namespace tarvo::cmd
