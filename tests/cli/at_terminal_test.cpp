// What only a person at a terminal sees, on the real binary on a
// pseudo-terminal: the question before an irreversible write, tables cut to
// the terminal's width, and long output through the pager. Pipes get
// none of it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fake_shop.h"
#include "run_tarvo.h"
#include "terminal.h"
#include "ui/output.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

// Runs the binary with a scripted shop behind it and judges it by the text on the screen, the exit
// status and the requests the shop recorded. The terminal tests share one course: script the
// replies, start a Terminal with personEnvironment, wait for a question and type the answer where
// one is due, then call finish before reading the final screen. A search and a long listing also
// go through home.run, to show what a pipe gets instead.
const std::string kCart =
    R"({"ok":true,"items":[{"id":"1","product_id":"PA202","name":"Pompa Air Sumur Dangkal","price":450000,"qty":2,)"
    R"("subtotal":900000}],"total":900000})";
// Each total is subtotal plus shipping plus insurance: 900000 + 50000 + 5000 = 955000 for JNE and
// 900000 + 80000 + 10000 = 990000 for GTS. The checkout previews print these two figures.
const std::string kEstimate =
    R"({"ok":true,"cart_subtotal":900000,"cart_weight_kg":12.5,"shipping_options":[)"
    R"({"courier_id":"JNE","courier_name":"JNE Regular","estimated_days":"2-3","shipping_cost":50000,)"
    R"("insurance_cost":5000,"total_cost_with_shipping":955000},)"
    R"({"courier_id":"GTS","courier_name":"GTS Cargo","estimated_days":"4-6","shipping_cost":80000,)"
    R"("insurance_cost":10000,"total_cost_with_shipping":990000}]})";
const std::string kOrder =
    R"({"ok":true,"message":"Order created.","invoice_number":"INV/20261216/000007","summary":{"subtotal":900000,)"
    R"("shipping_cost":50000,"insurance_cost":5000,"grand_total":955000,"courier":"JNE Regular"}})";

