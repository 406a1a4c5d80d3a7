// Orders and payment confirmation on the real binary against a scripted
// shop: what they send, what they ask, what they print.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "fake_shop.h"
#include "in_process.h"
#include "run_tarvo.h"
#include "styled.h"

namespace tarvo::testing {
namespace {

using nlohmann::json;

// The fractions exercise rounding to whole rupiah: 1500000.5 has to print as Rp 1500000 and
// 1096400.4 as Rp 1096400, which the view test spells out. The order number holds slashes, so the
// same record also shows that they print unescaped.
const std::string kFullOrder = R"({"ok":true,"order":{"noinv":"INV/2024/001","date":"2024-05-01 10:00",
  "status_label":"Dikirim","grand_total":1500000.5,"shipping_cost":18000,"insurance_cost":5600,
  "voucher_discount":25000,"saldo_used":50000,"tracking_no":"JNE0142857319066",
  "items":[{"name":"Bor Listrik","qty":1,"subtotal":450000},{"name":"Kunci Pas","qty":12,"subtotal":1096400.4}],
  "shipping_address":{"name":"Budi Santoso","address":"Jl. Melati 5","city":"Bandung"}}})";

// An accepted payment has an empty errors list. The command joins the other two texts into one
// line, "<message> Confirmation ID: <confirmation_id>", which the payment tests expect word for
// word.
const std::string kAccepted =
    R"({"ok":true,"message":"Payment confirmation received.","errors":[],"confirmation_id":"KB-20240501-000007"})";

// The six questions in the order they are asked, which is also the order the scripted answers must
// follow. They run together because each prompt ends in a space, not a newline, and piped input is
// not echoed. The sender account and the notes are not asked for. The first question takes up
// exactly 20 characters, a length the dry-run test relies on.
const std::string kPromptLine =
    "Amount Transferred: Sender Name: Sender Bank: Target Account Name: Target Bank Name: Target Account Number: ";

// GoogleTest builds a new fixture for each test, so every test starts with its own shop and home.
// The checks that shop.requests() is empty therefore cover all runs of one test and nothing from
// another.
class Orders : public ::testing::Test {
 protected:
  // The token comes back as "Bearer tok-orders" in the Authorization header. A test that needs a
  // signed-out user calls pointAt again without a token.
  void SetUp() override { home.pointAt(shop.baseUrl(), "tok-orders"); }
  // Needs at least one recorded request, since it takes the last one. A body that is not JSON
  // makes parse throw, which fails the test.
  json lastBody() const { return json::parse(shop.requests().back().body); }
  FakeShop shop;
  TarvoHome home;
};

TEST_F(Orders, ReadsGoToTheirEndpointsWithEscapedValues) {
  // One reply under the bare file name serves list and view alike, whatever the query. It has no
  // "order", which does not matter here because only the requests are checked, not the output.
  shop.reply("orders.php", 200, R"({"ok":true,"orders":[]})");
  // Each pair is a command line and the target it must produce. In the query a space becomes "+",
  // so a literal "+" has to become %2B, and "&" becomes %26 so that it cannot start a second
  // parameter. An empty status adds no parameter, extra words after list are ignored, and a dry
  // run still sends a read.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"orders", "list"}, "orders.php"},
      {{"orders", "list", "ignored", "words"}, "orders.php"},
      {{"orders", "list", "-s", "P"}, "orders.php?status=P"},
      {{"orders", "list", "--status", "p q&r"}, "orders.php?status=p+q%26r"},
      {{"orders", "list", "--status", ""}, "orders.php"},
      {{"orders", "view", "INV/2024/001"}, "orders.php?noinv=INV%2F2024%2F001"},
      {{"orders", "view", "A+B", "--dry-run"}, "orders.php?noinv=A%2BB"},
  };
  for (const auto& [args, target] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    home.run(args);
    EXPECT_EQ(shop.requests().back().method, "GET");
    EXPECT_EQ(shop.requests().back().target, "/api/v1/cli/" + target);
    EXPECT_EQ(shop.requests().back().header("Authorization"), "Bearer tok-orders");
  }
}

