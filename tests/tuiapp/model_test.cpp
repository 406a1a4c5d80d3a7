// Keys and results through Update: screens, focus, banners, loads started
// with the values of the moment, and the two decided key mends.
#include "app_fixture.h"

namespace tarvo::testing {
namespace {

using namespace tui::app;

const char* kBrowse = R"({"ok":true,"page":2,"results":[{"id":"P1","name":"Pompa","brand":"Aqua","type":"T1",)"
                      R"("price":1500,"status":"KS"},{"id":"P2","name":"Bor","price":10}]})";
const char* kCart = R"({"ok":true,"total":0,"items":[{"id":"L1","product_id":"P1","name":"Pompa","price":1000,)"
                    R"("qty":3,"subtotal":3000},{"id":"L2","product_id":"P2","name":"Bor","qty":1,"subtotal":2500}]})";

TEST_F(AppTest, StartsOnTheLandingScreenLoadingWithoutTheMark) {
  Model fresh(svc, tui::ColorMode::none);
  MaybeCommand init = fresh.Init();
  ASSERT_TRUE(init && !init->quits());
  EXPECT_FALSE(fresh.loading);
  fresh.Update(tui::ResizeMsg{100, 30});
  std::string frame = fresh.View();
  EXPECT_EQ(frame.rfind("tarvo tui\n\nhome\n\n┌", 0), 0u) << frame;
  EXPECT_NE(frame.find("┘\n\n   Home"), std::string::npos) << frame;
  EXPECT_NE(frame.find("\nNo items."), std::string::npos) << frame;
  EXPECT_EQ(frame.substr(frame.rfind("\n\n") + 2),
            "enter open selected product/category | / open catalog | ctrl+g cart | ctrl+o orders | ctrl+r reload | "
            "q quit");
}

TEST_F(AppTest, SizesTheWidgetsFromTheWindow) {
  struct Case {
    int w, h;
    std::vector<int> sizes;  // results, landing, cart, orders, checkout heights; viewport w, h
    int list_width;
  };
  for (const Case& c : {Case{100, 30, {19, 14, 20, 20, 12, 96, 22}, 96}, Case{20, 10, {8, 8, 8, 8, 8, 20, 8}, 16}}) {
    model.Update(tui::ResizeMsg{c.w, c.h});
    std::vector<int> got{model.results.height(),       model.landingList.height(),  model.cartList.height(),
                         model.ordersList.height(),    model.checkoutList.height(), model.detailViewport.width(),
                         model.detailViewport.height()};
    EXPECT_EQ(got, c.sizes) << c.w << "x" << c.h;
    EXPECT_EQ(model.results.width(), c.list_width);
  }
}

TEST_F(AppTest, QuitKeysAndLettersTypedIntoInputs) {
  struct Case {
    const char* what;
    int64_t screen;
    int64_t focus;  // home focusIndex or checkoutFocus
    std::string key;
    bool quits;
  };
  const Case cases[] = {
      {"q on the landing list", screenLanding, 0, "q", true},
      {"esc on the landing list", screenLanding, 0, "esc", true},
      {"q typed into the query", screenHome, 0, "q", false},
      {"q typed into the category", screenHome, 1, "q", false},
      {"q on the results list", screenHome, 2, "q", true},
      {"esc in the query input does nothing", screenHome, 0, "esc", false},
      {"ctrl+c in the query input", screenHome, 0, "ctrl+c", true},
      {"q typed into the destination", screenCheckout, 0, "q", false},
      {"q on the shipping options", screenCheckout, 1, "q", true},
      {"ctrl+c in the destination", screenCheckout, 0, "ctrl+c", true},
      {"q on the product viewport", screenProduct, 0, "q", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model.screen = c.screen;
    model.focusIndex = model.checkoutFocus = c.focus;
    model.updateFocus();
    model.updateCheckoutFocus();
    EXPECT_EQ(quits(press({c.key})), c.quits);
    EXPECT_EQ(model.screen, c.screen);
  }
  EXPECT_EQ(model.queryInput.value(), "q");
  EXPECT_EQ(model.categoryInput.value(), "q");
  EXPECT_EQ(model.categoryCode, "Q");
  EXPECT_EQ(model.checkoutInput.value(), "q");
}

TEST_F(AppTest, BackspaceEditsTheDestinationAndLeavesFromTheOptions) {
  model.screen = screenCheckout;
  model.updateCheckoutFocus();
  press({"B", "a", "n", "backspace"});
  EXPECT_EQ(model.checkoutInput.value(), "Ba");
  EXPECT_EQ(model.screen, screenCheckout);
  press({"tab", "backspace"});
  EXPECT_EQ(model.screen, screenCart);
  model.screen = screenCheckout;
  press({"tab", "esc"});  // esc leaves from the input too
  EXPECT_EQ(model.checkoutFocus, 0);
  EXPECT_EQ(model.screen, screenCart);
  EXPECT_TRUE(shop.requests().empty());
}

TEST_F(AppTest, CatalogueSortPagingAndFocus) {
  shop.reply("browse.php", 200, kBrowse);
  model.screen = screenHome;
  press({"tab", "tab"});
  ASSERT_EQ(model.focusIndex, 2);
  press({"["});
  EXPECT_EQ(model.sortIndex, 3);
  press({"]", "]", "]"});
  EXPECT_EQ(model.sortIndex, 2);
  EXPECT_EQ(model.statusLine(), "mode=browse | sort=price_asc | page=1");
  EXPECT_TRUE(shop.requests().empty()) << "a new sort waits for the next load";

  EXPECT_FALSE(press({"p"}).has_value()) << "page 1 has no previous page";
  MaybeCommand next = press({"n"});
  EXPECT_TRUE(model.loading);
  EXPECT_NE(model.View().find("mode=browse | sort=price_asc | page=2 | loading..."), std::string::npos);
  finish(std::move(next));
  EXPECT_FALSE(model.loading);
  EXPECT_EQ(sent(), std::vector<std::string>{"GET browse.php?page=2&per_page=10&sort=price_asc"});
  EXPECT_EQ(model.homeMode, "browse");
  ASSERT_EQ(model.results.items().size(), 2u);
  EXPECT_EQ(model.results.items()[0].Description(), "Aqua | T1 | Rp 1500 | Out of Stock");

  press({"tab"});
  EXPECT_EQ(model.focusIndex, 0);
  EXPECT_TRUE(model.queryInput.focused());
  press({"shift+tab", "shift+tab"});
  EXPECT_EQ(model.focusIndex, 1);
  EXPECT_TRUE(model.categoryInput.focused());
  press({"down"});
  EXPECT_EQ(model.focusIndex, 2);
  press({"backspace"});
  EXPECT_EQ(model.screen, screenLanding);
}

TEST_F(AppTest, EnterSearchesWithTheQueryAloneOrBrowsesTheCategory) {
  shop.reply("search.php", 200, R"({"ok":true,"results":[{"id":"S1"}]})");
  shop.reply("browse.php", 200, kBrowse);
  model.screen = screenHome;
  model.page = 3;
  press({"d", "r", "i", "l", "l", " ", "tab", "t", "o", "l", "shift+tab"});
  EXPECT_EQ(model.statusLine(), "mode=search | sort=popular | page=3");
  finish(press({"enter"}));
  EXPECT_EQ(model.homeMode, "search");
  EXPECT_EQ(model.page, 0) << "a result without a page sets page 0";
  for (int i = 0; i < 6; ++i) press({"backspace"});
  model.page = 1;
  finish(press({"enter"}));
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET search.php?q=drill&page=3",
                                              "GET browse.php?page=1&per_page=10&sort=popular&kat=TOL"}));
  EXPECT_EQ(model.page, 2);
}

