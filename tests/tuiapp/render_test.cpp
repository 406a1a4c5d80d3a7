// The texts of the screens: detail texts line by line, list items, and
// frames of every screen the table knows that stay inside a small terminal
// whatever the shop sends.
#include <set>

#include "app_fixture.h"
#include "tui/app/cart.h"
#include "tui/app/checkout.h"
#include "tui/app/compare.h"
#include "tui/app/landing.h"
#include "tui/app/order_detail.h"
#include "tui/app/product.h"
#include "tui/app/texts.h"
#include "tui/text.h"

namespace tarvo::testing {
namespace {

using namespace tui::app;

// With colour mode none the renderers emit no escape sequences, so the tests below can compare
// whole texts as plain strings.
const tui::Theme kPlain = tui::Theme::standard(tui::ColorMode::none);

// Splits at each '\n' and keeps empty lines, since a blank line between sections is part of what
// the tests check. The text after the last newline is pushed even when empty: "a\n" gives {"a",
// ""} and "" gives {""}, so a stray trailing newline makes a comparison fail.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  // Here start is just past the last newline, or still 0 when there was none, so this adds the
  // final line or the whole text.
  lines.push_back(text.substr(start));
  return lines;
}

TEST(ShopTexts, ProductContent) {
  // The description is spaces only and there are no specifications, so neither section may leave a
  // heading behind. The price 1500.4 has to come out as whole rupiah, "Rp 1500".
  api::ProductDetail product{.id = "P1",
                             .name = "Pompa",
                             .brand = "Aqua",
                             .type = "T1",
                             .price = 1500.4,
                             .status = "KS",
                             .weight_kg = 2,
                             .description = "   "};
  EXPECT_EQ(linesOf(renderProductContent(kPlain, {}, product)),
            (std::vector<std::string>{"Pompa", "Aqua | T1 | P1", "Price: Rp 1500", "Status: Out of Stock",
                                      "Weight: 2.00 kg"}));
  // Only the exact code "KS" is put into words above; the lower-case form is shown as it came.
  product.status = "ks";
  product.description = "Tahan lama\nhemat";
  // std::map orders its keys by character code, so "Daya" precedes "debit" (upper case sorts
  // first) although it is written second here. The expected lines follow that order.
  product.specifications = std::map<std::string, std::string>{{"debit", "40 L"}, {"Daya", "250 W"}};
  // The list passed this time holds P1, the product's own id, which adds the compare line; the
  // empty list above did not.
  EXPECT_EQ(linesOf(renderProductContent(kPlain, {"X", "P1"}, product)),
            (std::vector<std::string>{"Pompa", "Aqua | T1 | P1", "Price: Rp 1500", "Status: ks", "Weight: 2.00 kg",
                                      "Included in compare set", "", "Description", "Tahan lama", "hemat", "",
                                      "Specifications", "- Daya: 250 W", "- debit: 40 L"}));
}

TEST(ShopTexts, CompareContentMarksMissingValues) {
  // The answer claims 9 products but lists three, and the text must say "Products: 3": the count
  // comes from the list, not from the field.
  api::compareResponse result{.title = "Dua pompa", .product_count = 9, .spec_keys = std::vector<std::string>{"Daya"}};
  // The three products cover the cases of a shared specification: A has a value, B a blank one and
  // C no specifications at all. Both B and C must show "-". They also have no summary, so no "Top
  // specs" line appears for them.
  result.products = std::vector<api::ComparedProduct>{
      {.id = "A",
       .name = "Satu",
       .price = 10,
       .specs_summary = std::vector<std::string>{"1 HP", "Otomatis"},
       .specifications = std::map<std::string, std::string>{{"Daya", "250 W"}}},
      {.id = "B", .name = "Dua", .price = 20, .specifications = std::map<std::string, std::string>{{"Daya", "  "}}},
      {.id = "C", .name = "Tiga", .price = 30}};
  EXPECT_EQ(linesOf(renderCompareContent(kPlain, result)),
            (std::vector<std::string>{"Dua pompa", "Products: 3", "", "A | Satu | Rp 10", "Top specs: 1 HP | Otomatis",
                                      "", "B | Dua | Rp 20", "", "C | Tiga | Rp 30", "", "Shared specifications",
                                      "Daya", "  A: 250 W", "  B: -", "  C: -"}));
}

TEST(ShopTexts, CheckoutOrderAndCartTexts) {
  // A simulated checkout is shown with an empty record.
  EXPECT_EQ(
      renderCheckoutSuccess(kPlain, api::checkoutResponse{}),
      "Checkout completed\nInvoice: \nCourier: \nSubtotal: Rp 0\nShipping: Rp 0\nInsurance: Rp 0\nGrand Total: Rp 0");

  // The amounts agree with one another: 134 for the item + 20 shipping + 1 insurance - 5 voucher =
  // 150. The voucher is held as a positive number, and the text puts the minus sign in front of
  // it.
  api::OrderDetail order{.noinv = "INV-1",
                         .date = "2026-01-02",
                         .status_label = "Dikirim",
                         .grand_total = 150,
                         .shipping_cost = 20,
                         .insurance_cost = 1,
                         .voucher_discount = 5};
  order.items = std::vector<api::OrderItem>{{.name = "Pompa", .qty = 2, .subtotal = 134}};
  order.shipping_address = api::ShippingAddress{.name = "Budi", .address = "Jl. Kemang", .city = "Jakarta"};
  EXPECT_EQ(linesOf(renderOrderContent(kPlain, order)),
            (std::vector<std::string>{"Order INV-1", "2026-01-02 | Dikirim", "", "Shipping", "Budi", "Jl. Kemang",
                                      "Jakarta", "", "Items", "- Pompa x2 = Rp 134", "", "Shipping: Rp 20",
                                      "Insurance: Rp 1", "Voucher: -Rp 5", "Grand Total: Rp 150"}));

  EXPECT_EQ(renderCartSummary(std::nullopt), "Cart is empty.");
  // No cart total is given here, so 3500 has to be the sum of the line subtotals, 1000 + 2500. A
  // subtotal already covers its quantity: the two pumps count 2500, not 5000.
  api::cartResponse cart{.ok = true,
                         .items = std::vector<api::CartLine>{{.name = "Bor", .qty = 1, .subtotal = 1000},
                                                             {.name = "Pompa", .qty = 2, .subtotal = 2500}}};
  EXPECT_EQ(renderCartSummary(cart),
            "Cart summary\n- Bor x1 = Rp 1000\n- Pompa x2 = Rp 2500\nCurrent cart total: Rp 3500");
  // A cart that was never loaded counts as 0, so callers need no check of their own.
  EXPECT_EQ(cartTotal(std::nullopt), 0);
}

TEST(ShopTexts, LandingItemsKeepTenCategories) {
  std::vector<api::CategoryEntry> categories;
  // Twelve categories, K0 to K11, are two more than the list keeps. Each has its index as its
  // product count, which ties a description to its title.
  for (int i = 0; i < 12; ++i) categories.push_back({.kat = "K" + std::to_string(i), .name = "N", .product_count = i});
  auto items = buildLandingItems({{.id = "P1", .name = "Pompa", .brand = "Aqua", .type = "T", .price = 5}},
                                 {{.id = "P2", .name = "Bor"}}, categories);
  // One popular product + one newest + the first ten categories = 12 items. The last, at index 11,
  // is therefore K9 with "9 products", and K10 and K11 are dropped.
  ASSERT_EQ(items.size(), 12u);
  EXPECT_EQ(items[0].Title(), "[Popular] P1  Pompa");
  EXPECT_EQ(items[0].Description(), "Aqua | T | Rp 5");
  EXPECT_EQ(items[1].Title(), "[Newest] P2  Bor");
  EXPECT_EQ(items[11].Title(), "[Category] K9  N");
  EXPECT_EQ(items[11].Description(), "9 products");
}

// Every screen, filled with shop text that tries to leave its line, drawn
// in a terminal of 20 x 10 and then of 3 x 2.
TEST(HostileText, CannotEscapeTheFrameOfASmallTerminal) {
  // Holds a clear-screen sequence, a window-title sequence ended by BEL, a carriage return, a
  // newline, a tab and characters two columns wide. The space after \x07 is needed: without it the
  // "a" of "air" would be read as another hex digit of the escape.
  const std::string hostile = "Pompa\x1b[2J\x1b]0;owned\x07 air\r\n\t日本語テキスト";
  auto facade = std::make_shared<FakeFacade>();
  // The stock answers go in first, so that the hostile ones assigned below replace them and the
  // remaining calls still have an answer.
  stockAnswers(*facade);
  FakeFacade::Answers& a = facade->answers;
  a.getProduct = always(api::productResponse{
      .ok = true,
      .product = api::ProductDetail{.id = "P1",
                                    .name = hostile,
                                    .description = hostile,
                                    .specifications = std::map<std::string, std::string>{{hostile, hostile}}}});
  a.getWishlist = always(api::wishlistResponse{
      .count = 1, .items = std::vector<api::WishlistItem>{{.kode = hostile, .nama = hostile, .status = hostile}}});
  a.listAddresses = always(api::addressListResponse{
      .addresses = std::vector<api::Address>{{.label = hostile, .address = hostile, .city = hostile}}});
  a.listOrders = always(api::ordersResponse{.orders = std::vector<api::OrderCard>{{.noinv = hostile, .status = "O"}}});
  a.getOrder = always(api::orderResponse{.order = api::OrderDetail{.noinv = hostile, .status_label = hostile}});
  a.getCart = always(api::cartResponse{.items = std::vector<api::CartLine>{{.product_id = hostile, .name = hostile}}});
  a.addToCart = always(api::messageResponse{.message = hostile});
  a.getHomePageData = always(service::HomePageData{.popular = {{.id = hostile, .name = hostile, .brand = hostile}},
                                                   .categories = {{.kat = hostile, .name = hostile}}});
  a.browseProducts = always(api::browseResponse{
      .results = std::vector<api::BrowseCard>{{.id = hostile, .name = hostile}, {.id = "P2", .name = hostile}}});
  a.compareProducts = always(api::compareResponse{
      .title = hostile, .products = std::vector<api::ComparedProduct>{{.id = hostile, .name = hostile}}});
  // Each screen gets a new model over the same facade, so a resize or a banner from one screen
  // cannot carry over to the next.
  for (Screen screen : allScreens()) {
    SCOPED_TRACE(static_cast<int>(screen));
    auto model = modelOn(facade, screen, 20, 10);
    // Adding to the cart brings the hostile message into the banner, a path that merely loading
    // the screen would not cover. The expected value is passed through shop(), because the banner
    // must hold the cleaned text and not the raw bytes.
    if (screen == Screen::product) {
      drive(*model, {"ctrl+a"});
      ASSERT_EQ(bannerOf(model->View()), shop(hostile)) << "the shop's answer to a write, made safe";
    }
    std::string frame = model->View();
    SCOPED_TRACE(frame);
    EXPECT_EQ(frame.find('\x1b'), std::string::npos) << "no raw escape from shop text without colour";
    EXPECT_EQ(frame.find('\r'), std::string::npos);
    // The limit is in terminal columns, not bytes: a wide character is several bytes long but
    // fills two columns. Only the body is measured here, at the 20 columns the model was made
    // with.
    for (const std::string& line : linesOf(model->unit(screen).body(*model)))
      EXPECT_LE(tui::visibleWidth(line), 20u) << line;
    // At 3 x 2 hardly any content fits; what counts is that layout arithmetic on so small a size
    // still ends in a frame.
    model->Update(tui::ResizeMsg{3, 2});
    EXPECT_FALSE(model->View().empty());
  }
}

TEST(ScreenTable, HasOneUnitPerScreen) {
  Model model(std::make_shared<FakeFacade>(), tui::ColorMode::none);
  // A set of addresses counts distinct units, so two screens that shared one unit would leave the
  // size below kScreenCount.
  std::set<const tui::app::ScreenUnit*> units;
  for (Screen screen : allScreens()) units.insert(&model.unit(screen));
  EXPECT_EQ(units.size(), kScreenCount);
}

}  // namespace
}  // namespace tarvo::testing