TEST_F(Orders, ListShowsStatusWordsAndWholeRupiah) {
  // The two totals end in .5 but round differently: 1250000.5 prints as 1250000 and 99.5 as 100,
  // so halves go to the even number. The second order has status "O" with an empty label, and its
  // cell stays blank instead of falling back to the code.
  shop.reply("orders.php", 200, R"({"ok":true,"orders":[
    {"noinv":"INV-1","date":"2024-05-01","status":"K","status_label":"Dikirim","grand_total":1250000.5},
    {"noinv":"INV-2","date":"2024-04-02","status":"O","status_label":"","grand_total":99.5}]})");
  auto r = home.run({"orders", "list"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "+------------+------------+---------+------------+\n"
            "| INVOICE NO | DATE       | STATUS  | TOTAL      |\n"
            "+------------+------------+---------+------------+\n"
            "| INV-1      | 2024-05-01 | Dikirim | Rp 1250000 |\n"
            "| INV-2      | 2024-04-02 |         | Rp 100     |\n"
            "+------------+------------+---------+------------+\n");
  // JSON output keeps what the table drops: the status code and the fraction of the total.
  EXPECT_EQ(home.run({"orders", "list", "--json"}).out,
            "{\n  \"ok\": true,\n  \"orders\": [\n    {\n      \"noinv\": \"INV-1\",\n      \"date\": \"2024-05-01\",\n"
            "      \"status\": \"K\",\n      \"status_label\": \"Dikirim\",\n      \"grand_total\": 1250000.5\n    },\n"
            "    {\n      \"noinv\": \"INV-2\",\n      \"date\": \"2024-04-02\",\n      \"status\": \"O\",\n"
            "      \"status_label\": \"\",\n      \"grand_total\": 99.5\n    }\n  ]\n}\n");

  // An empty list and a missing one read the same in text.
  for (const char* empty : {R"({"ok":true,"orders":[]})", R"({"ok":true})"}) {
    shop.reply("orders.php", 200, empty);
    EXPECT_EQ(home.run({"orders", "list"}).out, "No orders found.\n");
  }
  // The shop still holds the loop's last reply, the one without "orders", so the list is printed
  // as null and not as []. Swapping the two replies in the loop would change this result.
  EXPECT_EQ(home.run({"orders", "list", "--json"}).out, "{\n  \"ok\": true,\n  \"orders\": null\n}\n");
}

TEST_F(Orders, ViewShowsEveryPartOfAnOrder) {
  shop.reply("orders.php", 200, kFullOrder);
  auto r = home.run({"orders", "view", "INV/2024/001"});
  EXPECT_EQ(r.status, 0);
  // Voucher and saldo are deductions, so their minus sign stands before "Rp" while the reply
  // carries them as positive numbers. Street and city share one line, joined by a comma.
  EXPECT_EQ(r.out,
            "\33[1;36mOrder Detailed: INV/2024/001\33[0m\n"
            "Date: 2024-05-01 10:00 | Status: Dikirim\n"
            "Tracking No: JNE0142857319066\n"
            "\nShipping to:\nBudi Santoso\nJl. Melati 5, Bandung\n"
            "\nItems:\n"
            "+-----+--------------+------------+\n"
            "| QTY | PRODUCT NAME | SUBTOTAL   |\n"
            "+-----+--------------+------------+\n"
            "|   1 | Bor Listrik  | Rp 450000  |\n"
            "|  12 | Kunci Pas    | Rp 1096400 |\n"
            "+-----+--------------+------------+\n"
            "\nSummary:\n"
            "Shipping:  Rp 18000\n"
            "Insurance: Rp 5600\n"
            "Voucher:  -Rp 25000\n"
            "Saldo:    -Rp 50000\n"
            "\33[1;32mGrand Total: Rp 1500000\33[0m\n");
}

