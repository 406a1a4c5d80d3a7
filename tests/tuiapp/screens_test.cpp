// The screens a customer used to leave the UI for: the wishlist, the
// shipping addresses (and picking checkout's destination from them), the
// payment confirmation; and every write's --dry-run simulation, worded by
// the UI.
#include <functional>

#include "app_fixture.h"

namespace tarvo::testing {
namespace {

using namespace tui::app;

// The two entries differ in every way the list words differently: P1 has status "KS" and no
// promotion, P2 has status "24" and a promotion. The test below expects "Out of Stock" for the
// first, and "(promo)" and "In Stock" for the second.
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

// The default address comes first, so one "down" reaches id 2, Gudang, which is the address the
// tests change, delete or pick.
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
  facade->answers.getWishlist = always(twoWished());
  facade->answers.getProduct =
      always(api::productResponse{.ok = true, .product = api::ProductDetail{.id = "P1", .name = "Pompa"}});
  facade->answers.moveWishlistToCart = always(api::messageResponse{.ok = true, .message = "Added Pompa to your cart."});
  finish(press({"/"}));
  press({"down"});
  // finish runs the command a key press returned and gives its answer to the model. It returns the
  // command that answer led to, if there is one, while finishAll carries on until none is left.
  finish(press({"ctrl+w"}));
  ASSERT_EQ(shown(), Screen::wishlist);
  for (const char* text : {"Wishlist: 2 products", "P1  Pompa", "Aqua | T1 | Rp 1500 | Out of Stock",
                           "Maka | B2 | Rp 900 (promo) | In Stock"})
    EXPECT_TRUE(shows(text)) << text << "\n" << frame();

  finish(press({"enter"}));
  EXPECT_EQ(shown(), Screen::product);
  press({"esc"});
  EXPECT_EQ(shown(), Screen::wishlist) << "back where the product was opened";

  // The write and the reload it causes are finished in two steps, so the banner can be checked
  // both before and after the reload. A reload that cleared it would hide the shop's answer almost
  // at once.
  MaybeCommand reload = finish(press({"ctrl+a"}));
  EXPECT_EQ(banner(), "Added Pompa to your cart.");
  finish(std::move(reload));
  EXPECT_EQ(shown(), Screen::wishlist);
  EXPECT_EQ(banner(), "Added Pompa to your cart.") << "the reload under a write keeps its answer";

  // "d" returns no command: it only opens the question, and nothing can reach the shop until that
  // is answered.
  EXPECT_FALSE(press({"down", "d"}).has_value());
  EXPECT_TRUE(shows("Remove P2 Bor from the wishlist? (y/n)")) << frame();
  EXPECT_EQ(helpLine(), "y yes | n/esc no | q quit");
  EXPECT_FALSE(press({"enter"}).has_value()) << "only y or n answer";
  EXPECT_FALSE(press({"n"}).has_value());
  EXPECT_FALSE(shows("(y/n)"));
  // This answer has no message, so the banner has to fall back on the UI's own wording.
  facade->answers.removeFromWishlist = always(api::messageResponse{.ok = true});
  finishAll(press({"d", "y"}));
  EXPECT_EQ(banner(), "Product removed from wishlist.") << "the UI's words when the shop sends none";