TEST_F(AppTest, LandingCategoryOpensTheCatalogueOnIt) {
  shop.reply("browse.php", 200, kBrowse);
  model.Update(LandingLoadedMsg{
      .result = {.popular = {}, .newest = {}, .categories = {service::Category{.kat = "tol", .name = "Tools"}}},
      .err = std::nullopt});
  model.page = 4;
  model.queryInput.setValue("old");
  MaybeCommand load = press({"enter"});
  EXPECT_EQ(model.screen, screenHome);
  EXPECT_EQ(model.categoryInput.value(), "TOL");
  EXPECT_EQ(model.queryInput.value(), "");
  EXPECT_EQ(model.page, 1);
  EXPECT_EQ(model.focusIndex, 2);
  EXPECT_FALSE(model.queryInput.focused() || model.categoryInput.focused());
  finish(std::move(load));
  EXPECT_EQ(sent(), std::vector<std::string>{"GET browse.php?page=1&per_page=10&sort=popular&kat=TOL"});
}

TEST_F(AppTest, CompareSetLimitsAndMessages) {
  model.screen = screenHome;
  model.focusIndex = 2;
  for (const char* id : {"A", "B", "C", "D", "E"}) model.homeProducts.push_back({.id = id});
  std::vector<ProductItem> items;
  for (const auto& p : model.homeProducts) items.push_back({p});
  model.results.setItems(items);

  press({"ctrl+x"});
  EXPECT_EQ(model.flashMsg, "A added to compare");
  press({"ctrl+p"});
  EXPECT_EQ(model.errMsg, "select at least 2 products for compare");
  EXPECT_EQ(model.flashMsg, "");
  for (int i = 0; i < 4; ++i) press({"down", "ctrl+x"});
  EXPECT_EQ(model.compareIDs, (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(model.errMsg, "compare supports up to 4 products");
  press({"up", "ctrl+x"});
  EXPECT_EQ(model.flashMsg, "D removed from compare");
  EXPECT_EQ(model.errMsg, "");
  EXPECT_EQ(model.compareIDs, (std::vector<std::string>{"A", "B", "C"}));

  shop.reply("compare.php", 200, R"({"ok":true,"title":"Perbandingan","products":[{"id":"A"},{"id":"B"}]})");
  MaybeCommand load = press({"ctrl+p"});
  model.toggleCompare("A");  // changing the set now does not change the load
  finish(std::move(load));
  EXPECT_EQ(sent(), std::vector<std::string>{"GET compare.php?ids=A%2CB%2CC"});
  EXPECT_EQ(model.screen, screenCompare);
  EXPECT_EQ(model.prevScreen, screenHome);
  EXPECT_EQ(model.flashMsg, "");
}

TEST_F(AppTest, CartKeysChangeLinesByProductCodeAndReloadAfterward) {
  shop.reply("cart/index.php", 200, kCart);
  shop.reply("cart/update.php", 200, R"({"ok":true,"message":"Cart updated"})");
  shop.reply("cart/remove.php", 200, R"({"ok":true,"message":"Removed"})");
  model.screen = screenHome;
  model.focusIndex = 2;
  finish(press({"ctrl+g"}));
  ASSERT_EQ(model.screen, screenCart);
  EXPECT_NE(model.View().find("Cart total: Rp 5500"), std::string::npos) << "total 0: the lines' subtotals";

  MaybeCommand reload = finish(press({"+"}));
  EXPECT_EQ(model.flashMsg, "Cart updated");
  EXPECT_FALSE(model.loading);
  ASSERT_TRUE(reload.has_value()) << "the cart is shown again after a change";
  finish(std::move(reload));
  EXPECT_EQ(model.flashMsg, "");

  EXPECT_FALSE(press({"down", "-"}).has_value()) << "quantity 1 is never lowered";
  finish(finish(press({"d"})));
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET cart/index.php", "POST cart/update.php", "GET cart/index.php",
                                              "POST cart/remove.php", "GET cart/index.php"}));
  EXPECT_EQ(shop.requests()[1].body, R"({"product_id":"P1","qty":4})");
  EXPECT_EQ(shop.requests()[3].body, R"({"product_id":"P2"})");
}