TEST_F(Orders, ViewLeavesOutWhatDoesNotApply) {
  // Each way for a part to be absent: an empty tracking number, a negative insurance cost, and no
  // voucher, saldo or address at all. Those lines disappear, but shipping is printed even at 0,
  // and the address block keeps its frame, leaving an empty name line and a lone ", ".
  shop.reply("orders.php", 200, R"({"ok":true,"order":{"noinv":"INV-9","date":"d","status_label":"s",
    "grand_total":0,"shipping_cost":0,"insurance_cost":-1,"items":[],"tracking_no":""}})");
  EXPECT_EQ(home.run({"orders", "view", "INV-9"}).out,
            "\33[1;36mOrder Detailed: INV-9\33[0m\n"
            "Date: d | Status: s\n"
            "\nShipping to:\n\n, \n"
            "\nItems:\n"
            "+-----+--------------+----------+\n"
            "| QTY | PRODUCT NAME | SUBTOTAL |\n"
            "+-----+--------------+----------+\n"
            "+-----+--------------+----------+\n"
            "\nSummary:\n"
            "Shipping:  Rp 0\n"
            "\33[1;32mGrand Total: Rp 0\33[0m\n");
}

TEST_F(Orders, ViewJsonKeepsTheRecordOrder) {
  // The reply puts tracking_no first and includes an unknown key. The output follows the record's
  // own field order, so tracking_no moves to the end and "extra" is dropped. Missing numbers
  // become 0, missing strings "" and the missing address null.
  shop.reply("orders.php", 200, R"({"ok":true,"order":{"tracking_no":"T1","noinv":"INV-3","extra":1,
    "items":[{"qty":2,"name":"Pompa","subtotal":10}]}})");
  EXPECT_EQ(home.run({"orders", "view", "INV-3", "--json"}).out,
            "{\n  \"ok\": true,\n  \"order\": {\n    \"noinv\": \"INV-3\",\n    \"date\": \"\",\n"
            "    \"status_label\": \"\",\n    \"grand_total\": 0,\n    \"shipping_cost\": 0,\n"
            "    \"insurance_cost\": 0,\n    \"voucher_discount\": 0,\n    \"saldo_used\": 0,\n"
            "    \"items\": [\n      {\n        \"name\": \"Pompa\",\n        \"qty\": 2,\n        \"subtotal\": 10\n"
            "      }\n    ],\n    \"shipping_address\": null,\n    \"tracking_no\": \"T1\"\n  }\n}\n");
}

TEST_F(Orders, TheShopDecidesAboutTheSignIn) {
  // Without a token the command still sends its request, just with no Authorization header. The
  // refusal comes from the shop's 401, which becomes exit status 4.
  home.pointAt(shop.baseUrl());
  shop.reply("orders.php", 401, R"({"ok":false,"error":"login required"})");
  // The first element names its type so that the loop's list type can be deduced; the later ones
  // can then be bare braces.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"orders", "list"}, {"orders", "view", "X"}}) {
    auto r = home.run(args);
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "\33[31mError: API error: login required\33[0m\n");
    EXPECT_FALSE(shop.requests().back().hasHeader("Authorization"));
  }
  // The order itself has no qty field, so "x" is ignored there. An item's qty must be whole, so
  // 1.5 fails to decode, and the error has to name the full path with the item's index.
  shop.reply("orders.php", 200, R"({"ok":true,"order":{"qty":"x","items":[{"qty":1.5}]}})");
  auto broken = home.run({"orders", "view", "X"});
  EXPECT_EQ(broken.out, "");
  EXPECT_NE(broken.err.find("order.items[0].qty"), std::string::npos) << broken.err;
}