  press({"esc"});
  EXPECT_EQ(shown(), Screen::home);
  // Each getWishlist after the first is the reload that follows a write. The removal appears once
  // although "d" was pressed twice, because the first question was answered with "n". Coming back
  // from the product loads nothing.
  EXPECT_EQ(calls(), (std::vector<std::string>{"browseProducts(1, 10, popular, )", "getWishlist(1, 100)",
                                               "getProduct(P1)", "moveWishlistToCart(P1)", "getWishlist(1, 100)",
                                               "removeFromWishlist(P2)", "getWishlist(1, 100)"}));
}

TEST_F(AppTest, AddressesMarkTheDefaultChangeItAndDeleteOnceConfirmed) {
  facade->answers.listAddresses = always(twoAddresses());
  facade->answers.setDefaultAddress = always(api::messageResponse{.ok = true, .message = "Default address updated."});
  finish(press({"ctrl+t"}));
  ASSERT_EQ(shown(), Screen::addresses);
  EXPECT_TRUE(shows("Rumah - Budi  [default]")) << frame();
  EXPECT_TRUE(shows("Gudang - Budi")) << frame();
  EXPECT_FALSE(shows("Gudang - Budi  [default]"));
  EXPECT_EQ(helpLine(), "s set default | d delete | ctrl+r reload | esc back | q quit");
  // The screen was opened from the landing screen here, so there is no checkout waiting for a
  // destination.
  EXPECT_FALSE(press({"enter"}).has_value()) << "enter picks only for checkout";

  // The facade goes on giving the same list, with Rumah as default, so the change shows in the
  // recorded setDefaultAddress(2) and not in the frame.
  finishAll(press({"down", "s"}));
  EXPECT_EQ(banner(), "Default address updated.");
  // No "down" is needed before this: the cursor is still on Gudang after the reload. Otherwise the
  // question, and the deletion after it, would be about another address.
  press({"d"});
  EXPECT_TRUE(shows("Delete the address Gudang? (y/n)"));
  press({"esc"});
  EXPECT_EQ(shown(), Screen::addresses) << "esc answers the question, it does not leave";
  facade->answers.deleteAddress = always(api::messageResponse{.ok = true, .message = "Address deleted."});
  finishAll(press({"d", "y"}));
  EXPECT_EQ(banner(), "Address deleted.");
  press({"esc"});
  EXPECT_EQ(shown(), Screen::landing);
  // The deletion dropped with esc left no call; the confirmed one is there once, and each write is
  // followed by its own reload.
  EXPECT_EQ(calls(), (std::vector<std::string>{"listAddresses()", "setDefaultAddress(2)", "listAddresses()",
                                               "deleteAddress(2)", "listAddresses()"}));
}

TEST_F(AppTest, CheckoutPicksItsDestinationFromTheAddresses) {
  facade->answers.listAddresses = always(twoAddresses());
  finish(press({"ctrl+g"}));
  press({"ctrl+p"});  // the estimate is never run: the destination keeps the focus
  finish(press({"ctrl+t"}));
  ASSERT_EQ(shown(), Screen::addresses);
  EXPECT_TRUE(shows("Pick the destination of the checkout: enter takes the address's city."));
  EXPECT_TRUE(helpLine().starts_with("enter use for checkout | ")) << helpLine();
  // Leaving without a pick goes back to checkout, not to the landing screen. The second ctrl+t
  // then loads the list anew, hence the two listAddresses() calls below.
  press({"esc"});
  EXPECT_EQ(shown(), Screen::checkout);

  finish(press({"ctrl+t"}));
  // Enter both takes the city of the second address and returns the estimate for it, so the
  // command is kept and run only after the screen has been checked in its loading state.
  MaybeCommand estimate = press({"down", "enter"});
  EXPECT_EQ(shown(), Screen::checkout);
  EXPECT_TRUE(shows("Destination: > Bekasi")) << frame();
  EXPECT_TRUE(loading());
  finish(std::move(estimate));
  // No courier has been chosen, so this enter must be refused in the banner; the recorded calls
  // end with the estimate, with no checkout after it.
  press({"enter"});
  EXPECT_EQ(banner(), "estimate shipping and select a courier first") << "the estimate moved the focus to the options";
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"getCart()", "listAddresses()", "listAddresses()", "estimateShipping(Bekasi)"}));
}

