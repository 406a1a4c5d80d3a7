// Keys and results through Update: screens, focus, banners, loads started
// with the values of the moment, the decided key mends, and what the shop
// may send that the UI must survive (a page number at the edge, a masked
// address in an error).
#include <functional>
#include <limits>

#include "app_fixture.h"
#include "ui/output.h"

namespace tarvo::testing {
namespace {

using namespace tui::app;

api::browseResponse browsePage(int64_t page) {
  api::browseResponse answer{.ok = true, .page = page};
  answer.results = std::vector<api::BrowseCard>{
      {.id = "P1", .name = "Pompa", .brand = "Aqua", .type = "T1", .price = 1500, .status = "KS"},
      {.id = "P2", .name = "Bor", .price = 10}};
  return answer;
}

api::cartResponse twoLineCart() {
  api::cartResponse cart{.ok = true, .total = 0};
  cart.items = std::vector<api::CartLine>{
      {.id = "L1", .product_id = "P1", .name = "Pompa", .price = 1000, .qty = 3, .subtotal = 3000},
      {.id = "L2", .product_id = "P2", .name = "Bor", .qty = 1, .subtotal = 2500}};
  return cart;
}

TEST_F(AppTest, StartsOnTheLandingScreenLoadingWithoutTheMark) {
  Model fresh(facade, tui::ColorMode::none);
  MaybeCommand init = fresh.Init();
  ASSERT_TRUE(init && !init->quits());
  EXPECT_FALSE(fresh.loading);
  fresh.Update(tui::ResizeMsg{100, 30});
  std::string frame = fresh.View();
  EXPECT_EQ(frame.rfind("tarvo tui\n\nhome\n\n┌", 0), 0u) << frame;
  EXPECT_NE(frame.find("┘\n\n   Home"), std::string::npos) << frame;
  EXPECT_NE(frame.find("\nLoading..."), std::string::npos) << "the shop has not answered yet:\n" << frame;
  EXPECT_EQ(frame.find("No items."), std::string::npos) << frame;
  EXPECT_EQ(frame.substr(frame.rfind("\n\n") + 2),
            "enter open selected product/category | / open catalog | ctrl+g cart | ctrl+o orders | "
            "ctrl+w wishlist | ctrl+t addresses | ctrl+r reload | q quit");

  fresh.Update(init->takeTask()());
  frame = fresh.View();
  EXPECT_EQ(frame.rfind("tarvo tui\n\nhome\n\n", 0), 0u) << frame;
  EXPECT_NE(frame.find("\nNo items."), std::string::npos) << "an empty answer:\n" << frame;
  EXPECT_EQ(calls(), std::vector<std::string>{"GetHomePageData"});
}

TEST_F(AppTest, AFailedFirstLoadLeavesTheListEmptyWithTheReason) {
  facade->home = Error("shop down", ErrorKind::Transport);
  finish(model.Init());
  std::string frame = model.View();
  EXPECT_NE(frame.find("\n\nshop down\n\n"), std::string::npos) << frame;
  EXPECT_NE(frame.find("\nNo items."), std::string::npos) << frame;
}

TEST_F(AppTest, SizesTheWidgetsFromTheWindow) {
  struct Case {
    int w, h;
    std::vector<int> sizes;  // results, landing, cart, orders, checkout, wishlist, addresses heights; viewport w, h
    int list_width;
  };
  for (const Case& c :
       {Case{100, 30, {19, 14, 20, 20, 12, 20, 20, 96, 22}, 96}, Case{20, 10, {8, 8, 8, 8, 8, 8, 8, 20, 8}, 16}}) {
    model.Update(tui::ResizeMsg{c.w, c.h});
    std::vector<int> got{model.home_screen.results.height(),          model.landing_screen.landingList.height(),
                         model.cart_screen.cartList.height(),         model.orders_screen.ordersList.height(),
                         model.checkout_screen.checkoutList.height(), model.wishlist_screen.list.height(),
                         model.addresses_screen.list.height(),        model.product_screen.detailViewport.width(),
                         model.product_screen.detailViewport.height()};
    EXPECT_EQ(got, c.sizes) << c.w << "x" << c.h;
    EXPECT_EQ(model.home_screen.results.width(), c.list_width);
    for (const tui::Viewport* viewport :
         {&model.compare_screen.detailViewport, &model.order_detail_screen.detailViewport})
      EXPECT_EQ(viewport->height(), model.product_screen.detailViewport.height());
  }
}

TEST_F(AppTest, QuitKeysAndLettersTypedIntoInputs) {
  struct Case {
    const char* what;
    Screen screen;
    int64_t focus;  // home focusIndex or checkoutFocus
    std::string key;
    bool quits;
    std::function<void(Model&)> arrange = [](Model&) {};
  };
  auto checkoutDone = [](Model& m) { m.checkout_screen.checkoutResult = api::checkoutResponse{.ok = true}; };
  auto asking = [](Model& m) { m.wishlist_screen.question.ask("Remove?", loadWishlist(m)); };
  auto paying = [](Model& m) { m.payment_screen.open(m, api::OrderDetail{.noinv = "INV/1"}); };
  const Case cases[] = {
      {"q on the landing list", Screen::landing, 0, "q", true},
      {"esc on the landing list", Screen::landing, 0, "esc", true},
      {"q typed into the query", Screen::home, 0, "q", false},
      {"q typed into the category", Screen::home, 1, "q", false},
      {"q on the results list", Screen::home, 2, "q", true},
      {"esc in the query input does nothing", Screen::home, 0, "esc", false},
      {"ctrl+c in the query input", Screen::home, 0, "ctrl+c", true},
      {"q typed into the destination", Screen::checkout, 0, "q", false},
      {"q on the shipping options", Screen::checkout, 1, "q", true},
      {"ctrl+c in the destination", Screen::checkout, 0, "ctrl+c", true},
      {"q on the checkout result: its input is hidden", Screen::checkout, 0, "q", true, checkoutDone},
      {"q on the product viewport", Screen::product, 0, "q", true},
      {"ctrl+c in a payment field", Screen::payment, 0, "ctrl+c", true, paying},
      {"q typed into a payment field", Screen::payment, 0, "q", false, paying},
      {"q on the wishlist", Screen::wishlist, 0, "q", true},
      {"q while a question stands", Screen::wishlist, 0, "q", true, asking},
      {"q on the addresses", Screen::addresses, 0, "q", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model.screen = c.screen;
    model.home_screen.focusIndex = model.checkout_screen.checkoutFocus = c.focus;
    model.home_screen.updateFocus();
    model.checkout_screen.updateCheckoutFocus();
    model.checkout_screen.checkoutResult.reset();
    c.arrange(model);
    EXPECT_EQ(quits(press({c.key})), c.quits);
    EXPECT_EQ(model.screen, c.screen);
  }
  EXPECT_EQ(model.home_screen.queryInput.value(), "q");
  EXPECT_EQ(model.home_screen.categoryInput.value(), "q");
  EXPECT_EQ(model.checkout_screen.checkoutInput.value(), "q");
  EXPECT_EQ(model.payment_screen.inputs[0].value(), "0q") << "typed after the amount prefilled";
}

TEST_F(AppTest, TheCheckoutResultTakesNoFormKeys) {
  facade->estimate = api::shippingEstimateResponse{.ok = true};
  model.screen = Screen::checkout;
  model.checkout_screen.checkoutFocus = 1;
  model.checkout_screen.checkoutList.setItems({{.option = {.courier_id = "JNE"}}});
  model.checkout_screen.checkoutResult = api::checkoutResponse{.ok = true, .invoice_number = "INV-1"};
  for (const char* key : {"enter", "tab", "ctrl+e", "x"}) EXPECT_FALSE(press({key}).has_value()) << key;
  EXPECT_EQ(model.checkout_screen.checkoutInput.value(), "");
  EXPECT_TRUE(calls().empty()) << "enter on the result never checks out again";
  EXPECT_EQ(model.checkout_screen.help(model), "ctrl+o orders | esc back | q quit");
  press({"backspace"});
  EXPECT_EQ(model.screen, Screen::cart);
}

TEST_F(AppTest, BackspaceEditsTheDestinationAndLeavesFromTheOptions) {
  model.screen = Screen::checkout;
  model.checkout_screen.updateCheckoutFocus();
  press({"B", "a", "n", "backspace"});
  EXPECT_EQ(model.checkout_screen.checkoutInput.value(), "Ba");
  EXPECT_EQ(model.screen, Screen::checkout);
  press({"tab", "backspace"});
  EXPECT_EQ(model.screen, Screen::cart);
  model.screen = Screen::checkout;
  press({"tab", "esc"});  // esc leaves from the input too
  EXPECT_EQ(model.checkout_screen.checkoutFocus, 0);
  EXPECT_EQ(model.screen, Screen::cart);
  EXPECT_TRUE(calls().empty());
}

TEST_F(AppTest, CatalogueSortPagingAndFocus) {
  facade->browse = [](int64_t page) { return Result<api::browseResponse>(browsePage(page)); };
  HomeScreen& home = model.home_screen;
  model.screen = Screen::home;
  press({"tab", "tab"});
  ASSERT_EQ(home.focusIndex, 2);
  press({"["});
  EXPECT_EQ(home.sortIndex, 3);
  press({"]", "]", "]"});
  EXPECT_EQ(home.sortIndex, 2);
  EXPECT_EQ(model.statusLine(), "mode=browse | sort=price_asc | page=1");
  EXPECT_TRUE(calls().empty()) << "a new sort waits for the next load";

  EXPECT_FALSE(press({"p"}).has_value()) << "page 1 has no previous page";
  MaybeCommand next = press({"n"});
  EXPECT_TRUE(model.loading);
  EXPECT_NE(model.View().find("mode=browse | sort=price_asc | page=2 | loading..."), std::string::npos);
  finish(std::move(next));
  EXPECT_FALSE(model.loading);
  EXPECT_EQ(calls(), std::vector<std::string>{"BrowseProducts page=2 per_page=10 sort=price_asc kat="});
  EXPECT_EQ(home.homeMode, HomeMode::browse);
  ASSERT_EQ(home.results.items().size(), 2u);
  EXPECT_EQ(home.results.items()[0].Description(), "Aqua | T1 | Rp 1500 | Out of Stock");

  press({"tab"});
  EXPECT_EQ(home.focusIndex, 0);
  EXPECT_TRUE(home.queryInput.focused());
  press({"shift+tab", "shift+tab"});
  EXPECT_EQ(home.focusIndex, 1);
  EXPECT_TRUE(home.categoryInput.focused());
  press({"down"});
  EXPECT_EQ(home.focusIndex, 2);
  press({"backspace"});
  EXPECT_EQ(model.screen, Screen::landing);
}

TEST_F(AppTest, PagesStayWithinWhatTheShopCanMean) {
  struct Case {
    int64_t reported;
    int64_t kept;
    bool next_loads;
  };
  const Case cases[] = {
      {std::numeric_limits<int64_t>::max(), kLastPage, false},
      {kLastPage - 1, kLastPage - 1, true},
      {std::numeric_limits<int64_t>::min(), 0, true},
  };
  model.screen = Screen::home;
  model.home_screen.focusIndex = 2;
  model.home_screen.updateFocus();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reported);
    facade->browse = [&c](int64_t) { return Result<api::browseResponse>(api::browseResponse{.page = c.reported}); };
    finish(press({"ctrl+r"}));
    EXPECT_EQ(model.home_screen.page, c.kept);
    MaybeCommand next = press({"n"});
    EXPECT_EQ(next.has_value(), c.next_loads);
    EXPECT_GE(model.home_screen.page, 1);
    EXPECT_LE(model.home_screen.page, kLastPage);
    if (next) next->takeTask()();
  }
  EXPECT_EQ(calls().back(), "BrowseProducts page=1 per_page=10 sort=popular kat=");
}

TEST_F(AppTest, EnterSearchesWithTheQueryAloneOrBrowsesTheCategory) {
  api::searchResponse found{.ok = true};
  found.results = std::vector<api::SearchCard>{{.id = "S1"}};
  facade->search = found;
  facade->browse = [](int64_t page) { return Result<api::browseResponse>(browsePage(page + 1)); };
  model.screen = Screen::home;
  model.home_screen.page = 3;
  press({"d", "r", "i", "l", "l", " ", "tab", "t", "o", "l", "shift+tab"});
  EXPECT_EQ(model.statusLine(), "mode=search | sort=popular | page=3");
  finish(press({"enter"}));
  EXPECT_EQ(model.home_screen.homeMode, HomeMode::search);
  EXPECT_EQ(model.home_screen.page, 0) << "a result without a page sets page 0";
  for (int i = 0; i < 6; ++i) press({"backspace"});
  model.home_screen.page = 1;
  finish(press({"enter"}));
  EXPECT_EQ(calls(), (std::vector<std::string>{"SearchProducts q=drill page=3",
                                               "BrowseProducts page=1 per_page=10 sort=popular kat=TOL"}));
  EXPECT_EQ(model.home_screen.page, 2);
}

TEST_F(AppTest, LandingCategoryOpensTheCatalogueOnIt) {
  facade->home = service::HomePageData{.categories = {api::CategoryEntry{.kat = "tol", .name = "Tools"}}};
  finish(model.Init());
  HomeScreen& home = model.home_screen;
  home.page = 4;
  home.queryInput.setValue("old");
  MaybeCommand load = press({"enter"});
  EXPECT_EQ(model.screen, Screen::home);
  EXPECT_EQ(home.categoryInput.value(), "TOL");
  EXPECT_EQ(home.queryInput.value(), "");
  EXPECT_EQ(home.page, 1);
  EXPECT_EQ(home.focusIndex, 2);
  EXPECT_FALSE(home.queryInput.focused() || home.categoryInput.focused());
  finish(std::move(load));
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"GetHomePageData", "BrowseProducts page=1 per_page=10 sort=popular kat=TOL"}));
}

