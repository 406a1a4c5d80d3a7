// Keys and results through Update, judged by the frame: screens, focus,
// banners, loads started with the values of the moment, the decided key
// mends, and what the shop may send that the UI must survive (a page
// number at the edge, a masked address in an error).
#include <algorithm>
#include <limits>

#include "app_fixture.h"
#include "tui/app/home.h"
#include "tui/text.h"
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
  fresh.Update(tui::ResizeMsg{100, 30});
  std::string frame = fresh.View();
  EXPECT_EQ(frame.rfind("tarvo tui\n\nhome\n\n┌", 0), 0u) << "no loading mark:\n" << frame;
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
  EXPECT_EQ(calls(), std::vector<std::string>{"getHomePageData()"});
}

TEST_F(AppTest, AFailedFirstLoadLeavesTheListEmptyWithTheReason) {
  facade->answers.getHomePageData = always(Error("shop down", ErrorKind::Transport));
  finish(model.Init());
  std::string frame = model.View();
  EXPECT_EQ(banner(), "shop down");
  EXPECT_NE(frame.find("\nNo items."), std::string::npos) << frame;
}

// Each screen's widgets follow the window: its frame is as tall, and its
// body as wide, as its lists and viewports make it; a tiny window keeps
// the smallest sizes.
TEST(ScreenSizes, FollowTheWindow) {
  struct Case {
    Screen screen;
    size_t lines_100x30, widest_100x30;
    size_t lines_20x10, widest_20x10;
  };
  const Case cases[] = {
      {Screen::landing, 28, 96, 22, 20},  {Screen::home, 32, 96, 21, 20},          {Screen::product, 30, 100, 16, 20},
      {Screen::compare, 30, 100, 16, 20}, {Screen::cart, 30, 96, 18, 20},          {Screen::checkout, 28, 96, 24, 20},
      {Screen::orders, 26, 96, 14, 16},   {Screen::order_detail, 30, 100, 16, 20}, {Screen::payment, 19, 60, 19, 20},
      {Screen::wishlist, 30, 96, 18, 20}, {Screen::addresses, 30, 96, 18, 16},
  };
  auto facade = std::make_shared<FakeFacade>();
  stockAnswers(*facade);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.screen));
    for (auto [columns, rows, lines, widest] :
         {std::tuple{100, 30, c.lines_100x30, c.widest_100x30}, std::tuple{20, 10, c.lines_20x10, c.widest_20x10}}) {
      auto model = modelOn(facade, c.screen, columns, rows);
      std::string frame = model->View();
      size_t count = std::count(frame.begin(), frame.end(), '\n') + 1;
      // Between the status line and the help line, which are as long as their words.
      std::vector<std::string> parts = paragraphsOf(frame);
      size_t wide = 0;
      for (size_t i = 2; i + 1 < parts.size(); ++i) {
        size_t start = 0;
        for (size_t end; (end = parts[i].find('\n', start)) != std::string::npos; start = end + 1)
          wide = std::max(wide, tui::visibleWidth(parts[i].substr(start, end - start)));
        wide = std::max(wide, tui::visibleWidth(parts[i].substr(start)));
      }
      EXPECT_EQ(count, lines) << columns << "x" << rows << "\n" << frame;
      EXPECT_EQ(wide, widest) << columns << "x" << rows;
    }
  }
}