// Starts each test on the orders list, with INV/7 under the cursor and INV/6 one "down" below it.
// getOrder gives INV/7 whatever number is asked for, so a test that opens another order must
// replace that answer first.
class PaymentTest : public AppTest {
 protected:
  PaymentTest() {
    api::ordersResponse orders{.ok = true};
    orders.orders = std::vector<api::OrderCard>{{.noinv = "INV/7", .status = "O", .grand_total = 150000},
                                                {.noinv = "INV/6", .status = "D", .grand_total = 99}};
    facade->answers.listOrders = always(orders);
    facade->answers.getOrder = always(api::orderResponse{
        .ok = true,
        .order = api::OrderDetail{.noinv = "INV/7", .status_label = "Menunggu Pembayaran", .grand_total = 150000}});
    // This load is recorded too, which is why the expected calls in the tests below begin with
    // "listOrders()".
    finish(press({"ctrl+o"}));
  }
  // Fills the text fields after the amount, tab by tab.
  void fillSenderAndTarget() {
    // The tab comes before each value, so the focus must be on the amount at the start. The seven
    // values follow the order of the form, and the focus is left on the last field, where enter
    // asks the question.
    for (const char* value : {"Budi", "BCA", "123", "PT Lumendra", "BCA", "5270318888", "thanks"}) {
      press({"tab"});
      type(value);
    }
  }
};

TEST_F(PaymentTest, OnlyAnOrderAwaitingPaymentLeadsToTheForm) {
  finish(press({"enter"}));
  EXPECT_EQ(helpLine(), "ctrl+p confirm payment | esc back | q quit");
  press({"esc", "down"});
  // Replaced before the order is opened, because the fixture's answer would show INV/7 again.
  facade->answers.getOrder = always(api::orderResponse{.ok = true, .order = api::OrderDetail{.noinv = "INV/6"}});
  finish(press({"enter"}));
  EXPECT_EQ(helpLine(), "esc back | q quit");
  // The help line no longer offers ctrl+p, but the key still gets an explanation and the screen
  // stays where it is.
  press({"ctrl+p"});
  EXPECT_EQ(shown(), Screen::order_detail);
  EXPECT_EQ(banner(), "only an order awaiting payment can be confirmed");
}

TEST_F(PaymentTest, ObjectionsAllAtOnceThenTheOrderReloaded) {
  finish(press({"enter"}));
  press({"ctrl+p"});
  ASSERT_EQ(shown(), Screen::payment);
  // The space after the number is part of the check: without it an amount with further digits,
  // such as 1500000, would match as well.
  EXPECT_TRUE(shows("Amount Transferred: > 150000 ")) << "the amount starts at the grand total:\n" << frame();
  // Four backspaces turn 150000 into 15, the amount in the first recorded confirmation.
  press({"backspace", "backspace", "backspace", "backspace"});
  fillSenderAndTarget();
  EXPECT_FALSE(press({"enter"}).has_value()) << "the last field asks before anything is sent";
  EXPECT_TRUE(shows("Send this payment confirmation for INV/7? (y/n)"));
  // The answer has ok set and still lists errors. The errors decide: they are joined with "; " in
  // the banner in place of the message, the form stays open and no reload is returned.
  facade->answers.confirmPayment = always(api::paymentConfirmResponse{
      .ok = true, .message = "not accepted", .errors = std::vector<std::string>{"amount too low", "unknown bank"}});
  EXPECT_FALSE(finish(press({"y"})).has_value());
  EXPECT_EQ(shown(), Screen::payment);
  EXPECT_EQ(banner(), "amount too low; unknown bank");
  EXPECT_FALSE(shows("(y/n)")) << "back at the form";

  // The amount again, in full this time.
  press({"tab"});
  type("0000");
  // The form has eight fields: seven enters move from the amount to the last one and the eighth
  // asks the question.
  for (int i = 0; i < 8; ++i) press({"enter"});
  facade->answers.confirmPayment = always(
      api::paymentConfirmResponse{.ok = true, .message = "Payment confirmation received;", .confirmation_id = "KB-1"});
  api::ordersResponse paid{.ok = true};
  paid.orders = std::vector<api::OrderCard>{{.noinv = "INV/7", .status = "B"}};
  // Both answers must be in place before "y" is finished and the reload run, because the reload
  // fetches the order and the list; with the old ones the order would still seem to await payment.
  facade->answers.listOrders = always(paid);
  facade->answers.getOrder = always(api::orderResponse{
      .ok = true, .order = api::OrderDetail{.noinv = "INV/7", .status_label = "Menunggu Verifikasi Pembayaran"}});
  MaybeCommand reload = finish(press({"y"}));
  EXPECT_EQ(shown(), Screen::order_detail);
  // The UI adds the confirmation id after the shop's message, which here already ends in a
  // semicolon.
  EXPECT_EQ(banner(), "Payment confirmation received; Confirmation ID: KB-1");
  finish(std::move(reload));
  EXPECT_TRUE(shows("Menunggu Verifikasi Pembayaran")) << frame();
  EXPECT_EQ(banner(), "Payment confirmation received; Confirmation ID: KB-1") << "the reload keeps the answer";
  EXPECT_EQ(helpLine(), "esc back | q quit") << "the order no longer awaits payment";
  press({"esc"});
  // What esc returned is not run, so the new status in the list can only come from the reload
  // after the confirmation.
  EXPECT_FALSE(shows("Menunggu Pembayaran")) << "the orders list learnt the new status too:\n" << frame();
  // The end shared by both recorded confirmations: only the amount, 15 and then 150000, differs,
  // which shows that the other fields survived the refusal.
  const std::string sent = "PT Lumendra/BCA/5270318888, thanks)";
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         "listOrders()", "getOrder(INV/7)", "confirmPayment(INV/7, 15, Budi/BCA/123, " + sent,
                         "confirmPayment(INV/7, 150000, Budi/BCA/123, " + sent, "getOrder(INV/7)", "listOrders()"}));
}

