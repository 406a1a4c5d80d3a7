// The screens a customer used to leave the UI for: the wishlist, the
// shipping addresses (and picking checkout's destination from them), the
// payment confirmation; and every write's --dry-run simulation, worded by
// the UI.
#include <functional>

#include "app_fixture.h"

namespace tarvo::testing {
namespace {

using namespace tui::app;

api::wishlistResponse twoWished() {
  api::wishlistResponse answer{.ok = true, .count = 2};
  answer.items = std::vector<api::WishlistItem>{
      {.kode = "P1", .nama = "Pompa", .merk = "Aqua", .tipe = "T1", .status = "KS", .harga_final = 1500},
      {.kode = "P2",
       .nama = "Bor",
       .merk = "Maka",
       .tipe = "B2",
       .status = "24",
       .is_promo = true,
       .harga_final = 900}};
  return answer;
}

api::addressListResponse twoAddresses() {
  api::addressListResponse answer{.ok = true};
  answer.addresses = std::vector<api::Address>{
      {.id = 1,
       .label = "Rumah",
       .recipient_name = "Budi",
       .address = "Jl. Kemang",
       .city = "Jakarta Selatan",
       .is_default = true},
      {.id = 2, .label = "Gudang", .recipient_name = "Budi", .address = "Jl. Industri", .city = "Bekasi"}};
  return answer;
}

TEST_F(AppTest, WishlistOpensProductsMovesToTheCartAndRemovesOnceConfirmed) {
  facade->wishlist = twoWished();
  facade->product = api::productResponse{.ok = true, .product = api::ProductDetail{.id = "P1", .name = "Pompa"}};
  facade->wishlistChange = api::messageResponse{.ok = true, .message = "Added Pompa to your cart."};
  model.screen = Screen::home;
  model.home_screen.focusIndex = 2;
  finish(press({"ctrl+w"}));
  ASSERT_EQ(model.screen, Screen::wishlist);
  const auto& items = model.wishlist_screen.list.items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Title(), "P1  Pompa");
  EXPECT_EQ(items[0].Description(), "Aqua | T1 | Rp 1500 | Out of Stock");
  EXPECT_EQ(items[1].Description(), "Maka | B2 | Rp 900 (promo) | In Stock");
  EXPECT_NE(model.View().find("Wishlist: 2 products"), std::string::npos);

  finish(press({"enter"}));
  EXPECT_EQ(model.screen, Screen::product);
  press({"esc"});
  EXPECT_EQ(model.screen, Screen::wishlist) << "back where the product was opened";

  MaybeCommand reload = finish(press({"ctrl+a"}));
  EXPECT_EQ(model.flashMsg, "Added Pompa to your cart.");
  finish(std::move(reload));
  EXPECT_EQ(model.screen, Screen::wishlist);
  EXPECT_EQ(model.flashMsg, "Added Pompa to your cart.") << "the reload under a write keeps its answer";

  EXPECT_FALSE(press({"down", "d"}).has_value());
  std::string frame = model.View();
  EXPECT_NE(frame.find("Remove P2 Bor from the wishlist? (y/n)"), std::string::npos) << frame;
  EXPECT_EQ(frame.substr(frame.rfind("\n\n") + 2), "y yes | n/esc no | q quit");
  EXPECT_FALSE(press({"enter"}).has_value()) << "only y or n answer";
  EXPECT_FALSE(press({"n"}).has_value());
  EXPECT_EQ(model.View().find("(y/n)"), std::string::npos);
  facade->wishlistChange = api::messageResponse{.ok = true};
  finishAll(press({"d", "y"}));
  EXPECT_EQ(model.flashMsg, "Product removed from wishlist.") << "the UI's words when the shop sends none";