TEST_F(Orders, PaymentWithEveryValueGivenAsksNothing) {
  shop.reply("payment_confirm.php", 200, kAccepted);
  // With every value given, the input line must stay unread and no prompt may appear. The spaces
  // in " Budi " are sent as they are, unlike those of a prompted answer, which are trimmed.
  auto r = home.run({"payment", "confirm", "INV-1", "--amount", "1500000", "--sender-name", " Budi ", "--sender-bank",
                     "BCA", "--sender-account", "123", "--target-name", "PT Lumendra", "--target-bank", "BCA",
                     "--target-account", "5270318888", "--notes", "lunas 100%"},
                    "unread line\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\33[32mPayment confirmation received. Confirmation ID: KB-20240501-000007\33[0m\n");
  EXPECT_EQ(shop.requests().back().method, "POST");
  EXPECT_EQ(shop.requests().back().target, "/api/v1/cli/payment_confirm.php");
  // Comparing parsed JSON ignores key order and spacing but still tells the number 1500000 from
  // the string "1500000".
  EXPECT_EQ(lastBody(), json::parse(R"({"noinv":"INV-1","amount":1500000,"sender_name":" Budi ","sender_bank":"BCA",
    "sender_account":"123","target_name":"PT Lumendra","target_bank":"BCA","target_account":"5270318888",
    "notes":"lunas 100%"})"));
}