// The command line refuses the same amounts with the same words.
TEST_F(PaymentTest, AnAmountThatIsNoWholeNumberOrNotMoreThanZeroIsRefusedBeforeAsking) {
  const std::pair<const char*, const char*> cases[] = {
      {"1.5", "the amount must be a whole number of rupiah"},
      {"0", "the amount must be more than 0 rupiah"},
      {"-5", "the amount must be more than 0 rupiah"},
  };
  // The order is opened once; each case then opens the form with ctrl+p and leaves it with esc, so
  // every pass starts from the order.
  finish(press({"enter"}));
  for (const auto& [amount, refusal] : cases) {
    SCOPED_TRACE(amount);
    press({"ctrl+p"});
    // Six backspaces clear the six digits of 150000, so the amount typed next stands alone.
    for (int i = 0; i < 6; ++i) press({"backspace"});
    type(amount);
    // Seven enters pass through the remaining fields, which stay empty, and the eighth tries to
    // send. The amount's refusal is what the banner must show, even with the sender and target
    // left blank.
    for (int i = 0; i < 7; ++i) press({"enter"});
    EXPECT_FALSE(press({"enter"}).has_value());
    EXPECT_EQ(banner(), refusal);
    EXPECT_FALSE(shows("(y/n)"));
    // Typing without moving first shows where the focus went: after "1.5" the amount must read
    // "1.59".
    type("9");
    EXPECT_TRUE(shows(std::string("Amount Transferred: > ") + amount + "9")) << "the amount has the focus again";
    press({"esc"});
    EXPECT_EQ(shown(), Screen::order_detail);
  }
  EXPECT_EQ(calls(), (std::vector<std::string>{"listOrders()", "getOrder(INV/7)"}));
}

// Every screen that asks before a write, and every kind of answer: "y"
// sends the write; "n" and esc drop the question and send nothing; any
// other key leaves the question standing and sends nothing.
struct Asking {
  // One screen's question. The last of the keys must be the one that asks, since the test sends
  // the answer right after them. The write is matched as a prefix, so "confirmPayment(INV/7, "
  // does without the form's values.
  const char* name;
  Screen screen;
  std::vector<std::string> keys;  // on that screen, the keys that ask
  const char* write;              // how the facade records the write's call
};

