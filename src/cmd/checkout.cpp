// Checkout into an order, and requests for quotation: both turn the cart the
// shop keeps into a document, and both are writes that --dry-run simulates.
#include <algorithm>

#include "api/cart.h"
#include "api/checkout.h"
#include "cmd/context.h"
#include "cmd/families.h"
#include "common/strings.h"
#include "ui/format.h"

namespace tarvo::cmd {

namespace {

// Wraps the request itself, so the flags write straight into what api::checkout sends and the
// preview reads the same object. Despite the field's name, it carries the courier as well as the
// destination.
struct CheckoutOptions {
  api::checkoutRequest destination;
};

// The amounts come from the order the shop created, so they are the ones that count if the
// estimate in the preview differed. Payment instructions are left out when the answer has none.
std::string renderCheckout(const api::checkoutResponse& order, const ui::Style& style) {
  const api::CheckoutSummary& summary = order.summary;
  std::string out = style.successLine(order.message + " Invoice: " + order.invoice_number);
  out += "Courier: " + ui::safe(summary.courier) + "\n";
  out += "Subtotal:  " + ui::rupiah(summary.subtotal) + "\n";
  out += "Shipping:  " + ui::rupiah(summary.shipping_cost) + "\n";
  out += "Insurance: " + ui::rupiah(summary.insurance_cost) + "\n";
  out += "Grand Total: " + ui::rupiah(summary.grand_total) + "\n";
  if (!order.payment_instructions.empty()) out += ui::safe(order.payment_instructions) + "\n";
  return out;
}

// The second sentence is fixed text; only the message and the identifier come from the answer.
std::string renderRfq(const api::rfqResponse& rfq, const ui::Style& style) {
  return style.successLine(rfq.message + " Your RFQ ID is: " + rfq.rfq_id) +
         "Our team will review your request and send a quotation to your email.\n";
}

// The shipping options to where the order goes, as the shop reads the
// destination: the city identifier first, then the city name, else the
// default address.
Result<api::shippingEstimateResponse> estimateFor(api::Client& client, const api::checkoutRequest& to) {
  // With `--kota-id 152 --city Bandung` the identifier wins and the name is ignored, unlike `cart
  // estimate`, which refuses the pair.
  if (to.kota_id == 0 && !strings::trimSpace(to.city_name).empty())
    return api::estimateShippingToCity(client, to.city_name);
  // Covers two cases with one call: a given identifier, and 0, which asks for the default address.
  return api::estimateShipping(client, to.kota_id);
}

// Tests the fields in the same order as estimateFor. If the two drift apart, the preview names one
// city and shows the price for another.
std::string destinationText(const api::checkoutRequest& to) {
  if (to.kota_id != 0) return "city " + std::to_string(to.kota_id);
  if (!strings::trimSpace(to.city_name).empty()) return ui::safe(to.city_name);
  return "the city of your default address";
}

// What the shop will charge, as far as its estimate tells: the total of the
// chosen courier's option, or of every option when the shop picks.
std::string totalText(const Result<api::shippingEstimateResponse>& estimate, const std::string& courier) {
  // A failed estimate becomes part of the text instead of an error, so the customer can still be
  // asked and place the order without knowing the total.
  if (!estimate) return "not known (the shipping estimate failed: " + ui::safe(estimate.error().text()) + ")";
  // An absent list is turned into an empty one, which then ends in the "no shipping option" text
  // below.
  const auto options = estimate->shipping_options.value_or(std::vector<api::ShippingOption>{});
  std::vector<double> totals;
  // Without a courier each option counts. With one, case and surrounding blanks are ignored, so "
  // jne " matches "JNE".
  for (const api::ShippingOption& option : options)
    if (courier.empty() || strings::toLower(option.courier_id) == strings::toLower(strings::trimSpace(courier)))
      totals.push_back(option.total_cost_with_shipping);
  // Has to come before the search below: for an empty range minmax_element returns the end
  // iterator twice, and dereferencing that is undefined.
  if (totals.empty()) return "not known (no shipping option for this courier and destination)";
  // Totals of 150000, 120000 and 135000 give 120000 as low and 150000 as high, shown as a range.
  auto [low, high] = std::minmax_element(totals.begin(), totals.end());
  // Also true for several options at the same price, not just for a single one; either way one
  // amount is enough.
  if (*low == *high) return ui::rupiah(*low) + ", shipping and insurance included";
  return ui::rupiah(*low) + " to " + ui::rupiah(*high) + ", by the courier the shop picks";
}

// What a checkout will order, shown before its question: the cart's lines,
// the courier, the destination and the total the shop's estimate gives.
// An empty cart ends the command there, since there is nothing to order.
Result<std::string> checkoutPreview(api::Client& client, const api::checkoutRequest& to, size_t width) {
  // A cart that cannot be read ends the checkout, since there would be nothing to show before the
  // question. The estimate further down is treated more leniently.
  auto cart = api::viewCart(client);
  if (!cart) return cart.error();
  if (!cart->items || cart->items->empty())
    return Error("your cart is empty: there is nothing to order", ErrorKind::BadInput);
  std::vector<std::vector<ui::Cell>> rows;
  for (const auto& line : *cart->items)
    rows.push_back({line.qty, line.product_id, line.name, ui::rupiah(line.subtotal)});
  std::string out = "Order from your cart:\n" +
                    ui::renderTable({"Qty", "ID", ui::shrinking("Product Name"), "Subtotal"}, rows, width);
  out += "Courier:     " + (to.courier_id.empty() ? "chosen by the shop" : ui::safe(to.courier_id)) + "\n";
  out += "Destination: " + destinationText(to) + "\n";
  // The second request of the preview. It comes after the empty-cart check, so no estimate is
  // asked for when there is nothing to order.
  out += "Total:       " + totalText(estimateFor(client, to), to.courier_id) + "\n";
  return out;
}

// The preview and the question sit inside the function given to showResult because they need the
// client that it supplies.
Status runCheckout(const CheckoutOptions& options, const cli::Args&, Context& context) {
  const api::checkoutRequest& to = options.destination;
  return showResult(
      context, Access::Session,
      [&](api::Client& client) -> Result<api::checkoutResponse> {
        // When no question is to be asked, the preview is skipped too, which saves its two
        // requests.
        if (context.asksBeforeWrites()) {
          Result<std::string> preview = checkoutPreview(client, to, context.out.style().width);
          if (!preview) return preview.error();
          // A Status that holds something means stop: it is returned as the result and
          // api::checkout is not reached. An empty one lets the order go ahead.
          if (Status answer = context.confirm(*preview, "Place this order?")) return *answer;
        }
        // Sends the same `to` that the preview described, so the destination and courier shown are
        // the ones ordered with.
        return api::checkout(client, to);
      },
      renderCheckout);
}

// Goes to the shop without a preview or a question, which is why its registration adds no yes
// flag.
Status runRfq(const cli::Args&, Context& context) {
  return showResult(context, Access::Session, api::submitRfq, renderRfq);
}

}  // namespace

void addCheckoutCommands(cli::Command& root, Context& context) {
  auto [checkoutCmd, checkout] = root.addCommand<CheckoutOptions>(
      {.use = "checkout",
       .short_help = "Proceed to checkout and create an order",
       .agent_help =
           "Places an order for everything in the cart. Needs a sign-in (the person runs `tarvo login`). The cart "
           "must not be empty. Destination: city (a name) or kota_id (a city id); "
           "left out, the city of the customer's profile. courier: a courier_id from "
           "cart_estimate; left out, the shop picks one. Answers the invoice number "
           "(invoice_number), payment instructions (bank, account, holder) and the "
           "amounts in whole rupiah: summary.grand_total is what to pay. Once the "
           "customer has transferred it, payment_confirm reports the payment.\n\n"
           "Example arguments: {\"city\": \"Bandung\", \"courier\": \"JNE\"}, "
           "{\"dry_run\": true}",
       .answer = json::schemaOf<api::checkoutResponse>,
       .example = "  tarvo checkout\n  tarvo checkout --city Bandung --dry-run\n  "
                  "tarvo checkout --kota-id 152 --courier JNE",
       .dry_run_message = "Checkout simulated. No order was created.",
       .shown_by = "orders list",
       .wait_label = "Placing your order"},
      boundTo(context, runCheckout));
  // The three flags fill the request directly, and their untouched values carry meaning: 0 and an
  // empty city lead to the default address, an empty courier leaves the choice to the shop.
  checkoutCmd.intFlag(checkout.destination.kota_id, "kota-id", 0,
                      "City ID for shipping destination (overrides auto-detected city from profile)");
  checkoutCmd.stringFlag(checkout.destination.city_name, "city", 0,
                         "City name for shipping destination (overrides auto-detected city from profile)");
  checkoutCmd.stringFlag(checkout.destination.courier_id, "courier", 0,
                         "Courier code to use, e.g. JNE, GTS (overrides auto-selection)");
  // Goes with the question in runCheckout.
  addYesFlag(checkoutCmd, context);
  root.addCommand({.use = "rfq",
                   .short_help = "Request for Quotation for items in your cart",
                   .agent_help = "Asks the shop for a quotation of everything in the cart instead of ordering it. "
                                 "Needs a sign-in (the person runs `tarvo login`). The cart "
                                 "must not be empty. Answers the request's id (rfq_id)."
                                 "\n\nExample arguments: {}, {\"dry_run\": true}",
                   .answer = json::schemaOf<api::rfqResponse>,
                   .example = "  tarvo rfq\n  tarvo rfq --dry-run",
                   .dry_run_message = "RFQ submission simulated. No RFQ was created.",
                   // A request for quotation empties the cart.
                   .shown_by = "cart view",
                   .wait_label = "Sending your request for quotation"},
                  boundTo(context, runRfq));
}

}  // namespace tarvo::cmd