TEST_F(AppTest, CompareSetLimitsAndMessages) {
  model.screen = Screen::home;
  model.home_screen.focusIndex = 2;
  std::vector<ProductItem> items;
  for (const char* id : {"A", "B", "C", "D", "E"}) items.push_back({.id = id});
  model.home_screen.results.setItems(items);
  const std::vector<std::string>& set = model.compare_screen.compareIDs;

  press({"ctrl+x"});
  EXPECT_EQ(model.flashMsg, "A added to compare");
  press({"ctrl+p"});
  EXPECT_EQ(model.errMsg, "select at least 2 products for compare");
  EXPECT_EQ(model.flashMsg, "");
  for (int i = 0; i < 4; ++i) press({"down", "ctrl+x"});
  EXPECT_EQ(set, (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(model.errMsg, "compare supports up to 4 products");
  press({"up", "ctrl+x"});
  EXPECT_EQ(model.flashMsg, "D removed from compare");
  EXPECT_EQ(model.errMsg, "");
  EXPECT_EQ(set, (std::vector<std::string>{"A", "B", "C"}));

  facade->comparison = api::compareResponse{.ok = true, .title = "Perbandingan"};
  MaybeCommand load = press({"ctrl+p"});
  model.compare_screen.toggle(model, "A");  // changing the set now does not change the load
  finish(std::move(load));
  EXPECT_EQ(calls(), std::vector<std::string>{"CompareProducts ids=A,B,C"});
  EXPECT_EQ(model.screen, Screen::compare);
  EXPECT_EQ(model.flashMsg, "");
  press({"esc"});
  EXPECT_EQ(model.screen, Screen::home);
}

TEST_F(AppTest, CartKeysChangeLinesByProductCodeAndReloadAfterward) {
  facade->cart = twoLineCart();
  facade->cartChange = api::messageResponse{.ok = true, .message = "Cart updated"};
  model.screen = Screen::home;
  model.home_screen.focusIndex = 2;
  finish(press({"ctrl+g"}));
  ASSERT_EQ(model.screen, Screen::cart);
  EXPECT_NE(model.View().find("Cart total: Rp 5500"), std::string::npos) << "total 0: the lines' subtotals";

  MaybeCommand reload = finish(press({"+"}));
  EXPECT_EQ(model.flashMsg, "Cart updated");
  EXPECT_FALSE(model.loading);
  ASSERT_TRUE(reload.has_value()) << "the cart is shown again after a change";
  finish(std::move(reload));
  EXPECT_EQ(model.flashMsg, "");

  EXPECT_FALSE(press({"down", "-"}).has_value()) << "quantity 1 is never lowered";
  finish(finish(press({"d"})));
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"GetCart", "UpdateCart P1 qty=4", "GetCart", "RemoveFromCart P2", "GetCart"}));
}

