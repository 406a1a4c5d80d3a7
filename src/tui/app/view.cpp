// What the screens show: the frame, each screen's body, the list item
// texts and the multi-line texts of the detail screens. Pure functions of
// the model, but for refreshDetailViewport, which stores its text.
#include <algorithm>
#include <numeric>
#include <string_view>

#include "common/strings.h"
#include "tui/app/model.h"
#include "tui/text.h"
#include "ui/format.h"
#include "ui/output.h"

namespace tarvo::tui::app {

namespace {

// Shop text inside a line of the frame.
std::string shop(std::string_view text) { return singleLine(text); }

// Shop text of several lines (a description): line breaks kept, tabs as
// spaces so cell counts stay true.
std::string shopBlock(std::string_view text) {
  std::string out = ui::safe(text);
  for (char& c : out)
    if (c == '\t') c = ' ';
  return out;
}

// The break goes before each line but the first, so the text has no trailing newline and an empty
// list gives "". An empty string in the list becomes a blank line, which is how the callers below
// set off their sections.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

// Text of nothing but white space counts as blank too, so a description of a few spaces gets no
// heading of its own.
bool blank(std::string_view text) { return strings::trimSpace(text).empty(); }

// Shared by the cart summary and the order text so both read alike. The subtotal is printed as
// given and not worked out from the quantity: "Bor", 2 and 50000 give "- Bor x2 = " and then the
// amount for 50000.
std::string lineItem(const std::string& name, int64_t qty, double subtotal) {
  return "- " + shop(name) + " x" + std::to_string(qty) + " = " + ui::rupiah(subtotal);
}

// A panel no wider than the terminal: its text is cut, at a grapheme
// boundary, to the columns left inside the border and padding.
std::string panel(const Theme& theme, std::string_view text, int columns) {
  // With no positive width there is nothing to cut to, so the text is rendered whole.
  if (columns <= 0) return theme.panelStyle.render(text);
  // Border and padding take four columns: a width of 80 leaves 76. The floor of 1 has to be
  // applied before the cast, because a width of 3 would give -1 and turn into a huge size_t that
  // cuts nothing.
  size_t room = static_cast<size_t>(std::max(columns - 4, 1));
  std::vector<std::string> lines;
  for (const std::string& line : strings::splitLines(text)) lines.push_back(cutToWidth(line, room));
  return theme.panelStyle.render(joinLines(lines));
}

// The style goes on the label alone. The rest may be a widget's own view, already drawn, and is
// appended as it is.
std::string labelled(const Style& active, bool focused, std::string_view label, std::string_view rest) {
  std::string shown = focused ? active.render(label) : std::string(label);
  return shown + ": " + std::string(rest);
}

// A compared product's value under a shared key; "-" where it has none.
std::string specValue(const service::ComparedProduct& product, const std::string& key) {
  // A product without specifications, one without this key and one whose value is blank all show
  // "-", so each product keeps its line under every shared key.
  if (!product.specifications) return "-";
  auto found = product.specifications->find(key);
  if (found == product.specifications->end() || blank(found->second)) return "-";
  return shop(found->second);
}

}  // namespace

// ------------------------------------------------------------ small helpers

double cartTotal(const std::optional<service::CartResult>& cart) {
  // The shop's total wins when it is positive; otherwise the line subtotals are added up, so a
  // total of 0 with lines of 10000 and 5000 shows 15000. The start value must stay 0.0: the sum
  // takes its type, and an integer 0 would drop fractions at each step. The two iterators come
  // from separate listOf calls and must point into the same vector.
  if (!cart) return 0;
  if (cart->total > 0) return cart->total;
  return std::accumulate(listOf(cart->items).begin(), listOf(cart->items).end(), 0.0,
                         [](double sum, const service::CartItem& item) { return sum + item.subtotal; });
}

// An exact, case-sensitive match by linear search, meant for short lists such as the compare set.
bool contains(const std::vector<std::string>& values, const std::string& value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// ------------------------------------------------------------ list items (the list makes them safe)

std::string ProductItem::Title() const { return product.id + "  " + product.name; }
std::string ProductItem::Description() const {
  return product.brand + " | " + product.type + " | " + ui::rupiah(product.price) + " | " +
         ui::mapProductStatus(product.status);
}

std::string CartLineItem::Title() const { return item.name + " x" + std::to_string(item.qty); }
std::string CartLineItem::Description() const {
  return item.product_id + " | " + ui::rupiah(item.price) + " | subtotal " + ui::rupiah(item.subtotal);
}

std::string OrderCardItem::Title() const { return order.noinv + "  " + order.status_label; }
std::string OrderCardItem::Description() const { return order.date + " | " + ui::rupiah(order.grand_total); }

std::string ShippingOptionItem::Title() const { return option.courier_id + "  " + option.courier_name; }
std::string ShippingOptionItem::Description() const {
  return option.estimated_days + " | ship " + ui::rupiah(option.shipping_cost) + " | ins " +
         ui::rupiah(option.insurance_cost) + " | total " + ui::rupiah(option.total_cost_with_shipping);
}

// The kind chooses the wording, but the matching record must be present as well before it is read.
// An item with neither falls back to the section name here and to an empty description below, so
// both methods have to test the same pairs.
std::string LandingItem::Title() const {
  if (kind == "product" && product) return "[" + section + "] " + product->id + "  " + product->name;
  if (kind == "category" && category) return "[" + section + "] " + category->kat + "  " + category->name;
  return section;
}
std::string LandingItem::Description() const {
  if (kind == "product" && product) return product->brand + " | " + product->type + " | " + ui::rupiah(product->price);
  if (kind == "category" && category) return std::to_string(category->product_count) + " products";
  return "";
}

// The order of the three loops is the order on screen. A product that is both popular and new gets
// two entries, told apart by their section. Each entry holds its own copy of the record, so the
// vectors passed in need not outlive the list.
std::vector<LandingItem> buildLandingItems(const std::vector<service::ProductCard>& popular,
                                           const std::vector<service::ProductCard>& newest,
                                           const std::vector<service::Category>& categories) {
  constexpr size_t kCategoriesShown = 10;
  std::vector<LandingItem> items;
  for (const auto& product : popular) items.push_back({.section = "Popular", .kind = "product", .product = product});
  for (const auto& product : newest) items.push_back({.section = "Newest", .kind = "product", .product = product});
  // Both bounds are needed: 14 categories give the first 10, and 3 give 3.
  for (size_t i = 0; i < categories.size() && i < kCategoriesShown; ++i)
    items.push_back({.section = "Category", .kind = "category", .category = categories[i]});
  return items;
}

// ------------------------------------------------------------ detail texts

std::string renderLandingIntro(const Theme& theme) {
  return joinLines({theme.titleStyle.render("Lumendra Home"), "Pusat belanja online alat dan perkakas teknik", "",
                    "Pilih item di bawah lalu tekan enter untuk membuka produk atau langsung browse kategori.",
                    "Tekan / untuk masuk ke katalog umum."});
}

// The compare set is an argument because it changes the text: after a product joins or leaves the
// set, the text must be built again for the marker line to follow.
std::string renderProductContent(const Theme& theme, const std::vector<std::string>& compareIDs,
                                 const service::ProductDetail& product) {
  std::vector<std::string> lines{theme.titleStyle.render(shop(product.name)),
                                 shop(product.brand) + " | " + shop(product.type) + " | " + shop(product.id),
                                 "Price: " + ui::rupiah(product.price),
                                 "Status: " + shop(ui::mapProductStatus(product.status)),
                                 "Weight: " + ui::fixedDecimals(product.weight_kg, 2) + " kg"};
  if (contains(compareIDs, product.id)) lines.push_back(theme.successStyle.render("Included in compare set"));
  if (!blank(product.description)) {
    // The description enters as one element that may hold several lines. That works because the
    // elements are just joined with line breaks, but it means the element count is not the line
    // count.
    lines.insert(lines.end(), {"", "Description", shopBlock(product.description)});
  }
  // The specifications may be absent or present and empty; both leave out the heading as well.
  if (product.specifications && !product.specifications->empty()) {
    lines.insert(lines.end(), {"", "Specifications"});
    for (const auto& [name, value] : *product.specifications) lines.push_back("- " + shop(name) + ": " + shop(value));
  }
  return joinLines(lines);
}

// First a block for each product, then the shared keys, each followed by one indented line per
// product in the same product order. With 3 products and 4 keys the second part has 4 * (1 + 3) =
// 16 lines below its heading.
std::string renderCompareContent(const Theme& theme, const service::CompareResult& result) {
  std::vector<std::string> lines{theme.titleStyle.render(shop(result.title)),
                                 "Products: " + std::to_string(result.products.size())};
  for (const auto& product : result.products) {
    lines.push_back("");
    lines.push_back(shop(product.id) + " | " + shop(product.name) + " | " + ui::rupiah(product.price));
    if (!listOf(product.specs_summary).empty()) {
      std::string summary;
      for (size_t i = 0; i < listOf(product.specs_summary).size(); ++i)
        summary += (i ? " | " : "") + shop(listOf(product.specs_summary)[i]);
      lines.push_back("Top specs: " + summary);
    }
  }
  if (!result.spec_keys.empty()) {
    lines.insert(lines.end(), {"", "Shared specifications"});
    for (const std::string& key : result.spec_keys) {
      lines.push_back(shop(key));
      for (const auto& product : result.products) {
        lines.push_back("  " + shop(product.id) + ": " + specValue(product, key));
      }
    }
  }
  return joinLines(lines);
}

// The amounts are those of the checkout answer; nothing is added up here, so the grand total is
// the shop's own figure. Payment instructions may run over several lines and so go through
// shopBlock, which keeps their breaks.
std::string renderCheckoutSuccess(const Theme& theme, const service::CheckoutResult& result) {
  const service::CheckoutSummary& summary = result.summary;
  std::vector<std::string> lines{theme.titleStyle.render("Checkout completed"),
                                 "Invoice: " + shop(result.invoice_number),
                                 "Courier: " + shop(summary.courier),
                                 "Subtotal: " + ui::rupiah(summary.subtotal),
                                 "Shipping: " + ui::rupiah(summary.shipping_cost),
                                 "Insurance: " + ui::rupiah(summary.insurance_cost),
                                 "Grand Total: " + ui::rupiah(summary.grand_total)};
  if (!blank(result.payment_instructions))
    lines.insert(lines.end(), {"", "Payment instructions", shopBlock(result.payment_instructions)});
  return joinLines(lines);
}

// A cart that is not loaded and a cart without items read the same. The total comes from
// cartTotal, as on the cart screen, so the two screens agree even when it has to be summed from
// the lines.
std::string renderCartSummary(const std::optional<service::CartResult>& cart) {
  if (!cart || listOf(cart->items).empty()) return "Cart is empty.";
  std::vector<std::string> lines{"Cart summary"};
  for (const auto& item : listOf(cart->items)) lines.push_back(lineItem(item.name, item.qty, item.subtotal));
  lines.push_back("Current cart total: " + ui::rupiah(cartTotal(cart)));
  return joinLines(lines);
}

// Like the checkout text, this prints the order's stored amounts without checking that they add up
// to the grand total.
std::string renderOrderContent(const Theme& theme, const service::OrderDetail& order) {
  std::vector<std::string> lines{theme.titleStyle.render("Order " + shop(order.noinv)),
                                 shop(order.date) + " | " + shop(order.status_label)};
  if (!blank(order.tracking_no)) lines.push_back("Tracking: " + shop(order.tracking_no));
  // An order without an address gets a default one, so the lines below can read its fields without
  // a test and the section keeps its three address lines.
  service::ShippingAddress address = order.shipping_address.value_or(service::ShippingAddress{});
  lines.insert(lines.end(),
               {"", "Shipping", shop(address.name), shop(address.address), shop(address.city), "", "Items"});
  for (const auto& item : listOf(order.items)) lines.push_back(lineItem(item.name, item.qty, item.subtotal));
  lines.insert(lines.end(),
               {"", "Shipping: " + ui::rupiah(order.shipping_cost), "Insurance: " + ui::rupiah(order.insurance_cost)});
  // Deductions appear when they are above zero. The minus sign is part of the label, so the
  // amounts are expected as positive numbers: 5000 shows as "-" and the amount for 5000.
  if (order.voucher_discount > 0) lines.push_back("Voucher: -" + ui::rupiah(order.voucher_discount));
  if (order.saldo_used > 0) lines.push_back("Saldo: -" + ui::rupiah(order.saldo_used));
  lines.push_back("Grand Total: " + ui::rupiah(order.grand_total));
  return joinLines(lines);
}

// ------------------------------------------------------------ the frame

void Model::refreshDetailViewport() {
  // The detail text is stored, not built on each draw, so this has to run after a change to the
  // screen, the product, the order or the compare set; until then the old text stays visible. On
  // other screens, the compare screen among them, neither branch applies and the viewport keeps
  // what it holds.
  if (screen == screenProduct && selectedProduct)
    detailViewport.setContent(renderProductContent(theme, compareIDs, *selectedProduct));
  else if (screen == screenOrderDetail && orderDetail)
    detailViewport.setContent(renderOrderContent(theme, *orderDetail));
}

std::string Model::statusLine() const {
  if (screen == screenLanding) return "home";
  // The mode follows what stands in the query field at this moment, whether or not it has been
  // loaded yet. Spaces alone still count as browsing.
  const char* mode = blank(queryInput.value()) ? "browse" : "search";
  // The index is used unchecked, so whatever changes sortIndex must keep it within sortOptions.
  return std::string("mode=") + mode + " | sort=" + sortOptions[static_cast<size_t>(sortIndex)] +
         " | page=" + std::to_string(page);
}

// The keys named here are plain text with no link to the bindings, so a changed binding has to be
// changed here by hand.
std::string Model::helpLine() const {
  switch (screen) {
    case screenLanding:
      return "enter open selected product/category | / open catalog | ctrl+g cart | ctrl+o orders | ctrl+r reload | "
             "q quit";
    case screenHome:
      return "tab switch focus | enter load/open | [ ] sort | n/p page | ctrl+a add cart | ctrl+x compare toggle | "
             "ctrl+p compare view | ctrl+g cart | ctrl+o orders | ctrl+r reload | q quit";
    case screenProduct:
      return "ctrl+a add cart | ctrl+x compare toggle | ctrl+p compare view | ctrl+g cart | esc back | q quit";
    case screenCompare:
    case screenOrderDetail: return "esc back | q quit";
    case screenCart: return "+/- qty | d remove | ctrl+p checkout | ctrl+r reload | esc back | q quit";
    case screenCheckout:
      return "tab switch focus | enter estimate/confirm | ctrl+e estimate shipping | ctrl+o orders | esc back | q quit";
    case screenOrders: return "enter open order | ctrl+r reload | esc back | q quit";
    default: return "q quit";
  }
}

// Draws from the model without changing it. Lists stand below the panel rather than inside it,
// because panel would cut their lines to its own width.
std::string Model::screenView() const {
  const Style& active = theme.activeLabelStyle;
  switch (screen) {
    case screenLanding: return panel(theme, renderLandingIntro(theme), width) + "\n\n" + landingList.view();
    case screenHome: {
      // The focus numbers 0, 1 and 2 follow the lines from top to bottom, with 2 standing for the
      // list below the panel. The "/4" is fixed text; no limit on the compare set is applied here.
      std::string lines = joinLines(
          {labelled(active, focusIndex == 0, "Query", queryInput.view()),
           labelled(active, focusIndex == 1, "Category", categoryInput.view()),
           "Sort: " + std::string(sortOptions[static_cast<size_t>(sortIndex)]) + " | Page: " + std::to_string(page) +
               " | Compare: " + std::to_string(compareIDs.size()) + "/4",
           labelled(active, focusIndex == 2, "Results", "enter on inputs to load, enter on list to open detail")});
      return panel(theme, lines, width) + "\n\n" + results.view();
    }
    // These three share one viewport, so its text must have been set for the screen before it is
    // drawn.
    case screenProduct:
    case screenCompare:
    case screenOrderDetail: return panel(theme, detailViewport.view(), width);
    case screenCart:
      return panel(theme, "Cart total: " + ui::rupiah(cartTotal(cart)), width) + "\n\n" + cartList.view();
    case screenCheckout: {
      // A finished checkout takes the place of the whole form, courier list included, for as long
      // as the result is kept in the model.
      if (checkoutResult) return panel(theme, renderCheckoutSuccess(theme, *checkoutResult), width);
      // The hint stands on the estimate's line until there is an estimate. Both are a single line,
      // so the panel keeps its height when the answer arrives.
      std::string estimate = "Press enter or ctrl+e to estimate shipping.";
      if (checkoutEstimate)
        estimate = "Subtotal: " + ui::rupiah(checkoutEstimate->cart_subtotal) +
                   " | Weight: " + ui::fixedDecimals(checkoutEstimate->cart_weight_kg, 2) +
                   " kg | Options: " + std::to_string(listOf(checkoutEstimate->shipping_options).size());
      std::string lines =
          joinLines({theme.titleStyle.render("Checkout"),
                     labelled(active, checkoutFocus == 0, "Destination", checkoutInput.view()), estimate,
                     labelled(active, checkoutFocus == 1, "Shipping Options",
                              "select a courier, then press enter to confirm checkout"),
                     renderCartSummary(cart)});
      return panel(theme, lines, width) + "\n\n" + checkoutList.view();
    }
    case screenOrders: return ordersList.view();
    default: return "";
  }
}

// Puts the frame together from top to bottom: title, status, message if there is one, body, help.
// Each part brings its own blank line before it, so a missing message leaves no gap.
std::string Model::View() const {
  std::string status = theme.subtleStyle.render(statusLine());
  if (loading) status = theme.subtleStyle.render(status + " | loading...");
  std::string frame = theme.titleStyle.render("tarvo tui") + "\n\n" + status;
  // An error hides a flash message while both are set, so one message at a time is shown.
  if (!errMsg.empty())
    frame += "\n\n" + theme.errorStyle.render(shop(errMsg));
  else if (!flashMsg.empty())
    frame += "\n\n" + theme.successStyle.render(shop(flashMsg));
  return frame + "\n\n" + screenView() + "\n\n" + theme.subtleStyle.render(helpLine());
}

}  // namespace tarvo::tui::app