  press({"esc"});
  EXPECT_EQ(model.screen, Screen::home);
  EXPECT_EQ(calls(), (std::vector<std::string>{"GetWishlist page=1 limit=100", "GetProduct P1", "MoveWishlistToCart P1",
                                               "GetWishlist page=1 limit=100", "RemoveFromWishlist P2",
                                               "GetWishlist page=1 limit=100"}));
}

TEST_F(AppTest, AddressesMarkTheDefaultChangeItAndDeleteOnceConfirmed) {
  facade->addresses = twoAddresses();
  facade->addressChange = api::messageResponse{.ok = true, .message = "Default address updated."};
  finish(press({"ctrl+t"}));
  ASSERT_EQ(model.screen, Screen::addresses);
  const auto& items = model.addresses_screen.list.items();
  EXPECT_EQ(items[0].Title(), "Rumah - Budi  [default]");
  EXPECT_EQ(items[1].Title(), "Gudang - Budi");
  EXPECT_EQ(model.addresses_screen.help(model), "s set default | d delete | ctrl+r reload | esc back | q quit");
  EXPECT_FALSE(press({"enter"}).has_value()) << "enter picks only for checkout";

  finishAll(press({"down", "s"}));
  EXPECT_EQ(model.flashMsg, "Default address updated.");
  press({"d"});
  EXPECT_NE(model.View().find("Delete the address Gudang? (y/n)"), std::string::npos);
  press({"esc"});
  EXPECT_EQ(model.screen, Screen::addresses) << "esc answers the question, it does not leave";
  facade->addressChange = api::messageResponse{.ok = true, .message = "Address deleted."};
  finishAll(press({"d", "y"}));
  EXPECT_EQ(model.flashMsg, "Address deleted.");
  press({"esc"});
  EXPECT_EQ(model.screen, Screen::landing);
  EXPECT_EQ(calls(), (std::vector<std::string>{"ListAddresses", "SetDefaultAddress 2", "ListAddresses",
                                               "DeleteAddress 2", "ListAddresses"}));
}

TEST_F(AppTest, CheckoutPicksItsDestinationFromTheAddresses) {
  facade->addresses = twoAddresses();
  facade->estimate = api::shippingEstimateResponse{.ok = true};
  model.screen = Screen::checkout;
  model.checkout_screen.updateCheckoutFocus();
  finish(press({"ctrl+t"}));
  ASSERT_EQ(model.screen, Screen::addresses);
  EXPECT_TRUE(model.addresses_screen.picking());
  EXPECT_EQ(model.addresses_screen.help(model).rfind("enter use for checkout | ", 0), 0u);
  press({"esc"});
  EXPECT_EQ(model.screen, Screen::checkout);

  finish(press({"ctrl+t"}));
  MaybeCommand estimate = press({"down", "enter"});
  EXPECT_EQ(model.screen, Screen::checkout);
  EXPECT_EQ(model.checkout_screen.checkoutInput.value(), "Bekasi");
  EXPECT_TRUE(model.loading);
  finish(std::move(estimate));
  EXPECT_EQ(model.checkout_screen.checkoutFocus, 1);
  EXPECT_EQ(calls(), (std::vector<std::string>{"ListAddresses", "ListAddresses", "EstimateShipping city=Bekasi"}));
}

class PaymentTest : public AppTest {
 protected:
  PaymentTest() {
    api::ordersResponse orders{.ok = true};
    orders.orders = std::vector<api::OrderCard>{{.noinv = "INV/7", .status = "O", .grand_total = 150000},
                                                {.noinv = "INV/6", .status = "D", .grand_total = 99}};
    facade->orders = orders;
    facade->order = api::orderResponse{
        .ok = true,
        .order = api::OrderDetail{.noinv = "INV/7", .status_label = "Menunggu Pembayaran", .grand_total = 150000}};
    finish(press({"ctrl+o"}));
  }
  // Fills the text fields after the amount, tab by tab.
  void fillSenderAndTarget() {
    for (const char* value : {"Budi", "BCA", "123", "PT Lumendra", "BCA", "5270318888", "thanks"}) {
      press({"tab"});
      type(value);
    }
  }
};

TEST_F(PaymentTest, OnlyAnOrderAwaitingPaymentLeadsToTheForm) {
  finish(press({"enter"}));
  EXPECT_EQ(model.order_detail_screen.help(model), "ctrl+p confirm payment | esc back | q quit");
  press({"esc", "down"});
  facade->order = api::orderResponse{.ok = true, .order = api::OrderDetail{.noinv = "INV/6"}};
  finish(press({"enter"}));
  EXPECT_EQ(model.order_detail_screen.help(model), "esc back | q quit");
  press({"ctrl+p"});
  EXPECT_EQ(model.screen, Screen::order_detail);
  EXPECT_EQ(model.errMsg, "only an order awaiting payment can be confirmed");
}

TEST_F(PaymentTest, ObjectionsAllAtOnceThenTheOrderReloaded) {
  finish(press({"enter"}));
  press({"ctrl+p"});
  ASSERT_EQ(model.screen, Screen::payment);
  EXPECT_EQ(model.payment_screen.inputs[0].value(), "150000") << "the amount starts at the grand total";
  press({"backspace", "backspace", "backspace", "backspace"});
  fillSenderAndTarget();
  EXPECT_FALSE(press({"enter"}).has_value()) << "the last field asks before anything is sent";
  EXPECT_NE(model.View().find("Send this payment confirmation for INV/7? (y/n)"), std::string::npos);
  facade->payment = api::paymentConfirmResponse{
      .ok = true, .message = "not accepted", .errors = std::vector<std::string>{"amount too low", "unknown bank"}};
  EXPECT_FALSE(finish(press({"y"})).has_value());
  EXPECT_EQ(model.screen, Screen::payment);
  EXPECT_EQ(model.errMsg, "amount too low; unknown bank");
  EXPECT_EQ(model.View().find("(y/n)"), std::string::npos) << "back at the form";

  // The amount again, in full this time.
  press({"tab"});
  type("0000");
  for (int i = 0; i < 8; ++i) press({"enter"});
  facade->payment =
      api::paymentConfirmResponse{.ok = true, .message = "Payment confirmation received;", .confirmation_id = "KB-1"};
  api::ordersResponse paid{.ok = true};
  paid.orders = std::vector<api::OrderCard>{{.noinv = "INV/7", .status = "B"}};
  facade->orders = paid;
  facade->order = api::orderResponse{
      .ok = true, .order = api::OrderDetail{.noinv = "INV/7", .status_label = "Menunggu Verifikasi Pembayaran"}};
  MaybeCommand reload = finish(press({"y"}));
  EXPECT_EQ(model.screen, Screen::order_detail);
  EXPECT_EQ(model.flashMsg, "Payment confirmation received; Confirmation ID: KB-1");
  finish(std::move(reload));
  std::string frame = model.View();
  EXPECT_NE(frame.find("Menunggu Verifikasi Pembayaran"), std::string::npos) << frame;
  EXPECT_NE(frame.find("Confirmation ID: KB-1"), std::string::npos) << "the reload keeps the answer";
  EXPECT_EQ(model.order_detail_screen.help(model), "esc back | q quit") << "the order no longer awaits payment";
  const std::string sent = "target=PT Lumendra/BCA/5270318888 notes=thanks";
  EXPECT_EQ(calls(), (std::vector<std::string>{"ListOrders status=", "GetOrder INV/7",
                                               "ConfirmPayment INV/7 amount=15 sender=Budi/BCA/123 " + sent,
                                               "ConfirmPayment INV/7 amount=150000 sender=Budi/BCA/123 " + sent,
                                               "GetOrder INV/7", "ListOrders status="}));
}

// The command line refuses the same amounts with the same words.
TEST_F(PaymentTest, AnAmountThatIsNoWholeNumberOrNotMoreThanZeroIsRefusedBeforeAsking) {
  const std::pair<const char*, const char*> cases[] = {
      {"1.5", "the amount must be a whole number of rupiah"},
      {"0", "the amount must be more than 0 rupiah"},
      {"-5", "the amount must be more than 0 rupiah"},
  };
  finish(press({"enter"}));
  for (const auto& [amount, refusal] : cases) {
    SCOPED_TRACE(amount);
    press({"ctrl+p"});
    for (int i = 0; i < 6; ++i) press({"backspace"});
    type(amount);
    for (int i = 0; i < 7; ++i) press({"enter"});
    EXPECT_FALSE(press({"enter"}).has_value());
    EXPECT_EQ(model.errMsg, refusal);
    EXPECT_FALSE(model.payment_screen.question.pending());
    EXPECT_EQ(model.payment_screen.focus, 0u);
    press({"esc"});
    EXPECT_EQ(model.screen, Screen::order_detail);
  }
  EXPECT_EQ(calls().size(), 2u);
}

// Every screen that asks before a write, and every kind of answer: "y"
// sends the write; "n" and esc drop the question and send nothing; any
// other key leaves the question standing and sends nothing.
struct Asking {
  const char* name;
  void (*ask)(Model&);  // arranges the screen and presses the keys that ask
  Screen screen;
  const char* write;  // how the facade records the write's call
};

// Presses keys by name alone: none of them is typed into an input here.
void pressAll(Model& model, std::initializer_list<const char*> keys) {
  for (const char* key : keys) model.Update(KeyMsg{.name = key});
}

const Asking kAskingScreens[] = {
    {"wishlist_removal",
     [](Model& m) {
       m.wishlist_screen.list.setItems({{.item = {.kode = "P1"}}});
       m.screen = Screen::wishlist;
       pressAll(m, {"d"});
     },
     Screen::wishlist, "RemoveFromWishlist P1"},
    {"address_deletion",
     [](Model& m) {
       m.addresses_screen.list.setItems({{.address = {.id = 3, .label = "Gudang"}}});
       m.screen = Screen::addresses;
       pressAll(m, {"d"});
     },
     Screen::addresses, "DeleteAddress 3"},
    {"payment_confirmation",
     [](Model& m) {
       m.payment_screen.open(m, api::OrderDetail{.noinv = "INV/7", .grand_total = 10});
       pressAll(m, {"enter", "enter", "enter", "enter", "enter", "enter", "enter", "enter"});
     },
     Screen::payment, "ConfirmPayment INV/7 "},
};

struct Answer {
  const char* name;
  const char* key;
  bool sends;
  bool still_asking;
};

const Answer kAnswers[] = {
    {"yes", "y", true, false},         {"no", "n", false, false},
    {"esc", "esc", false, false},      {"enter", "enter", false, true},
    {"letter", "x", false, true},      {"d", "d", false, true},
    {"ctrl_a", "ctrl+a", false, true}, {"backspace", "backspace", false, true},
    {"capital_y", "Y", false, true},
};

void PrintTo(const Asking& asking, std::ostream* out) { *out << asking.name; }
void PrintTo(const Answer& answer, std::ostream* out) { *out << answer.name; }

class QuestionTest : public AppTest, public ::testing::WithParamInterface<std::tuple<Asking, Answer>> {};

TEST_P(QuestionTest, OnlyYesSendsTheWrite) {
  const auto& [asking, answer] = GetParam();
  asking.ask(model);
  ASSERT_NE(model.View().find("? (y/n)"), std::string::npos) << "the question is asked";
  ASSERT_EQ(calls(), std::vector<std::string>{});
  finishAll(model.Update(KeyMsg{.name = answer.key, .text = textOf(answer.key)}));
  std::vector<std::string> sent = calls();
  if (answer.sends) {
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].rfind(asking.write, 0), 0u) << sent[0];
  } else {
    EXPECT_EQ(sent, std::vector<std::string>{});
    EXPECT_EQ(model.screen, asking.screen);
  }
  EXPECT_EQ(model.View().find("? (y/n)") != std::string::npos, answer.still_asking);
}