TEST_F(AppTest, AddingFromTheProductScreenKeepsItWithTheBanner) {
  facade->cartChange = api::messageResponse{.ok = true, .message = "Added to cart"};
  model.screen = Screen::product;
  model.product_screen.selectedProduct = api::ProductDetail{.id = "P1", .name = "Pompa"};
  EXPECT_FALSE(finish(press({"ctrl+a"})).has_value());
  EXPECT_EQ(model.screen, Screen::product);
  EXPECT_EQ(model.flashMsg, "Added to cart");
  EXPECT_NE(model.View().find("\n\nAdded to cart\n\n"), std::string::npos);
  EXPECT_EQ(calls(), std::vector<std::string>{"AddToCart P1 qty=1"});
}

TEST_F(AppTest, FailedLoadsKeepScreenAndDataAndShowTheError) {
  facade->orders = Error("maintenance", ErrorKind::Shop);
  facade->home = service::HomePageData{.popular = {{.id = "P1"}, {.id = "P2"}}, .newest = {{.id = "P1"}, {.id = "P2"}}};
  model.screen = Screen::home;
  model.home_screen.focusIndex = 2;
  model.flashMsg = "earlier";
  finish(press({"ctrl+o"}));
  EXPECT_EQ(model.screen, Screen::home);
  EXPECT_FALSE(model.loading);
  EXPECT_EQ(model.flashMsg, "");
  EXPECT_EQ(model.errMsg, "maintenance");
  EXPECT_NE(model.View().find("\n\nmaintenance\n\n"), std::string::npos);

  model.screen = Screen::landing;
  finish(press({"ctrl+r"}));
  EXPECT_EQ(model.errMsg, "") << "a later success clears the banner";
  EXPECT_EQ(model.landing_screen.landingList.items().size(), 4u);
}

