// The texts of the screens: detail texts line by line, list items, and
// frames that stay inside a small terminal whatever the shop sends.
#include "app_fixture.h"
#include "tui/text.h"

namespace tarvo::testing {
namespace {

using namespace tui::app;

const tui::Theme kPlain = tui::Theme::standard(tui::ColorMode::none);

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

TEST(ShopTexts, ProductContent) {
  service::ProductDetail product{.id = "P1",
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
  product.status = "ks";
  product.description = "Tahan lama\nhemat";
  product.specifications = std::map<std::string, std::string>{{"debit", "40 L"}, {"Daya", "250 W"}};
  EXPECT_EQ(linesOf(renderProductContent(kPlain, {"X", "P1"}, product)),
            (std::vector<std::string>{"Pompa", "Aqua | T1 | P1", "Price: Rp 1500", "Status: ks", "Weight: 2.00 kg",
                                      "Included in compare set", "", "Description", "Tahan lama", "hemat", "",
                                      "Specifications", "- Daya: 250 W", "- debit: 40 L"}));
}

TEST(ShopTexts, CompareContentMarksMissingValues) {
  service::CompareResult result{.title = "Dua pompa", .product_count = 9, .spec_keys = {"Daya"}};
  result.products = {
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
  service::CheckoutResult simulated{.ok = true, .message = "Checkout simulated. No order was created."};
  EXPECT_EQ(
      renderCheckoutSuccess(kPlain, simulated),
      "Checkout completed\nInvoice: \nCourier: \nSubtotal: Rp 0\nShipping: Rp 0\nInsurance: Rp 0\nGrand Total: Rp 0");

  service::OrderDetail order{.noinv = "INV-1",
                             .date = "2026-01-02",
                             .status_label = "Dikirim",
                             .grand_total = 150,
                             .shipping_cost = 20,
                             .insurance_cost = 1,
                             .voucher_discount = 5};
  order.items = std::vector<service::OrderItem>{{.name = "Pompa", .qty = 2, .subtotal = 134}};
  order.shipping_address = service::ShippingAddress{.name = "Budi", .address = "Jl. Kemang", .city = "Jakarta"};
  EXPECT_EQ(linesOf(renderOrderContent(kPlain, order)),
            (std::vector<std::string>{"Order INV-1", "2026-01-02 | Dikirim", "", "Shipping", "Budi", "Jl. Kemang",
                                      "Jakarta", "", "Items", "- Pompa x2 = Rp 134", "", "Shipping: Rp 20",
                                      "Insurance: Rp 1", "Voucher: -Rp 5", "Grand Total: Rp 150"}));

  EXPECT_EQ(renderCartSummary(std::nullopt), "Cart is empty.");
  service::CartResult cart{.ok = true,
                           .items = std::vector<service::CartItem>{{.name = "Bor", .qty = 1, .subtotal = 1000},
                                                                   {.name = "Pompa", .qty = 2, .subtotal = 2500}}};
  EXPECT_EQ(renderCartSummary(cart),
            "Cart summary\n- Bor x1 = Rp 1000\n- Pompa x2 = Rp 2500\nCurrent cart total: Rp 3500");
  EXPECT_EQ(cartTotal(std::nullopt), 0);
}

TEST(ShopTexts, LandingItemsKeepTenCategories) {
  std::vector<service::Category> categories;
  for (int i = 0; i < 12; ++i) categories.push_back({.kat = "K" + std::to_string(i), .name = "N", .product_count = i});
  auto items = buildLandingItems({{.id = "P1", .name = "Pompa", .brand = "Aqua", .type = "T", .price = 5}},
                                 {{.id = "P2", .name = "Bor"}}, categories);
  ASSERT_EQ(items.size(), 12u);
  EXPECT_EQ(items[0].Title(), "[Popular] P1  Pompa");
  EXPECT_EQ(items[0].Description(), "Aqua | T | Rp 5");
  EXPECT_EQ(items[1].Title(), "[Newest] P2  Bor");
  EXPECT_EQ(items[11].Title(), "[Category] K9  N");
  EXPECT_EQ(items[11].Description(), "9 products");
}

TEST_F(AppTest, ShopTextCannotEscapeTheFrameOfASmallTerminal) {
  model.Update(tui::ResizeMsg{20, 10});
  const std::string hostile = "Pompa\x1b[2J\x1b]0;owned\x07 air\r\n\t日本語テキスト";
  model.Update(ProductLoadedMsg{
      .result = {.ok = true,
                 .product = service::ProductDetail{.id = "P1",
                                                   .name = hostile,
                                                   .description = hostile,
                                                   .specifications =
                                                       std::map<std::string, std::string>{{hostile, hostile}}}},
      .err = std::nullopt});
  ASSERT_EQ(model.screen, screenProduct);
  model.Update(CartActionMsg{.message = hostile, .err = std::nullopt});
  for (int64_t screen = screenLanding; screen <= screenOrderDetail; ++screen) {
    model.screen = screen;
    std::string frame = model.View();
    SCOPED_TRACE(frame);
    EXPECT_EQ(frame.find('\x1b'), std::string::npos) << "no raw escape from shop text without colour";
    EXPECT_EQ(frame.find('\r'), std::string::npos);
    if (screen == screenProduct) {
      std::string body = model.screenView();
      for (const std::string& line : linesOf(body)) EXPECT_LE(tui::visibleWidth(line), 20u) << line;
    }
  }
  model.Update(tui::ResizeMsg{3, 2});
  EXPECT_FALSE(model.View().empty());
}

}  // namespace
}  // namespace tarvo::testing
