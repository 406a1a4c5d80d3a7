// Checkout into an order, and requests for quotation: both turn the cart the
// shop keeps into a document, and both are writes that --dry-run simulates.
#include "api/checkout.h"
#include "cmd/context.h"
#include "cmd/families.h"
#include "ui/format.h"

namespace tarvo::cmd {

namespace {

struct CheckoutOptions {
  api::checkoutRequest destination;
};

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

std::string renderRfq(const api::rfqResponse& rfq, const ui::Style& style) {
  return style.successLine(rfq.message + " Your RFQ ID is: " + rfq.rfq_id) +
         "Our team will review your request and send a quotation to your email.\n";
}

Status runCheckout(const CheckoutOptions& options, const cli::Args&, Context& context) {
  return showResult(
      context, Access::Session, [&](api::Client& client) { return api::checkout(client, options.destination); },
      renderCheckout);
}

Status runRfq(const cli::Args&, Context& context) {
  return showResult(context, Access::Session, api::submitRfq, renderRfq);
}

}  // namespace

void addCheckoutCommands(cli::Command& root, Context& context) {
  auto [checkoutCmd, checkout] =
      root.addCommand<CheckoutOptions>({.use = "checkout",
                                        .short_help = "Proceed to checkout and create an order",
                                        .dry_run_message = "Checkout simulated. No order was created."},
                                       boundTo(context, runCheckout));
  checkoutCmd.intFlag(checkout.destination.kota_id, "kota-id", 0,
                      "City ID for shipping destination (overrides auto-detected city from profile)");
  checkoutCmd.stringFlag(checkout.destination.city_name, "city", 0,
                         "City name for shipping destination (overrides auto-detected city from profile)");
  checkoutCmd.stringFlag(checkout.destination.courier_id, "courier", 0,
                         "Courier code to use, e.g. JNE, GTS (overrides auto-selection)");
  root.addCommand({.use = "rfq",
                   .short_help = "Request for Quotation for items in your cart",
                   .dry_run_message = "RFQ submission simulated. No RFQ was created."},
                  boundTo(context, runRfq));
}

}  // namespace tarvo::cmd