// The environment of a person's shell: telemetry off, no pager unless a
// case adds one.
std::vector<std::string> personEnvironment(const TarvoHome& home, const std::vector<std::string>& more = {}) {
  // HOME is the test's own directory, so a file that a child process writes under $HOME, such as
  // the pager script's, can be found through home.dir().
  std::vector<std::string> env = {"HOME=" + home.dir(), "TARVO_TELEMETRY=0", "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

// A process ended by a signal has no exit status; -1 then differs from each status the cases
// expect, so the comparison fails.
int exitStatus(int wait_status) { return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1; }

bool shows(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

// --- Questions ---------------------------------------------------------

struct CheckoutCase {
  // Becomes part of the GoogleTest name through the lambda at the instantiation, so it has to be
  // unique and made of letters and digits.
  const char* name;
  std::vector<std::string> args;
  const char* typed;  // the answer, nullptr: no question may come
  std::vector<std::string> shown;
  int status;
  size_t orders_sent;
};
void PrintTo(const CheckoutCase& c, std::ostream* os) { *os << c.name; }

class CheckoutAtTerminal : public ::testing::TestWithParam<CheckoutCase> {};

TEST_P(CheckoutAtTerminal, AsksBeforeTheOrderIsSent) {
  const CheckoutCase& c = GetParam();
  FakeShop shop;
  TarvoHome home;
  home.pointAt(shop.baseUrl(), "tok");
  shop.replyIfAsked("cart/index.php", 200, kCart);
  shop.replyIfAsked("shipping/estimate.php", 200, kEstimate);
  // The order reply is ready even for the cases that decline, so a request sent by mistake is
  // answered and then counted.
  shop.replyIfAsked("checkout/generate.php", 200, kOrder);
  std::vector<std::string> args = c.args;
  args.emplace_back("--no-audit-log");
  Terminal terminal(args, personEnvironment(home));
  ASSERT_TRUE(terminal.started());
  if (c.typed != nullptr) {
    // The answer is typed only after the prompt is on screen. ASSERT leaves the test if it never
    // comes, so nothing is typed blindly.
    ASSERT_TRUE(terminal.readUntil("Place this order? [y/N] ")) << terminal.screen();
    terminal.type(c.typed);
  }
  int status = terminal.finish();
  const std::string& screen = terminal.screen();
  EXPECT_EQ(exitStatus(status), c.status) << screen;
  for (const std::string& text : c.shown) EXPECT_TRUE(shows(screen, text)) << text << " in\n" << screen;
  EXPECT_EQ(shop.requestsTo("checkout/generate.php").size(), c.orders_sent) << screen;
  if (c.typed == nullptr) {
    EXPECT_FALSE(shows(screen, "[y/N]")) << screen;
    EXPECT_TRUE(shop.requestsTo("cart/index.php").empty()) << "nothing to preview without a question";
  }
}

const std::string kCancelled = "Cancelled: nothing was sent.";

// Declining gives status 2, and Enter alone declines; case and a leading space do not matter,
// since " Yes" is accepted. Answers end in \r, the character the Enter key sends. With --courier
// JNE the preview has one total, 955000, and lower-case jne finds the same; with no courier it
// gives the range over both options, 955000 to 990000. Neither -y nor --dry-run brings a question,
// but -y sends the order and the dry run does not.
INSTANTIATE_TEST_SUITE_P(
    Answers, CheckoutAtTerminal,
    ::testing::Values(CheckoutCase{"DeclinedWithCourier",
                                   {"checkout", "--courier", "JNE", "--city", "Bandung"},
                                   "n\r",
                                   {"| PA202 |", "Pompa Air Sumur Dangkal", "Courier:     JNE", "Destination: Bandung",
                                    "Total:       Rp 955000, shipping and insurance included", kCancelled},
                                   2,
                                   0},
                      CheckoutCase{"EnterDeclines",
                                   {"checkout"},
                                   "\r",
                                   {"Courier:     chosen by the shop", "Destination: the city of your default address",
                                    "Total:       Rp 955000 to Rp 990000, by the courier the shop picks", kCancelled},
                                   2,
                                   0},
                      CheckoutCase{"Accepted",
                                   {"checkout", "--courier", "jne"},
                                   " Yes\r",
                                   {"Total:       Rp 955000", "Order created. Invoice: INV/20261216/000007"},
                                   0,
                                   1},
                      CheckoutCase{
                          "YesAnswersAhead", {"checkout", "-y"}, nullptr, {"Invoice: INV/20261216/000007"}, 0, 1},
                      CheckoutCase{"DryRunNeverAsks",
                                   {"checkout", "--dry-run"},
                                   nullptr,
                                   {"Checkout simulated. No order was created."},
                                   0,
                                   0}),
    [](const auto& info) { return std::string(info.param.name); });

// Every other write that asks: declined, nothing reaches the shop.
struct DeclinedWrite {
  const char* name;
  std::vector<std::string> args;
  // The text just before " [y/N] " as the screen holds it: line breaks inside it are \r\n, because
  // the terminal turns \n into \r\n.
  std::string question;
  std::string endpoint;
};
void PrintTo(const DeclinedWrite& w, std::ostream* os) { *os << w.name; }

class DeclinedAtTerminal : public ::testing::TestWithParam<DeclinedWrite> {};

TEST_P(DeclinedAtTerminal, SendsNothing) {
  const DeclinedWrite& w = GetParam();
  FakeShop shop;
  TarvoHome home;
  home.pointAt(shop.baseUrl(), "tok");
  shop.replyIfAsked(w.endpoint, 200, R"({"ok":true,"message":"done"})");
  Terminal terminal(w.args, personEnvironment(home));
  ASSERT_TRUE(terminal.readUntil(w.question + " [y/N] ")) << terminal.screen();
  terminal.type("no\r");
  int status = terminal.finish();
  EXPECT_EQ(exitStatus(status), 2) << terminal.screen();
  EXPECT_TRUE(shows(terminal.screen(), kCancelled)) << terminal.screen();
  EXPECT_TRUE(shop.requestsTo(w.endpoint).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Writes, DeclinedAtTerminal,
    ::testing::Values(
        DeclinedWrite{"AddressDelete",
                      {"account", "address", "delete", "--id", "5"},
                      "Delete address 5?",
                      "account/address/delete.php"},
        DeclinedWrite{"CartRemove", {"cart", "remove", "PA202"}, "Remove PA202 from the cart?", "cart/remove.php"},
        DeclinedWrite{"WishlistRemove",
                      {"wishlist", "remove", "TM279"},
                      "Remove TM279 from the wishlist?",
                      "account/wishlist/remove.php"},
        DeclinedWrite{"PaymentConfirm",
                      {"payment", "confirm", "INV/1", "--amount", "955000", "--sender-name", "Ani", "--sender-bank",
                       "BCA", "--target-name", "PT Lumendra", "--target-bank", "BCA", "--target-account", "123"},
                      "Invoice: INV/1\r\nAmount:  Rp 955000\r\nTo:      BCA 123 (PT Lumendra)\r\nConfirm this payment?",
                      "payment_confirm.php"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Tables that fit ---------------------------------------------------

const std::string kLongNames =
    R"({"ok":true,"page":1,"results":[)"
    R"({"id":"TM279","name":"Bor Listrik Tangan Kecepatan Variabel dengan Koper dan Mata Bor","brand":"Makita",)"
    R"("type":"HP1630","price":450000,"status":"24"},)"
    R"({"id":"PA202","name":"ポンプ 井戸用 浅井戸ポンプ 自動式 家庭用 給水","brand":"Shimizu","type":"PS-128",)"
    R"("price":1250000,"status":"KS"},)"
    R"({"id":"X1","name":"Obeng","brand":"Tekiro","type":"","price":15000,"status":"ks"}]})";

TEST(TablesAtTerminal, ASearchFitsEightyColumnsWithEveryIdWhole) {
  FakeShop shop;
  TarvoHome home;
  home.pointAt(shop.baseUrl());
  shop.reply("search.php", 200, kLongNames);
  Terminal terminal({"search", "bor", "--no-audit-log"}, personEnvironment(home), Terminal::Attach::session,
                    {.rows = 30, .columns = 80});
  int status = terminal.finish();
  const std::string& screen = terminal.screen();
  ASSERT_EQ(exitStatus(status), 0) << screen;
  // Counting guards the loop: with no complete line it would pass without measuring anything. A
  // full table has 7 lines, namely three borders, the heading and three products.
  size_t lines = 0;
  // Width is counted in columns, not bytes: a Japanese character in the second name takes three
  // bytes but two columns, so a byte count would reject rows that fit.
  for (size_t start = 0, end; (end = screen.find("\r\n", start)) != std::string::npos; start = end + 2, ++lines)
    EXPECT_LE(ui::displayWidth(screen.substr(start, end - start)), 80u) << screen.substr(start, end - start);
  EXPECT_GE(lines, 7u) << screen;
  // The padded cells prove that ids are not cut: X1 is filled to the five characters of TM279.
  // Prices must survive as well, so the names give way.
  for (const char* id : {"| TM279 |", "| PA202 |", "| X1    |"}) EXPECT_TRUE(shows(screen, id)) << id << "\n" << screen;
  for (const char* price : {"Rp 450000", "Rp 1250000", "Rp 15000"}) EXPECT_TRUE(shows(screen, price)) << screen;
  EXPECT_TRUE(shows(screen, "Bor Listrik")) << screen;
  EXPECT_TRUE(shows(screen, "…")) << screen;

  // The same reply through a pipe has no width to fit, so the long name comes whole and without
  // the ellipsis.
  RunResult piped = home.run({"search", "bor"});
  EXPECT_TRUE(shows(piped.out, "Bor Listrik Tangan Kecepatan Variabel dengan Koper dan Mata Bor")) << piped.out;
  EXPECT_FALSE(shows(piped.out, "…")) << piped.out;
}

// --- The pager ---------------------------------------------------------

// Forty products: taller than a screen of thirty rows.
std::string longBrowse() {
  // The ids run from P100 to P139; a comma goes before each entry but the first, which keeps the
  // JSON valid.
  std::string results;
  for (int i = 0; i < 40; ++i)
    results += std::string(i == 0 ? "" : ",") + R"({"id":"P)" + std::to_string(100 + i) +
               R"(","name":"Produk","brand":"Merk","type":"T","price":1000,"status":"24"})";
  return R"({"ok":true,"page":1,"total":40,"has_more":false,"sort":"popular","results":[)" + results + "]}";
}

struct PagerCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> env;  // beside PAGER, which names the recording pager
  bool paged;
};
void PrintTo(const PagerCase& c, std::ostream* os) { *os << c.name; }

class PagerAtTerminal : public ::testing::TestWithParam<PagerCase> {};

// The pager is a script that keeps what it was given: the screen then
// shows none of the table, and the file holds all of it.
TEST_P(PagerAtTerminal, LongOutputGoesThroughTheChosenPager) {
  const PagerCase& c = GetParam();
  FakeShop shop;
  TarvoHome home;
  home.pointAt(shop.baseUrl());
  shop.replyIfAsked("browse.php", 200, longBrowse());
  shop.replyIfAsked("search.php", 200, kLongNames);
  const std::string pager = home.dir() + "/pager.sh";
  const std::string kept = home.dir() + "/paged.txt";
  // The temporary stream closes at the end of this statement, so the script is complete before it
  // is run. $HOME is left for the script's shell to expand and there gives the directory of kept.
  std::ofstream(pager) << "#!/bin/sh\ncat > \"$HOME/paged.txt\"\n";
  fs::permissions(pager, fs::perms::owner_all);
  std::vector<std::string> env = c.env;
  // PAGER is set in each case, so when the table stays on the screen it is the flag, TARVO_PAGER
  // or the short output that decides, not a missing pager.
  env.push_back("PAGER=" + pager);
  std::vector<std::string> args = c.args;
  args.emplace_back("--no-audit-log");
  Terminal terminal(args, personEnvironment(home, env));
  int status = terminal.finish();
  const std::string& screen = terminal.screen();
  ASSERT_EQ(exitStatus(status), 0) << screen;
  std::string paged = readFile(kept);
  const std::string& shown = c.paged ? paged : screen;
  // The file exists only if the pager ran, and the heading must be on the screen exactly when it
  // did not: the output goes to one place, not both.
  EXPECT_EQ(fs::exists(kept), c.paged) << screen;
  EXPECT_EQ(shows(screen, "| ID "), !c.paged) << screen;
  EXPECT_TRUE(shows(shown, "| ID ")) << shown;
  // Only the browse reply has these forty ids. The space after the number closes the id, so each
  // row is matched by its whole id.
  if (c.args[0] == std::string("browse"))
    for (int i = 0; i < 40; ++i) EXPECT_TRUE(shows(shown, "| P" + std::to_string(100 + i) + " ")) << i;
}

// An empty TARVO_PAGER beats a PAGER that is set, and --no-pager does the same for one run. The
// search has three products and fits the screen, so it is not paged.
INSTANTIATE_TEST_SUITE_P(Choices, PagerAtTerminal,
                         ::testing::Values(PagerCase{"PagerForALongBrowse", {"browse"}, {}, true},
                                           PagerCase{
                                               "OwnPagerSettingEmptyTurnsItOff", {"browse"}, {"TARVO_PAGER="}, false},
                                           PagerCase{"NoPagerFlag", {"browse", "--no-pager"}, {}, false},
                                           PagerCase{"ShortOutputIsShownAsItIs", {"search", "bor"}, {}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PagerInAPipe, IsNeverUsed) {
  FakeShop shop;
  TarvoHome home;
  home.pointAt(shop.baseUrl());
  shop.reply("browse.php", 200, longBrowse());
  const std::string pager = home.dir() + "/pager.sh";
  std::ofstream(pager) << "#!/bin/sh\ncat > \"$HOME/paged.txt\"\n";
  fs::permissions(pager, fs::perms::owner_all);
  // PAGER is passed here as well, so only the pipe can be the reason that the script does not run.
  RunResult piped = home.run({"browse"}, "", {{"PAGER", pager}});
  EXPECT_EQ(piped.status, 0);
  EXPECT_TRUE(shows(piped.out, "| P139 ")) << piped.out;
  EXPECT_FALSE(fs::exists(home.dir() + "/paged.txt"));
}

}  // namespace
}  // namespace tarvo::testing