TEST_F(AppTest, TheBannerMasksAShopAddressAsTheErrorLineDoes) {
  const std::string text = "GET http://bob:hunter2@127.0.0.1:9/api/v1/cli/orders.php failed: connection refused";
  facade->orders = Error(text, ErrorKind::Transport);
  finish(press({"ctrl+o"}));
  std::string frame = model.View();
  EXPECT_EQ(frame.find("hunter2"), std::string::npos) << frame;
  EXPECT_EQ(frame.find("bob:"), std::string::npos) << frame;
  EXPECT_NE(frame.find("\n\n" + ui::sanitizeErrorMessage(text) + "\n\n"), std::string::npos) << frame;
}

TEST_F(AppTest, CheckoutFlowFromTheCart) {
  api::shippingEstimateResponse estimate{.ok = true, .cart_subtotal = 5500, .cart_weight_kg = 1.5};
  estimate.shipping_options = std::vector<api::ShippingOption>{
      {.courier_id = "JNE", .courier_name = "JNE REG", .estimated_days = "2-3", .shipping_cost = 9000}};
  facade->estimate = estimate;
  facade->checkout = api::checkoutResponse{
      .ok = true, .message = "Order created", .invoice_number = "INV-1", .summary = {.grand_total = 14500}};
  CheckoutScreen& checkout = model.checkout_screen;
  model.screen = Screen::cart;
  checkout.checkoutInput.setValue("  Bandung ");
  MaybeCommand estimating = press({"ctrl+p"});
  EXPECT_EQ(model.screen, Screen::checkout);
  EXPECT_EQ(checkout.checkoutFocus, 0);
  EXPECT_NE(model.View().find("Press enter or ctrl+e to estimate shipping."), std::string::npos);
  finish(std::move(estimating));
  EXPECT_EQ(checkout.checkoutFocus, 1);
  EXPECT_FALSE(checkout.checkoutInput.focused());
  EXPECT_NE(model.View().find("Subtotal: Rp 5500 | Weight: 1.50 kg | Options: 1"), std::string::npos);

  finish(press({"enter"}));
  EXPECT_EQ(model.screen, Screen::checkout);
  EXPECT_EQ(model.flashMsg, "Order created");
  std::string frame = model.View();
  EXPECT_NE(frame.find("Checkout completed"), std::string::npos);
  EXPECT_NE(frame.find("Grand Total: Rp 14500"), std::string::npos);
  EXPECT_EQ(calls(), (std::vector<std::string>{"EstimateShipping city=Bandung", "Checkout city=Bandung courier=JNE"}));
}