// The ids in the recorded writes are those of the stock answers, with the cursor on the first
// item, and must change along with them.
const Asking kAskingScreens[] = {
    {"wishlist_removal", Screen::wishlist, {"d"}, "removeFromWishlist(P1)"},
    {"address_deletion", Screen::addresses, {"d"}, "deleteAddress(3)"},
    {"payment_confirmation",
     Screen::payment,
     {"enter", "enter", "enter", "enter", "enter", "enter", "enter", "enter"},
     "confirmPayment(INV/7, "},
};

// One key and what it must do. With both flags false the question is dropped and nothing is sent;
// both true does not occur, as sending closes the question.
struct Answer {
  const char* name;
  const char* key;
  bool sends;
  bool still_asking;
};

// Some of these keys act on a screen when no question is open: "d" asks for a removal and "ctrl+a"
// moves a wish to the cart. While a question stands they must do neither. "Y" is not taken for
// "y".
const Answer kAnswers[] = {
    {"yes", "y", true, false},         {"no", "n", false, false},
    {"esc", "esc", false, false},      {"enter", "enter", false, true},
    {"letter", "x", false, true},      {"d", "d", false, true},
    {"ctrl_a", "ctrl+a", false, true}, {"backspace", "backspace", false, true},
    {"capital_y", "Y", false, true},
};

// GoogleTest finds PrintTo through the argument's namespace and uses it in failure messages;
// without it a struct like this is printed as raw bytes.
void PrintTo(const Asking& asking, std::ostream* out) { *out << asking.name; }
void PrintTo(const Answer& answer, std::ostream* out) { *out << answer.name; }

// Each test has one screen and one answer, 3 x 9 = 27 in all, and builds its own facade and model,
// so no question or call is left over from another.
class QuestionTest : public ::testing::TestWithParam<std::tuple<Asking, Answer>> {};

TEST_P(QuestionTest, OnlyYesSendsTheWrite) {
  const auto& [asking, answer] = GetParam();
  auto facade = std::make_shared<FakeFacade>();
  stockAnswers(*facade);
  auto model = modelOn(facade, asking.screen);
  drive(*model, asking.keys);
  // Without this, the answers expected to close the question would pass on a screen that had never
  // asked.
  ASSERT_NE(model->View().find("? (y/n)"), std::string::npos) << "the question is asked";
  // Reaching the screen has already recorded its loads. Their number is kept so that they can be
  // cut off below and only calls made after the answer are judged.
  const size_t before = facade->calls().size();
  // The loop after this runs the returned command and any that follow from it, so a write sent in
  // a later step would be noticed too.
  MaybeCommand command = model->Update(KeyMsg{.name = answer.key, .text = textOf(answer.key)});
  while (command) command = finishOn(*model, std::move(command));
  std::vector<std::string> sent = facade->calls();
  sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
  if (answer.sends) {
    ASSERT_FALSE(sent.empty());
    // Only the first call is compared, because a reload may follow the write.
    EXPECT_TRUE(sent[0].starts_with(asking.write)) << sent[0];
  } else {
    EXPECT_EQ(sent, std::vector<std::string>{});
    // The screen must stay the same as well: esc normally goes back, but here it only answers the
    // question.
    EXPECT_EQ(model->current(), asking.screen);
  }
  EXPECT_EQ(model->View().find("? (y/n)") != std::string::npos, answer.still_asking);
}