INSTANTIATE_TEST_SUITE_P(EveryQuestion, QuestionTest,
                         ::testing::Combine(::testing::ValuesIn(kAskingScreens), ::testing::ValuesIn(kAnswers)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Each write under --dry-run: the facade hands back the client's
// simulation, and the banner says what the UI says for that write.
TEST_F(AppTest, EachWriteSaysItsSimulationInTheBanner) {
  struct Case {
    const char* what;
    std::function<void(Model&, FakeFacade&)> arrange;
    std::vector<std::string> keys;
    std::string banner;
  };
  auto onWishlist = [](Model& m, FakeFacade& f) {
    f.wishlistChange = simulatedWrite();
    m.wishlist_screen.list.setItems({{.item = {.kode = "P1"}}});
    m.screen = Screen::wishlist;
  };
  auto onAddresses = [](Model& m, FakeFacade& f) {
    f.addressChange = simulatedWrite();
    m.addresses_screen.list.setItems({{.address = {.id = 3}}});
    m.screen = Screen::addresses;
  };
  auto onCart = [](Model& m, FakeFacade& f) {
    f.cartChange = simulatedWrite();
    m.cart_screen.cartList.setItems({{.item = {.product_id = "P1", .qty = 2}}});
    m.screen = Screen::cart;
  };
  const Case cases[] = {
      {"cart add",
       [](Model& m, FakeFacade& f) {
         f.cartChange = simulatedWrite();
         m.product_screen.selectedProduct = api::ProductDetail{.id = "P1"};
         m.screen = Screen::product;
       },
       {"ctrl+a"},
       "Cart update simulated. No changes were made."},
      {"cart quantity", onCart, {"+"}, "Cart update simulated. No changes were made."},
      {"cart removal", onCart, {"d"}, "Cart removal simulated. No changes were made."},
      {"checkout",
       [](Model& m, FakeFacade& f) {
         f.checkout = simulatedWrite();
         m.checkout_screen.checkoutList.setItems({{.option = {.courier_id = "JNE"}}});
         m.checkout_screen.checkoutFocus = 1;
         m.screen = Screen::checkout;
       },
       {"enter"},
       "Checkout simulated. No order was created."},
      {"wishlist to cart", onWishlist, {"ctrl+a"}, "Wishlist buy simulated. No changes were made."},
      {"wishlist removal", onWishlist, {"d", "y"}, "Wishlist removal simulated. No changes were made."},
      {"default address", onAddresses, {"s"}, "Default address update simulated. No changes were made."},
      {"address deletion", onAddresses, {"d", "y"}, "Address deletion simulated. No changes were made."},
      {"payment confirmation",
       [](Model& m, FakeFacade& f) {
         f.payment = simulatedWrite();
         m.payment_screen.open(m, api::OrderDetail{.noinv = "INV/7", .grand_total = 10});
       },
       {"enter", "enter", "enter", "enter", "enter", "enter", "enter", "enter", "y"},
       "Payment confirmation simulated. No confirmation was submitted."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange(model, *facade);
    MaybeCommand write;
    for (const std::string& key : c.keys) write = model.Update(KeyMsg{.name = key, .text = textOf(key)});
    finish(std::move(write));
    EXPECT_EQ(model.flashMsg, c.banner);
    EXPECT_EQ(model.errMsg, "");
  }
  EXPECT_NE(model.View().find("Payment confirmation simulated."), std::string::npos);
}

TEST_F(AppTest, AWriteTheShopRefusesIsAnErrorNotASimulation) {
  facade->wishlistChange = Error("product P1 is not in your wishlist", ErrorKind::Shop);
  model.wishlist_screen.list.setItems({{.item = {.kode = "P1"}}});
  model.screen = Screen::wishlist;
  EXPECT_FALSE(finish(press({"ctrl+a"})).has_value()) << "nothing to reload";
  EXPECT_EQ(model.errMsg, "product P1 is not in your wishlist");
  EXPECT_EQ(model.flashMsg, "");
}

}  // namespace
}  // namespace tarvo::testing