TEST(QuitKeys, QuitKeysAndLettersTypedIntoInputs) {
  struct Case {
    const char* what;
    Screen screen;
    std::vector<std::string> arrange;  // keys pressed on the screen first
    std::string key;
    bool quits;
    std::string typed = "";  // what the frame shows when the key is a letter typed
  };
  const Case cases[] = {
      {"q on the landing list", Screen::landing, {}, "q", true},
      {"esc on the landing list", Screen::landing, {}, "esc", true},
      {"q typed into the query", Screen::home, {}, "q", false, "Query: > q"},
      {"q typed into the category", Screen::home, {"tab"}, "q", false, "Category: > q"},
      {"q on the results list", Screen::home, {"tab", "tab"}, "q", true},
      {"esc in the query input does nothing", Screen::home, {}, "esc", false},
      {"ctrl+c in the query input", Screen::home, {}, "ctrl+c", true},
      {"q typed into the destination", Screen::checkout, {"tab"}, "q", false, "Destination: > q"},
      {"q on the shipping options", Screen::checkout, {}, "q", true},
      {"ctrl+c in the destination", Screen::checkout, {"tab"}, "ctrl+c", true},
      {"q on the checkout result: its input is hidden", Screen::checkout, {"enter"}, "q", true},
      {"q on the product viewport", Screen::product, {}, "q", true},
      {"ctrl+c in a payment field", Screen::payment, {}, "ctrl+c", true},
      {"q typed into a payment field", Screen::payment, {}, "q", false, "Amount Transferred: > 150000q"},
      {"q on the wishlist", Screen::wishlist, {}, "q", true},
      {"q while a question stands", Screen::wishlist, {"d"}, "q", true},
      {"q on the addresses", Screen::addresses, {}, "q", true},
  };
  auto facade = std::make_shared<FakeFacade>();
  stockAnswers(*facade);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto model = modelOn(facade, c.screen);
    drive(*model, c.arrange);
    MaybeCommand command = model->Update(KeyMsg{.name = c.key, .text = textOf(c.key)});
    EXPECT_EQ(command && command->quits(), c.quits);
    EXPECT_EQ(model->current(), c.screen);
    if (!c.typed.empty()) EXPECT_NE(model->View().find(c.typed), std::string::npos) << model->View();
  }
}

TEST_F(AppTest, TheCheckoutResultTakesNoFormKeys) {
  stockAnswers(*facade);
  facade->answers.checkout = always(api::checkoutResponse{.ok = true, .invoice_number = "INV-1"});
  finish(press({"ctrl+g"}));
  finish(press({"ctrl+p"}));
  finish(press({"enter"}));
  ASSERT_TRUE(shows("Invoice: INV-1"));
  const std::vector<std::string> sent = calls();
  const std::string result = frame();
  for (const char* key : {"enter", "tab", "ctrl+e", "x"}) {
    EXPECT_FALSE(press({key}).has_value()) << key;
    EXPECT_EQ(frame(), result) << key;
  }
  EXPECT_EQ(calls(), sent) << "enter on the result never checks out again";
  EXPECT_EQ(helpLine(), "ctrl+o orders | esc back | q quit");
  press({"backspace"});
  EXPECT_EQ(shown(), Screen::cart);
}

TEST_F(AppTest, BackspaceEditsTheDestinationAndLeavesFromTheOptions) {
  finish(press({"ctrl+g"}));
  press({"ctrl+p"});  // the destination has the focus until the estimate is in
  press({"B", "a", "n", "backspace"});
  EXPECT_TRUE(shows("Destination: > Ba ")) << frame();
  EXPECT_EQ(shown(), Screen::checkout);
  press({"tab", "backspace"});
  EXPECT_EQ(shown(), Screen::cart);
  press({"ctrl+p"});
  press({"esc"});  // esc leaves from the input too
  EXPECT_EQ(shown(), Screen::cart);
  EXPECT_EQ(calls(), std::vector<std::string>{"getCart()"}) << "the estimates were never run here";
}

TEST_F(AppTest, CatalogueSortPagingAndFocus) {
  facade->answers.browseProducts = [](int64_t page, auto&&...) { return Result(browsePage(page)); };
  finish(press({"/"}));
  press({"tab", "tab"});
  press({"["});
  EXPECT_EQ(statusLine(), "mode=browse | sort=price_desc | page=1");
  press({"]", "]", "]"});
  EXPECT_EQ(statusLine(), "mode=browse | sort=price_asc | page=1");
  EXPECT_EQ(calls(), std::vector<std::string>{"browseProducts(1, 10, popular, )"})
      << "a new sort waits for the next load";

  EXPECT_FALSE(press({"p"}).has_value()) << "page 1 has no previous page";
  MaybeCommand next = press({"n"});
  EXPECT_EQ(statusLine(), "mode=browse | sort=price_asc | page=2 | loading...");
  finish(std::move(next));
  EXPECT_FALSE(loading());
  EXPECT_EQ(calls().back(), "browseProducts(2, 10, price_asc, )");
  EXPECT_TRUE(shows("Aqua | T1 | Rp 1500 | Out of Stock")) << frame();

  press({"tab", "z"});
  EXPECT_TRUE(shows("Query: > z")) << "tab from the results reaches the query";
  press({"backspace", "shift+tab", "shift+tab", "k"});
  EXPECT_TRUE(shows("Category: > k")) << "shift+tab goes back round to the category";
  press({"backspace", "down"});
  press({"backspace"});
  EXPECT_EQ(shown(), Screen::landing) << "down focused the results, where backspace goes back";
}