INSTANTIATE_TEST_SUITE_P(EveryQuestion, QuestionTest,
                         ::testing::Combine(::testing::ValuesIn(kAskingScreens), ::testing::ValuesIn(kAnswers)),
                         [](const auto& info) {
                           // Test names have to be unique and made of letters, digits and
                           // underscores, which is why the answers are called "ctrl_a" and
                           // "capital_y" and not by their keys. One result is
                           // "wishlist_removal_yes".
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Each write under --dry-run: the facade hands back the client's
// simulation, and the banner says what the UI says for that write.
TEST(DryRun, EachWriteSaysItsSimulationInTheBanner) {
  using Answers = FakeFacade::Answers;
  // A simulation arrives as an error, not as an answer, so the UI has to tell it from a real
  // failure to show these words.
  const Error simulated = api::DryRunError(DryRunDetails{.Method = "POST", .Endpoint = "x.php"});
  struct Case {
    const char* what;
    std::function<void(Answers&)> simulate;
    Screen screen;
    std::vector<std::string> keys;
    std::string banner;
  };
  // A case with a question ends its keys with the "y" that sends the write; the others send it
  // with their only key.
  const Case cases[] = {
      {"cart add",
       [&](Answers& a) { a.addToCart = always(simulated); },
       Screen::product,
       {"ctrl+a"},
       "Cart update simulated. No changes were made."},
      {"cart quantity",
       [&](Answers& a) { a.updateCart = always(simulated); },
       Screen::cart,
       {"+"},
       "Cart update simulated. No changes were made."},
      {"cart removal",
       [&](Answers& a) { a.removeFromCart = always(simulated); },
       Screen::cart,
       {"d"},
       "Cart removal simulated. No changes were made."},
      {"checkout",
       [&](Answers& a) { a.checkout = always(simulated); },
       Screen::checkout,
       {"enter"},
       "Checkout simulated. No order was created."},
      {"wishlist to cart",
       [&](Answers& a) { a.moveWishlistToCart = always(simulated); },
       Screen::wishlist,
       {"ctrl+a"},
       "Wishlist buy simulated. No changes were made."},
      {"wishlist removal",
       [&](Answers& a) { a.removeFromWishlist = always(simulated); },
       Screen::wishlist,
       {"d", "y"},
       "Wishlist removal simulated. No changes were made."},
      {"default address",
       [&](Answers& a) { a.setDefaultAddress = always(simulated); },
       Screen::addresses,
       {"s"},
       "Default address update simulated. No changes were made."},
      {"address deletion",
       [&](Answers& a) { a.deleteAddress = always(simulated); },
       Screen::addresses,
       {"d", "y"},
       "Address deletion simulated. No changes were made."},
      {"payment confirmation",
       [&](Answers& a) { a.confirmPayment = always(simulated); },
       Screen::payment,
       {"enter", "enter", "enter", "enter", "enter", "enter", "enter", "enter", "y"},
       "Payment confirmation simulated. No confirmation was submitted."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto facade = std::make_shared<FakeFacade>();
    stockAnswers(*facade);
    // Comes after the stock answers, which would otherwise replace it; all calls but this one
    // write still succeed.
    c.simulate(facade->answers);
    auto model = modelOn(facade, c.screen);
    MaybeCommand write;
    // Each key overwrites the command of the one before, so just the last key's command is run. It
    // has to be the key that sends the write.
    for (const std::string& key : c.keys) write = model->Update(KeyMsg{.name = key, .text = textOf(key)});
    ASSERT_TRUE(write.has_value());
    // Only the write itself is finished; a command that followed from it would not run, so the
    // banner is the one set by the simulation.
    finishOn(*model, std::move(write));
    EXPECT_EQ(bannerOf(model->View()), c.banner);
  }
}

TEST_F(AppTest, AWriteTheShopRefusesIsAnErrorNotASimulation) {
  stockAnswers(*facade);
  // An error of kind Shop, unlike the dry-run error above, must show its own text and not the
  // words for a simulation.
  facade->answers.moveWishlistToCart = always(Error("product P1 is not in your wishlist", ErrorKind::Shop));
  finish(press({"ctrl+w"}));
  EXPECT_FALSE(finish(press({"ctrl+a"})).has_value()) << "nothing to reload";
  EXPECT_EQ(banner(), "product P1 is not in your wishlist");
}

}  // namespace
}  // namespace tarvo::testing