TEST_F(Orders, PaymentPromptsEachReadOneLine) {
  shop.reply("payment_confirm.php", 200, kAccepted);
  // Answers for the five questions after the amount. Leading and trailing blanks, tabs and the
  // "\r" of a CRLF line must be trimmed, while the space inside "Budi Santoso" stays.
  const std::string names = "  Budi Santoso \r\nBCA\nPT Lumendra\n\tMandiri \n1230009876543\n";
  struct Case {
    std::string amount_line;
    int64_t amount;
  };
  // The amount as digits, or grouped in threes by dots as the shop writes
  // it.
  const Case cases[] = {{"150000\n", 150000},
                        {"150.000\n", 150000},
                        {"2.275.460\r\n", 2275460},
                        {"  1.000.000 \n", 1000000},
                        {"999\n", 999}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount_line);
    // Six questions take six lines, so the seventh, "left over", must not turn up in any field.
    auto r = home.run({"payment", "confirm", "INV-2"}, c.amount_line + names + "left over\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kPromptLine + "\33[32mPayment confirmation received. Confirmation ID: KB-20240501-000007\33[0m\n");
    // The two values that are not asked for, sender_account and notes, are still sent, as empty
    // strings.
    EXPECT_EQ(lastBody(), (json{{"noinv", "INV-2"},
                                {"amount", c.amount},
                                {"sender_name", "Budi Santoso"},
                                {"sender_bank", "BCA"},
                                {"sender_account", ""},
                                {"target_name", "PT Lumendra"},
                                {"target_bank", "Mandiri"},
                                {"target_account", "1230009876543"},
                                {"notes", ""}}));
  }
}

// The prompts read the run's input, not the process's: the command runs
// in-process with its answers scripted and everything it prints captured.
TEST_F(Orders, PaymentConfirmationRunsInProcessWithScriptedAnswers) {
  shop.reply("payment_confirm.php", 200, kAccepted);
  // The configuration is handed over directly, so this run does not use the fixture's home.
  InProcessRun r = runInProcess({"payment", "confirm", "INV-9", "--no-telemetry", "--no-audit-log"},
                                "250000\nBudi\nBCA\nPT Lumendra\nMandiri\n5270318888\n",
                                config::Loaded{.config = {.BaseURL = shop.baseUrl(), .Token = "tok"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The same text as from the binary, but without the colour escapes around the confirmation.
  EXPECT_EQ(r.out, kPromptLine + "Payment confirmation received. Confirmation ID: KB-20240501-000007\n");
  json body = lastBody();
  EXPECT_EQ(body["amount"], 250000);
  EXPECT_EQ(body["target_account"], "5270318888");
}

// Any other form of amount is refused at once, naming the form expected:
// no further question is asked and nothing is sent.
TEST_F(Orders, PaymentAmountInAnotherFormIsRefused) {
  shop.replyIfAsked("payment_confirm.php", 200, kAccepted);
  // Among the refused forms are signs, a number beyond the int64_t range, a first group of four
  // digits (1234.567), an empty group (1..000), a short last group (2.275.46) and separators other
  // than dots.
  for (const char* answer : {"abc", "  -20 rupiah", "+7", "-5", "99999999999999999999", "1.5", "150,000", "Rp 150.000",
                             "1234.567", "1..000", ".500", "150.000.", "2.275.46", "2 275 460"}) {
    SCOPED_TRACE(answer);
    auto r = home.run({"payment", "confirm", "INV-2"}, std::string(answer) + "\nBudi\nBCA\nPT\nBCA\n527\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Amount Transferred: ");
    // The message quotes the answer as typed, including the leading spaces of "  -20 rupiah".
    EXPECT_EQ(r.err, red("invalid amount \"" + std::string(answer) +
                         "\": give whole rupiah as digits, optionally with dots grouping thousands "
                         "(2275460 or 2.275.460)"));
  }
  EXPECT_TRUE(shop.requests().empty());
}

// A transfer moves money: an amount of 0 or less, from the flag or the
// prompt, is refused before the other questions and before anything is
// sent, and its dry run is refused alike.
TEST_F(Orders, PaymentAmountOfZeroOrLessIsRefused) {
  shop.replyIfAsked("payment_confirm.php", 200, kAccepted);
  struct Case {
    std::vector<std::string> flags;
    std::string amount_line;
  };
  // A negative flag does not count as given: the amount is still asked for, whereas a positive one
  // skips the question. "0.000" is correctly grouped, so it passes the form check and is refused
  // for its value.
  const Case cases[] = {
      {{}, "\n"},  // an empty answer leaves 0
      {{}, "0\n"},
      {{}, "0.000\n"},
      {{"--amount", "-5"}, "\n"},  // an empty answer keeps the flag's amount
      {{"--amount", "-5"}, "0\n"},
  };
  for (const Case& c : cases) {
    for (bool dry_run : {false, true}) {
      std::vector<std::string> args = {"payment", "confirm", "INV-3"};
      args.insert(args.end(), c.flags.begin(), c.flags.end());
      if (dry_run) args.push_back("--dry-run");
      SCOPED_TRACE(::testing::PrintToString(args) + " answering " + c.amount_line);
      auto r = home.run(args, c.amount_line + "Budi\nBCA\nPT\nBCA\n527\n");
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "Amount Transferred: ");
      EXPECT_EQ(r.err, red("the amount must be more than 0 rupiah"));
    }
  }
  EXPECT_TRUE(shop.requests().empty());
}

TEST_F(Orders, PaymentAsksOnlyForWhatTheFlagsLeaveOut) {
  shop.reply("payment_confirm.php", 200, kAccepted);
  // Three questions remain but only one line is supplied, so the last two meet the end of the
  // input.
  auto r = home.run({"payment", "confirm", "INV-3", "--amount", "5", "--sender-bank", "BRI", "--target-account", "9"},
                    "Siti\n");
  // rfind from position 0 can match only at the start, so this is a prefix check. The green escape
  // at its end shows that no further question follows.
  EXPECT_EQ(r.out.rfind("Sender Name: Target Account Name: Target Bank Name: \33[32m", 0), 0u) << r.out;
  json body = lastBody();
  EXPECT_EQ(body["amount"], 5);
  EXPECT_EQ(body["sender_name"], "Siti");
  EXPECT_EQ(body["sender_bank"], "BRI");
  EXPECT_EQ(body["target_name"], "") << "the end of the input answers empty";
  EXPECT_EQ(body["target_bank"], "");
  EXPECT_EQ(body["target_account"], "9");
}

// Each objection is an error line, and each error line one telemetry
// "error" event before the run's "command_error".
TEST_F(Orders, ShopObjectionsAreErrorLinesOneEach) {
  // The shop answers 200 with "ok" true, yet a filled errors list alone makes the run fail with
  // status 1. The message "Not accepted." is not printed.
  shop.reply("payment_confirm.php", 200, R"({"ok":true,"message":"Not accepted.","confirmation_id":"",
    "errors":["amount 100% short","target_bank must be one of BCA, BRI","notes too long"]})");
  const std::string prompts =
      "Sender Name: Sender Bank: Target Account Name: Target Bank Name: Target Account Number: ";
  const std::string errors =
      red("amount 100% short") + red("target_bank must be one of BCA, BRI") + red("notes too long");
  const std::string telemetry_log = home.dir() + "/.tarvo/logs/telemetry.log";
  for (bool as_json : {false, true}) {
    SCOPED_TRACE(as_json);
    // Both passes share one home, so the log is removed first to let each pass count only its own
    // events.
    std::filesystem::remove(telemetry_log);
    std::vector<std::string> args = {"payment",
                                     "confirm",
                                     "INV-4",
                                     "--amount",
                                     "10",
                                     "--no-audit-log",
                                     "--telemetry-endpoint",
                                     shop.baseUrl() + "/telemetry.php"};
    if (as_json) args.push_back("--json");
    auto r = home.run(args, "a\nb\nc\nd\ne\n", {{"TARVO_TELEMETRY", "1"}});
    EXPECT_EQ(r.status, 1);
    // The prompts move to standard error with --json, ahead of the error lines, and standard
    // output stays empty because no record is printed for a refused payment.
    EXPECT_EQ(r.out, as_json ? "" : prompts);
    EXPECT_EQ(r.err, (as_json ? prompts : "") + errors);
    std::vector<std::string> events;
    std::istringstream log(readFile(telemetry_log));
    for (std::string line; std::getline(log, line);) events.push_back(json::parse(line)["event_name"]);
    EXPECT_EQ(events,
              (std::vector<std::string>{"command_start", "api_request", "error", "error", "error", "command_error"}));
  }
}

TEST_F(Orders, PaymentJsonIsTheDecodedRecord) {
  shop.reply("payment_confirm.php", 200, R"({"ok":true,"confirmation_id":"KB-1","message":"ok <b>","unknown":true})");
  auto r = home.run({"payment", "confirm", "INV-5", "--json"}, "1\n2\n3\n4\n5\n6\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "{\n  \"ok\": true,\n  \"message\": \"ok \\u003cb\\u003e\",\n  \"errors\": null,\n"
            "  \"confirmation_id\": \"KB-1\"\n}\n");
  EXPECT_EQ(r.err, kPromptLine) << "with --json the questions go to standard error";
}

TEST_F(Orders, DryRunAsksThenReportsTheSimulation) {
  auto text = home.run({"payment", "confirm", "INV-6", "--dry-run"}, "5000\nBudi\nBCA\nPT\nBCA\n527\n");
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.out, kPromptLine +
                          "\33[32m[dry-run] Payment confirmation simulated. No confirmation was submitted.\33[0m\n"
                          "Simulated request: POST payment_confirm.php\n");
  // The dry-run flag also works in front of the command. The amount is given, so the five empty
  // lines answer the five remaining questions.
  auto report = home.run({"--dry-run", "payment", "confirm", "INV-6", "--json", "--amount", "7"}, "\n\n\n\n\n");
  // Cuts off "Amount Transferred: ", the 20 characters of the question that --amount makes
  // needless.
  EXPECT_EQ(report.err, kPromptLine.substr(20));
  json object = json::parse(report.out);
  // The payload is the complete body, empty values included, so a dry run shows the same fields a
  // real confirmation sends.
  EXPECT_EQ(object, json::parse(R"({"dry_run":true,"endpoint":"payment_confirm.php",
    "message":"Payment confirmation simulated. No confirmation was submitted.","method":"POST","ok":true,
    "payload":{"noinv":"INV-6","amount":7,"sender_name":"","sender_bank":"","sender_account":"","target_name":"",
    "target_bank":"","target_account":"","notes":""}})"));
  EXPECT_TRUE(shop.requests().empty());
}

TEST_F(Orders, WrongArgumentCountsAskAndSendNothing) {
  // Both too few and too many arguments are covered. The expected message stops after "received "
  // because the number that follows differs between the cases.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"payment", "confirm"}, {"payment", "confirm", "A", "B"}, {"orders", "view"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    auto r = home.run(args, "1\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("Amount"), std::string::npos);
    EXPECT_NE(r.err.find("accepts 1 arg(s), received "), std::string::npos) << r.err;
  }
  EXPECT_TRUE(shop.requests().empty());
}

}  // namespace
}  // namespace tarvo::testing