TEST_F(AppTest, PagesStayWithinWhatTheShopCanMean) {
  struct Case {
    int64_t reported;
    int64_t kept;
    bool next_loads;
    int64_t after_next;
  };
  const Case cases[] = {
      {std::numeric_limits<int64_t>::max(), kLastPage, false, kLastPage},
      {kLastPage - 1, kLastPage - 1, true, kLastPage},
      {std::numeric_limits<int64_t>::min(), 0, true, 1},
  };
  finish(press({"/"}));
  press({"down"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reported);
    facade->answers.browseProducts = always(api::browseResponse{.page = c.reported});
    finish(press({"ctrl+r"}));
    EXPECT_EQ(statusLine(), "mode=browse | sort=popular | page=" + std::to_string(c.kept));
    MaybeCommand next = press({"n"});
    EXPECT_EQ(next.has_value(), c.next_loads);
    EXPECT_EQ(statusLine(), "mode=browse | sort=popular | page=" + std::to_string(c.after_next) +
                                (c.next_loads ? " | loading..." : ""));
    if (next) next->takeTask()();
  }
  EXPECT_EQ(calls().back(), "browseProducts(1, 10, popular, )");
}

TEST_F(AppTest, EnterSearchesWithTheQueryAloneOrBrowsesTheCategory) {
  facade->answers.searchProducts = always(api::searchResponse{.ok = true});
  facade->answers.browseProducts = [](int64_t page, auto&&...) { return Result(browsePage(page)); };
  finish(press({"/"}));
  press({"down"});
  finish(press({"n"}));
  finish(press({"n"}));
  press({"tab"});
  type("drill ");
  press({"tab"});
  type("tol");
  press({"shift+tab"});
  EXPECT_EQ(statusLine(), "mode=search | sort=popular | page=3");
  finish(press({"enter"}));
  EXPECT_EQ(statusLine(), "mode=search | sort=popular | page=0") << "a result without a page sets page 0";
  for (int i = 0; i < 6; ++i) press({"backspace"});
  facade->answers.browseProducts = [](int64_t page, auto&&...) { return Result(browsePage(page + 1)); };
  press({"down"});
  finish(press({"n"}));
  EXPECT_EQ(statusLine(), "mode=browse | sort=popular | page=2") << "the page the shop says it is";
  std::vector<std::string> sent = calls();
  EXPECT_EQ(std::vector<std::string>(sent.begin() + 3, sent.end()),
            (std::vector<std::string>{"searchProducts(drill, 3)", "browseProducts(1, 10, popular, TOL)"}));
}

TEST_F(AppTest, LandingCategoryOpensTheCatalogueOnIt) {
  facade->answers.getHomePageData =
      always(service::HomePageData{.categories = {api::CategoryEntry{.kat = "tol", .name = "Tools"}}});
  facade->answers.browseProducts = [](int64_t page, auto&&...) { return Result(browsePage(page)); };
  finish(model.Init());
  finish(press({"/"}));
  press({"down"});
  finish(press({"n"}));
  press({"tab"});
  type("old");
  press({"down", "backspace"});
  ASSERT_EQ(shown(), Screen::landing);
  MaybeCommand load = press({"enter"});
  EXPECT_EQ(shown(), Screen::home);
  EXPECT_TRUE(shows("Query: > Search query")) << "the query is emptied:\n" << frame();
  EXPECT_TRUE(shows("Category: > TOL")) << frame();
  EXPECT_TRUE(statusLine().starts_with("mode=browse | sort=popular | page=1 |")) << statusLine();
  finish(std::move(load));
  EXPECT_TRUE(quits(press({"q"}))) << "the results have the focus, not an input";
  EXPECT_EQ(calls().back(), "browseProducts(1, 10, popular, TOL)");
}