TEST_F(AppTest, AddingFromTheProductScreenKeepsItWithTheBanner) {
  shop.reply("cart/add.php", 200, R"({"ok":true,"message":"Added to cart"})");
  model.screen = screenProduct;
  model.selectedProduct = service::ProductDetail{.id = "P1", .name = "Pompa"};
  EXPECT_FALSE(finish(press({"ctrl+a"})).has_value());
  EXPECT_EQ(model.screen, screenProduct);
  EXPECT_EQ(model.flashMsg, "Added to cart");
  EXPECT_NE(model.View().find("\n\nAdded to cart\n\n"), std::string::npos);
}

TEST_F(AppTest, FailedLoadsKeepScreenAndDataAndShowTheError) {
  shop.reply("orders.php", 200, R"({"ok":false,"error":"maintenance"})");
  shop.reply("categories.php", 200, R"({"ok":true,"items":[]})");
  shop.reply("browse.php", 200, kBrowse);
  model.screen = screenHome;
  model.focusIndex = 2;
  model.flashMsg = "earlier";
  finish(press({"ctrl+o"}));
  EXPECT_EQ(model.screen, screenHome);
  EXPECT_FALSE(model.loading);
  EXPECT_EQ(model.flashMsg, "");
  EXPECT_NE(model.errMsg.find("maintenance"), std::string::npos);
  EXPECT_NE(model.View().find("\n\n" + model.errMsg + "\n\n"), std::string::npos);

  model.screen = screenLanding;
  finish(press({"ctrl+r"}));
  EXPECT_EQ(model.errMsg, "") << "a later success clears the banner";
  EXPECT_EQ(model.landingList.items().size(), 4u);
}