TEST_F(AppTest, EnterOnAnEmptyOptionsListAsksForAnEstimate) {
  model.screen = Screen::checkout;
  press({"tab"});
  EXPECT_FALSE(press({"enter"}).has_value());
  EXPECT_EQ(model.errMsg, "estimate shipping and select a courier first");
  EXPECT_TRUE(calls().empty());
}

TEST_F(AppTest, OrdersOpenTheirDetailAndGoBackWithoutReloading) {
  api::ordersResponse orders{.ok = true};
  orders.orders = std::vector<api::OrderCard>{{.noinv = "INV/7", .status_label = "Paid", .grand_total = 5}};
  facade->orders = orders;
  facade->order = api::orderResponse{
      .ok = true, .order = api::OrderDetail{.noinv = "INV/7", .date = "2026-01-02", .status_label = "Paid"}};
  model.screen = Screen::landing;
  finish(press({"ctrl+o"}));
  ASSERT_EQ(model.screen, Screen::orders);
  EXPECT_EQ(model.orders_screen.ordersList.items()[0].Title(), "INV/7  Paid");
  finish(press({"enter"}));
  EXPECT_EQ(model.screen, Screen::order_detail);
  EXPECT_NE(model.View().find("Order INV/7"), std::string::npos);
  press({"esc"});
  EXPECT_EQ(model.screen, Screen::orders);
  EXPECT_EQ(calls(), (std::vector<std::string>{"ListOrders status=", "GetOrder INV/7"}));
}

}  // namespace
}  // namespace tarvo::testing