TEST_F(AppTest, CompareSetLimitsAndMessages) {
  facade->answers.browseProducts = [](int64_t page, auto&&...) {
    return Result(productsOnPage(page, {"A", "B", "C", "D", "E"}));
  };
  finish(press({"/"}));
  press({"down"});

  press({"ctrl+x"});
  EXPECT_EQ(banner(), "A added to compare");
  press({"ctrl+p"});
  EXPECT_EQ(banner(), "select at least 2 products for compare");
  for (int i = 0; i < 4; ++i) press({"down", "ctrl+x"});
  EXPECT_EQ(banner(), "compare supports up to 4 products");
  EXPECT_TRUE(shows("| Compare: 4/4")) << frame();
  press({"up", "ctrl+x"});
  EXPECT_EQ(banner(), "D removed from compare");
  EXPECT_TRUE(shows("| Compare: 3/4"));

  facade->answers.compareProducts = always(api::compareResponse{.ok = true, .title = "Perbandingan"});
  MaybeCommand load = press({"ctrl+p"});
  press({"ctrl+x"});  // changing the set now does not change the load
  EXPECT_TRUE(shows("| Compare: 4/4"));
  finish(std::move(load));
  EXPECT_EQ(calls().back(), "compareProducts(A,B,C)");
  EXPECT_EQ(shown(), Screen::compare);
  EXPECT_TRUE(shows("Perbandingan"));
  EXPECT_EQ(banner(), "");
  press({"esc"});
  EXPECT_EQ(shown(), Screen::home);
}

TEST_F(AppTest, CartKeysChangeLinesByProductCodeAndReloadAfterward) {
  facade->answers.getCart = always(twoLineCart());
  const api::messageResponse updated{.ok = true, .message = "Cart updated"};
  facade->answers.updateCart = always(updated);
  facade->answers.removeFromCart = always(updated);
  finish(press({"ctrl+g"}));
  ASSERT_EQ(shown(), Screen::cart);
  EXPECT_TRUE(shows("Cart total: Rp 5500")) << "total 0: the lines' subtotals";

  MaybeCommand reload = finish(press({"+"}));
  EXPECT_EQ(banner(), "Cart updated");
  EXPECT_FALSE(loading());
  ASSERT_TRUE(reload.has_value()) << "the cart is shown again after a change";
  finish(std::move(reload));
  EXPECT_EQ(banner(), "");

  EXPECT_FALSE(press({"down", "-"}).has_value()) << "quantity 1 is never lowered";
  finish(finish(press({"d"})));
  EXPECT_EQ(calls(), (std::vector<std::string>{"getCart()", "updateCart(P1, 4)", "getCart()", "removeFromCart(P2)",
                                               "getCart()"}));
}

TEST_F(AppTest, AddingFromTheProductScreenKeepsItWithTheBanner) {
  stockAnswers(*facade);
  facade->answers.addToCart = always(api::messageResponse{.ok = true, .message = "Added to cart"});
  finish(model.Init());
  finish(press({"enter"}));
  ASSERT_EQ(shown(), Screen::product);
  EXPECT_FALSE(finish(press({"ctrl+a"})).has_value());
  EXPECT_EQ(shown(), Screen::product);
  EXPECT_EQ(banner(), "Added to cart");
  EXPECT_EQ(calls().back(), "addToCart(P1, 1)");
}

TEST_F(AppTest, FailedLoadsKeepScreenAndDataAndShowTheError) {
  facade->answers.listOrders = always(Error("maintenance", ErrorKind::Shop));
  facade->answers.browseProducts = [](int64_t page, auto&&...) { return Result(browsePage(page)); };
  finish(press({"/"}));
  press({"down", "ctrl+x"});
  ASSERT_EQ(banner(), "P1 added to compare");
  finish(press({"ctrl+o"}));
  EXPECT_EQ(shown(), Screen::home);
  EXPECT_FALSE(loading());
  EXPECT_EQ(banner(), "maintenance");
  EXPECT_TRUE(shows("Aqua | T1 | Rp 1500")) << "the results stay";

  facade->answers.getHomePageData =
      always(service::HomePageData{.popular = {{.id = "P1"}, {.id = "P2"}}, .newest = {{.id = "P3"}, {.id = "P4"}}});
  press({"backspace"});
  model.Update(tui::ResizeMsg{100, 40});  // room for every item on one page
  finish(press({"ctrl+r"}));
  EXPECT_EQ(banner(), "") << "a later success clears the banner";
  for (const char* item : {"[Popular] P1", "[Popular] P2", "[Newest] P3", "[Newest] P4"})
    EXPECT_TRUE(shows(item)) << item;
}