TEST_F(AppTest, CheckoutFlowFromTheCart) {
  shop.reply("shipping/estimate.php", 200,
             R"({"ok":true,"cart_subtotal":5500,"cart_weight_kg":1.5,"shipping_options":[)"
             R"({"courier_id":"JNE","courier_name":"JNE REG","estimated_days":"2-3","shipping_cost":9000}]})");
  shop.reply("checkout/generate.php", 200,
             R"({"ok":true,"message":"Order created","invoice_number":"INV-1","summary":{"grand_total":14500}})");
  model.screen = screenCart;
  model.checkoutInput.setValue("  Bandung ");
  MaybeCommand estimate = press({"ctrl+p"});
  EXPECT_EQ(model.screen, screenCheckout);
  EXPECT_EQ(model.checkoutFocus, 0);
  EXPECT_NE(model.View().find("Press enter or ctrl+e to estimate shipping."), std::string::npos);
  finish(std::move(estimate));
  EXPECT_EQ(model.checkoutFocus, 1);
  EXPECT_FALSE(model.checkoutInput.focused());
  EXPECT_NE(model.View().find("Subtotal: Rp 5500 | Weight: 1.50 kg | Options: 1"), std::string::npos);

  finish(press({"enter"}));
  EXPECT_EQ(model.screen, screenCheckout);
  EXPECT_EQ(model.flashMsg, "Order created");
  std::string frame = model.View();
  EXPECT_NE(frame.find("Checkout completed"), std::string::npos);
  EXPECT_NE(frame.find("Grand Total: Rp 14500"), std::string::npos);
  EXPECT_EQ(shop.requests()[1].body, R"({"city_name":"Bandung","courier_id":"JNE"})");
}

TEST_F(AppTest, EnterOnAnEmptyOptionsListAsksForAnEstimate) {
  model.screen = screenCheckout;
  press({"tab"});
  EXPECT_FALSE(press({"enter"}).has_value());
  EXPECT_EQ(model.errMsg, "estimate shipping and select a courier first");
  EXPECT_TRUE(shop.requests().empty());
}

TEST_F(AppTest, OrdersOpenTheirDetailAndGoBackWithoutReloading) {
  shop.reply("orders.php", 200, R"({"ok":true,"orders":[{"noinv":"INV/7","status_label":"Paid","grand_total":5}]})");
  model.screen = screenLanding;
  finish(press({"ctrl+o"}));
  ASSERT_EQ(model.screen, screenOrders);
  EXPECT_EQ(model.ordersList.items()[0].Title(), "INV/7  Paid");
  shop.reply("orders.php", 200, R"({"ok":true,"order":{"noinv":"INV/7","date":"2026-01-02","status_label":"Paid"}})");
  finish(press({"enter"}));
  EXPECT_EQ(model.screen, screenOrderDetail);
  EXPECT_NE(model.View().find("Order INV/7"), std::string::npos);
  press({"esc"});
  EXPECT_EQ(model.screen, screenOrders);
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET orders.php", "GET orders.php?noinv=INV%2F7"}));
}

}  // namespace
}  // namespace tarvo::testing