TEST_F(AppTest, TheBannerMasksAShopAddressAsTheErrorLineDoes) {
  const std::string text = "GET http://bob:hunter2@127.0.0.1:9/api/v1/cli/orders.php failed: connection refused";
  facade->answers.listOrders = always(Error(text, ErrorKind::Transport));
  finish(press({"ctrl+o"}));
  std::string frame = model.View();
  EXPECT_EQ(frame.find("hunter2"), std::string::npos) << frame;
  EXPECT_EQ(frame.find("bob:"), std::string::npos) << frame;
  EXPECT_EQ(banner(), ui::sanitizeErrorMessage(text)) << frame;
}

TEST_F(AppTest, CheckoutFlowFromTheCart) {
  api::shippingEstimateResponse estimate{.ok = true, .cart_subtotal = 5500, .cart_weight_kg = 1.5};
  estimate.shipping_options = std::vector<api::ShippingOption>{
      {.courier_id = "JNE", .courier_name = "JNE REG", .estimated_days = "2-3", .shipping_cost = 9000}};
  facade->answers.getCart = always(twoLineCart());
  facade->answers.estimateShipping = always(estimate);
  facade->answers.checkout = always(api::checkoutResponse{
      .ok = true, .message = "Order created", .invoice_number = "INV-1", .summary = {.grand_total = 14500}});
  finish(press({"ctrl+g"}));
  press({"ctrl+p"});
  EXPECT_EQ(shown(), Screen::checkout);
  EXPECT_TRUE(shows("Press enter or ctrl+e to estimate shipping."));
  EXPECT_TRUE(shows("Current cart total: Rp 5500")) << "the cart as last loaded:\n" << frame();
  type("  Bandung ");
  finish(press({"enter"}));
  EXPECT_TRUE(shows("Subtotal: Rp 5500 | Weight: 1.50 kg | Options: 1")) << frame();

  finish(press({"enter"}));
  EXPECT_EQ(shown(), Screen::checkout);
  EXPECT_EQ(banner(), "Order created");
  EXPECT_TRUE(shows("Checkout completed"));
  EXPECT_TRUE(shows("Grand Total: Rp 14500"));
  EXPECT_EQ(calls(), (std::vector<std::string>{"getCart()", "estimateShipping(Bandung)", "checkout(Bandung, JNE)"}));
}

TEST_F(AppTest, EnterOnAnEmptyOptionsListAsksForAnEstimate) {
  finish(press({"ctrl+g"}));
  finish(press({"ctrl+p"}));
  EXPECT_FALSE(press({"enter"}).has_value());
  EXPECT_EQ(banner(), "estimate shipping and select a courier first");
  EXPECT_EQ(calls(), (std::vector<std::string>{"getCart()", "estimateShipping()"}));
}

TEST_F(AppTest, OrdersOpenTheirDetailAndGoBackWithoutReloading) {
  api::ordersResponse orders{.ok = true};
  orders.orders = std::vector<api::OrderCard>{{.noinv = "INV/7", .status_label = "Paid", .grand_total = 5}};
  facade->answers.listOrders = always(orders);
  facade->answers.getOrder = always(api::orderResponse{
      .ok = true, .order = api::OrderDetail{.noinv = "INV/7", .date = "2026-01-02", .status_label = "Paid"}});
  finish(press({"ctrl+o"}));
  ASSERT_EQ(shown(), Screen::orders);
  EXPECT_TRUE(shows("INV/7  Paid"));
  finish(press({"enter"}));
  EXPECT_EQ(shown(), Screen::order_detail);
  EXPECT_TRUE(shows("Order INV/7"));
  press({"esc"});
  EXPECT_EQ(shown(), Screen::orders);
  EXPECT_EQ(calls(), (std::vector<std::string>{"listOrders()", "getOrder(INV/7)"}));
}

}  // namespace
}  // namespace tarvo::testing
