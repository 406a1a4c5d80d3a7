// The account commands on the real binary against a scripted shop: the
// exact requests, the text and JSON output, simulated writes, sign-in and
// shop refusals, and the passwords read from standard input.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "fake_shop.h"
#include "run_tarvo.h"
#include "styled.h"

namespace tarvo::testing {
namespace {

using nlohmann::json;

// Captured output carries these bytes because Style writes colour whether or not standard output
// is a terminal. The frame is the one sectionLine describes: an empty line first, then the title
// in bold cyan.
const std::string kHeading = "\n\33[1;36m=== ";
const std::string kHeadingEnd = " ===\33[0m\n";
// The whole of standard error for a signed-out run, colour and newline included, so that an exact
// comparison also catches any extra line.
const std::string kNotLoggedIn = "\33[31mError: not logged in. Please run 'tarvo login' first\33[0m\n";

// The keys "extra" and "id" and the jumbled order are deliberate: the expected JSON below has
// neither key and an order of its own. In this raw string the \n in the address is a JSON escape,
// so it becomes a line break once parsed.
const std::string kProfile =
    R"({"ok":true,"extra":1,"user":{"member_since":"2021-03-04","address":"Jl. Melati 5\nJakarta",
  "phone":"0812","name":"Budi Santoso","email":"budi@contoh.id","id":7}})";

// Each voucher covers different edges. EV-001 has -1 remaining uses and a null expiry, shown as
// "Unlimited" and "No expiry". EV-002 has 0 uses left, which must stay "0", and an empty expiry,
// which reads like the null one. EV-003 leaves out "limit" and "pg" and has a real expiry date.
// The "x" in EV-001 must not reach the JSON output.
const std::string kVouchers = R"({"ok":true,"count":3,"evouchers":[
  {"nov":"EV-001","kategori":"N","kategori_label":"Potongan harga","nilai":50000,"nilai_formatted":"Rp 50.000",
   "jumlah":0,"used":2,"remaining_usage":-1,"limit":null,"start":null,"expire":null,"policy":"p1","pg":null,"x":1},
  {"nov":"EV-002","kategori":"P","kategori_label":"Diskon persen","nilai":10,"nilai_formatted":"10%",
   "jumlah":1,"used":1,"remaining_usage":0,"limit":250000.5,"start":"2026-01-01","expire":"","policy":"p2","pg":"BCA"},
  {"nov":"EV-003","kategori":"O","kategori_label":"Subsidi ongkos kirim","nilai":15000,"nilai_formatted":"Rp 15.000",
   "jumlah":5,"used":2,"remaining_usage":3,"start":"2026-01-01","expire":"2026-12-31","policy":""}]})";

// A column is as wide as its widest cell or heading plus a space on each side: "Subsidi ongkos
// kirim" has 20 characters, so its rule has 22 dashes. The remaining uses sit on the left although
// they look like numbers, because a number cell would right-align the column.
const std::string kVoucherTable =
    "+-------------+----------------------+-----------+----------------+-------------+\n"
    "| VOUCHER NO. | TYPE                 | VALUE     | REMAINING USES | VALID UNTIL |\n"
    "+-------------+----------------------+-----------+----------------+-------------+\n"
    "| EV-001      | Potongan harga       | Rp 50.000 | Unlimited      | No expiry   |\n"
    "| EV-002      | Diskon persen        | 10%       | 0              | No expiry   |\n"
    "| EV-003      | Subsidi ongkos kirim | Rp 15.000 | 3              | 2026-12-31  |\n"
    "+-------------+----------------------+-----------+----------------+-------------+\n";
const std::string kVoucherHint =
    "\nUse 'tarvo account evouchers --json' to see full details with policy information.\n";

// The fraction .89 tells cutting from rounding: the text must show 1.234.567, where rounding would
// give 1.234.568, while the JSON keeps the decimals. The second entry has a negative amount and no
// "note", which the JSON output must fill with an empty string.
const std::string kBalance = R"({"ok":true,"current_balance":1234567.89,"history_count":2,"history":[
  {"nilai":150000,"action":"R","action_label":"Refund pesanan","date":"12 Jan 2026 10:00","note":"INV-1"},
  {"nilai":-2500000,"action":"U","action_label":"Dipakai untuk belanja","date":"03 Feb 2026 09:30"}]})";

// Shared by the cases with and without a history, since this part is printed in both. It must stay
// below kHeading and kHeadingEnd: strings in one source file are initialised in the order they are
// declared, and this one is built from those two.
const std::string kBalanceIntro = kHeading + "Your Account Balance (Saldo Lumendra)" + kHeadingEnd +
                                  "Current Balance: Rp 1.234.567\n\n"
                                  "Saldo Lumendra is a balance that can be used to shop at Lumendra.\n"
                                  "It is obtained when an order is cancelled or other reasons requiring refund.\n\n";

// Reads a log that holds one JSON value per line, oldest first, so back() is the latest entry. The
// newline that ends the last line adds no entry, but an empty line in between would make the
// parser throw and fail the test.
std::vector<json> jsonLines(const std::string& path) {
  std::vector<json> lines;
  std::istringstream in(readFile(path));
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  return lines;
}

// GoogleTest builds a new fixture for each test, so recorded requests, prepared replies and the
// home directory's logs are not carried from one test to the next. Tests that need another sign-in
// state call pointAt again.
class Account : public ::testing::Test {
 protected:
  // Signs the home in with the token that the request test expects back as "Bearer tok-1".
  void SetUp() override { home.pointAt(shop.baseUrl(), "tok-1"); }

  // Answers `endpoint` with `reply`, then runs each case and compares its
  // standard output byte for byte.
  struct OutputCase {
    std::vector<std::string> args;
    std::string out;
  };
  // One reply serves all the cases, so an alias and its long form are compared on the same data. A
  // test may call this again for the same endpoint, and the cases then expect the newer reply. The
  // checks are EXPECTs, so one wrong case does not hide the results of the next.
  void expectOutputs(const std::string& endpoint, const std::string& reply, const std::vector<OutputCase>& cases) {
    shop.reply(endpoint, 200, reply);
    for (const OutputCase& c : cases) {
      SCOPED_TRACE(::testing::PrintToString(c.args));
      RunResult r = home.run(c.args);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.out, c.out);
    }
  }

  FakeShop shop;
  TarvoHome home;
};

// An update sends all eight fields, whichever were named on the command line. With "0812" and ""
// the phone is set and the seven others are empty strings, not absent keys.
json profileBody(const std::string& phone, const std::string& every_other) {
  json body;
  for (const char* key : {"name", "address", "province", "city", "postal_code", "telp", "fax"}) body[key] = every_other;
  body["phone"] = phone;
  return body;
}

// The bare {"ok":true} replies also show that each command copes with an answer that has none of
// its usual fields: all of them must still exit with 0.
TEST_F(Account, EveryCommandSendsItsExactRequest) {
  for (const char* endpoint :
       {"profile.php", "account/evouchers.php", "account/balance.php", "account/update.php", "account/password.php"})
    shop.reply(endpoint, 200, R"({"ok":true})");
  // An unset body means that the request must carry none at all, which is what the reading
  // commands expect.
  struct Case {
    std::vector<std::string> args;
    std::string method, endpoint;
    std::optional<json> body;
  };
  // The flag --postal-code turns into the key postal_code; the other flags keep their names.
  const json full_profile = {{"name", "Budi"},         {"address", "Jl. A 1"}, {"province", "31"}, {"city", "Jakarta"},
                             {"postal_code", "12345"}, {"phone", "0812"},      {"telp", "021 55"}, {"fax", "021 56"}};
  // Besides the plain forms, these pin three rules: surplus words after a reading command are
  // ignored, --dry-run does not stop a reading command from asking the shop, and credentials
  // without flags still sends its three keys, each empty.
  const std::vector<Case> cases = {
      {{"account", "show"}, "GET", "profile.php", {}},
      {{"profile", "ignored"}, "GET", "profile.php", {}},
      {{"profile", "--dry-run"}, "GET", "profile.php", {}},
      {{"account", "evouchers"}, "GET", "account/evouchers.php", {}},
      {{"evouchers", "--dry-run"}, "GET", "account/evouchers.php", {}},
      {{"account", "balance"}, "GET", "account/balance.php", {}},
      {{"balance", "x", "y"}, "GET", "account/balance.php", {}},
      {{"account", "update", "--phone", "0812"}, "POST", "account/update.php", profileBody("0812", "")},
      {{"account", "update", "--name", "Budi", "--address", "Jl. A 1", "--province", "31", "--city", "Jakarta",
        "--postal-code", "12345", "--phone", "0812", "--telp", "021 55", "--fax", "021 56"},
       "POST",
       "account/update.php",
       full_profile},
      {{"account", "credentials"},
       "POST",
       "account/password.php",
       json{{"current_password", ""}, {"new_password", ""}, {"new_email", ""}}},
      {{"account", "credentials", "--current", "Old1pass", "--new", "New2pass", "--email", "b@contoh.id"},
       "POST",
       "account/password.php",
       json{{"current_password", "Old1pass"}, {"new_password", "New2pass"}, {"new_email", "b@contoh.id"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // Requests pile up over the loop, so each case is measured against the count before it. The
    // check for exactly one more is an ASSERT because the lines after it read the last request,
    // which would otherwise belong to an earlier case.
    size_t before = shop.requests().size();
    RunResult r = home.run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(shop.requests().size(), before + 1);
    const Recorded sent = shop.requests().back();
    EXPECT_EQ(sent.method, c.method);
    EXPECT_EQ(sent.target, "/api/v1/cli/" + c.endpoint);
    EXPECT_EQ(sent.header("Authorization"), "Bearer tok-1");
    // A body is compared as parsed JSON, so key order and spacing do not matter, but an extra or
    // missing key does.
    if (c.body)
      EXPECT_EQ(json::parse(sent.body), *c.body);
    else
      EXPECT_EQ(sent.body, "");
  }
}

// A change that names no detail would change nothing at the shop: it is
// refused as a usage error, whatever else the line holds, before the
// sign-in is even looked at.
TEST_F(Account, UpdateWithoutAFieldIsAUsageError) {
  // The answer is prepared although no request is expected; the check that matters is the last
  // one, that the shop recorded nothing.
  shop.replyIfAsked("account/update.php", 200, R"({"ok":true,"message":"Nothing to update."})");
  const std::string message =
      "nothing to update: give at least one of --name, --address, --province, --city, --postal-code, --phone, "
      "--telp, --fax";
  // An empty --name counts as no field at all, and neither --dry-run nor --json gets round the
  // refusal.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"account", "update"}, {"account", "update", "--name", ""}, {"account", "update", "--dry-run", "--json"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    // The result must be the same signed in or out. Status 1 rather than the 4 of a missing
    // sign-in proves that the fields are checked first.
    for (bool signed_in : {true, false}) {
      home.pointAt(shop.baseUrl(), signed_in ? "tok-1" : "");
      RunResult r = home.run(args);
      EXPECT_EQ(r.status, 1);
      // Under --json standard output stays empty: the message is on standard error alone.
      bool json = std::find(args.begin(), args.end(), "--json") != args.end();
      // Without --json the bare message is printed on standard output as well, with no "Error: "
      // before it and no colour.
      EXPECT_EQ(r.out, json ? "" : message + "\n");
      // rfind with position 0 tests for a prefix: the message and the first usage lines are
      // pinned, while the list of flags after them may change without breaking this test.
      EXPECT_EQ(r.err.rfind("Error: " + message + "\nUsage:\n  tarvo account update [flags]\n", 0), 0u) << r.err;
    }
  }
  EXPECT_TRUE(shop.requests().empty());
}

TEST_F(Account, ProfileTextAndJson) {
  // The address starts on a line of its own, so its second line, "Jakarta", is not pushed out of
  // place by a label.
  const std::string full_text = kHeading + "Account Profile" + kHeadingEnd +
                                "Name:   Budi Santoso\nEmail:  budi@contoh.id\nPhone:  0812\n"
                                "Address:\nJl. Melati 5\nJakarta\nMember Since: 2021-03-04\n";
  // The user's fields come in a fixed order, neither the shop's nor the alphabet's, and the
  // address keeps its line break as an escape.
  const std::string full_json =
      "{\n  \"ok\": true,\n  \"user\": {\n    \"email\": \"budi@contoh.id\",\n    \"name\": \"Budi Santoso\",\n"
      "    \"phone\": \"0812\",\n    \"address\": \"Jl. Melati 5\\nJakarta\",\n    \"member_since\": \"2021-03-04\"\n"
      "  }\n}\n";
  expectOutputs("profile.php", kProfile,
                {{{"account", "show"}, full_text},
                 {{"profile"}, full_text},
                 {{"account", "show", "--json"}, full_json},
                 {{"profile", "--json"}, full_json}});
  expectOutputs(
      "profile.php", R"({"ok":true,"user":{"name":"Siti\u001b[2J","email":"s@contoh.id","address":""}})",
      {{{"profile"},
        kHeading + "Account Profile" + kHeadingEnd + "Name:   Siti\\x1b[2J\nEmail:  s@contoh.id\nPhone:  \n"}});
  // Without a "user" in the answer, the JSON still has all five fields as empty strings, so a
  // script can read them without checking first.
  expectOutputs("profile.php", R"({"ok":true})",
                {{{"account", "show", "--json"},
                  "{\n  \"ok\": true,\n  \"user\": {\n    \"email\": \"\",\n    \"name\": \"\",\n    \"phone\": \"\",\n"
                  "    \"address\": \"\",\n    \"member_since\": \"\"\n  }\n}\n"}});
}

TEST_F(Account, WritesConfirmOrPrintTheAnswerSorted) {
  // Unlike the profile's fixed order, a write's JSON is the shop's answer with its keys sorted,
  // the nested user's too. The text form prints the answer's message alone.
  expectOutputs("account/update.php",
                R"({"user":{"name":"Budi","email":"b@contoh.id"},"ok":true,"message":"Profile updated."})",
                {{{"account", "update", "--name", "Budi"}, green("Profile updated.")},
                 {{"account", "update", "--json", "--name", "Budi"},
                  "{\n  \"message\": \"Profile updated.\",\n  \"ok\": true,\n  \"user\": {\n"
                  "    \"email\": \"b@contoh.id\",\n    \"name\": \"Budi\"\n  }\n}\n"}});
  expectOutputs(
      "account/password.php",
      R"({"password_changed":true,"ok":true,"message":"Credentials updated.","email_changed":false})",
      {{{"account", "credentials", "--current", "Old1pass", "--new", "New2pass"}, green("Credentials updated.")},
       {{"account", "credentials", "--json"},
        "{\n  \"email_changed\": false,\n  \"message\": \"Credentials updated.\",\n  \"ok\": true,\n"
        "  \"password_changed\": true\n}\n"}});
}

TEST_F(Account, SimulatedWritesShowTheRedactedPayloadAndSendNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string out;
  };
  // The text report names the endpoint without the /api/v1/cli/ prefix that a real request
  // carries, and does not show the payload.
  const std::string update_report = green("[dry-run] Profile update simulated. No changes were made.") +
                                    "Simulated request: POST account/update.php\n";
  // Expected from both the flags and standard input, so the two ways of giving passwords must be
  // hidden alike. The new e-mail address is not a secret here and stays readable.
  const std::string credentials_json =
      "{\n  \"dry_run\": true,\n  \"endpoint\": \"account/password.php\",\n"
      "  \"message\": \"Credentials update simulated. No changes were made.\",\n  \"method\": \"POST\",\n"
      "  \"ok\": true,\n  \"payload\": {\n    \"current_password\": \"[redacted]\",\n"
      "    \"new_email\": \"b@contoh.id\",\n    \"new_password\": \"[redacted]\"\n  }\n}\n";
  // The second case puts --dry-run before the command, where it must work as well. The last one
  // shows the fields that were not given as empty strings, as the real request would send them.
  const std::vector<Case> cases = {
      {{"account", "update", "--dry-run", "--phone", "0812"}, "", update_report},
      {{"--dry-run", "account", "credentials", "--current", "Old1pass", "--new", "New2pass"},
       "",
       green("[dry-run] Credentials update simulated. No changes were made.") +
           "Simulated request: POST account/password.php\n"},
      {{"account", "credentials", "--dry-run", "--json", "--current", "Old1pass", "--new", "New2pass", "--email",
        "b@contoh.id"},
       "",
       credentials_json},
      {{"account", "credentials", "--dry-run", "--json", "--password-stdin", "--email", "b@contoh.id"},
       "Old1pass\nNew2pass\n",
       credentials_json},
      {{"account", "update", "--dry-run", "--json", "--fax", "021"},
       "",
       "{\n  \"dry_run\": true,\n  \"endpoint\": \"account/update.php\",\n"
       "  \"message\": \"Profile update simulated. No changes were made.\",\n  \"method\": \"POST\",\n"
       "  \"ok\": true,\n  \"payload\": {\n    \"address\": \"\",\n    \"city\": \"\",\n    \"fax\": \"021\",\n"
       "    \"name\": \"\",\n    \"phone\": \"\",\n    \"postal_code\": \"\",\n    \"province\": \"\",\n"
       "    \"telp\": \"\"\n  }\n}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    RunResult r = home.run(c.args, c.input);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.out);
  }
  EXPECT_TRUE(shop.requests().empty());
  // Some of these runs had the passwords on their command line, so this also proves that the audit
  // log does not store the arguments as they were typed.
  std::string audit = readFile(home.dir() + "/.tarvo/logs/audit.log");
  EXPECT_NE(audit.find("\"simulated\":true"), std::string::npos) << audit;
  for (const char* secret : {"Old1pass", "New2pass"}) EXPECT_EQ(audit.find(secret), std::string::npos);
}

TEST_F(Account, EvouchersTableJsonAndEmptyCases) {
  const std::string text = kHeading + "Your E-Vouchers" + kHeadingEnd + kVoucherTable + kVoucherHint;
  // Fields keep the order shown here rather than being sorted. The JSON also keeps differences
  // that the table drops: an expiry of null and one of "" both read "No expiry" there, but stay
  // distinct here.
  const std::string first_two =
      "{\n  \"ok\": true,\n  \"count\": 3,\n  \"evouchers\": [\n    {\n      \"nov\": \"EV-001\",\n"
      "      \"kategori\": \"N\",\n      \"kategori_label\": \"Potongan harga\",\n      \"nilai\": 50000,\n"
      "      \"nilai_formatted\": \"Rp 50.000\",\n      \"jumlah\": 0,\n      \"used\": 2,\n"
      "      \"remaining_usage\": -1,\n      \"limit\": null,\n      \"start\": null,\n      \"expire\": null,\n"
      "      \"policy\": \"p1\",\n      \"pg\": null\n    },\n    {\n      \"nov\": \"EV-002\",\n"
      "      \"kategori\": \"P\",\n      \"kategori_label\": \"Diskon persen\",\n      \"nilai\": 10,\n"
      "      \"nilai_formatted\": \"10%\",\n      \"jumlah\": 1,\n      \"used\": 1,\n      \"remaining_usage\": 0,\n"
      "      \"limit\": 250000.5,\n      \"start\": \"2026-01-01\",\n      \"expire\": \"\",\n      \"policy\": "
      "\"p2\",\n"
      "      \"pg\": \"BCA\"\n    },\n";
  shop.reply("account/evouchers.php", 200, kVouchers);
  // This output becomes the expected text for the long form below. The prefix check anchors the
  // first two vouchers to literal text, and the third is compared between the two forms alone.
  const std::string json_out = home.run({"evouchers", "--json"}).out;
  EXPECT_EQ(json_out.rfind(first_two, 0), 0u) << json_out;
  EXPECT_EQ(json_out.find("\"x\""), std::string::npos);
  expectOutputs(
      "account/evouchers.php", kVouchers,
      {{{"account", "evouchers"}, text}, {{"evouchers"}, text}, {{"account", "evouchers", "--json"}, json_out}});

  // The shop's count decides, not the list it sent.
  expectOutputs("account/evouchers.php", R"({"ok":true,"count":0,"evouchers":[{"nov":"EV-9"}]})",
                {{{"account", "evouchers"}, "No active e-vouchers.\n"}, {{"evouchers"}, "No active e-vouchers.\n"}});
  // With no rows the headings set the widths: "TYPE" gives 4 + 2 = 6 dashes. The rule under the
  // headings and the one that closes the table then follow each other.
  const std::string empty_table =
      "+-------------+------+-------+----------------+-------------+\n"
      "| VOUCHER NO. | TYPE | VALUE | REMAINING USES | VALID UNTIL |\n"
      "+-------------+------+-------+----------------+-------------+\n"
      "+-------------+------+-------+----------------+-------------+\n";
  // The opposite case: a count of 1 with an empty list still draws the table, so the message about
  // no vouchers depends on the count alone.
  expectOutputs("account/evouchers.php", R"({"ok":true,"count":1,"evouchers":[]})",
                {{{"evouchers"}, kHeading + "Your E-Vouchers" + kHeadingEnd + empty_table + kVoucherHint},
                 {{"evouchers", "--json"}, "{\n  \"ok\": true,\n  \"count\": 1,\n  \"evouchers\": []\n}\n"}});
  // A list missing from the answer is printed as null, not as the [] of an empty one, and a
  // missing count as 0.
  expectOutputs(
      "account/evouchers.php", R"({"ok":true})",
      {{{"account", "evouchers", "--json"}, "{\n  \"ok\": true,\n  \"count\": 0,\n  \"evouchers\": null\n}\n"}});
}

TEST_F(Account, BalanceTextJsonAndEmptyHistory) {
  // The row numbers are counted from 1 by the program, as the shop sends none, and they
  // right-align as number cells do. Amounts are text and sit on the left, with the minus sign
  // after "Rp".
  const std::string text = kBalanceIntro + kHeading + "Balance History" + kHeadingEnd +
                           "+-----+---------------+-----------------------+-------------------+\n"
                           "| NO. | AMOUNT        | ACTION                | DATE              |\n"
                           "+-----+---------------+-----------------------+-------------------+\n"
                           "|   1 | Rp 150.000    | Refund pesanan        | 12 Jan 2026 10:00 |\n"
                           "|   2 | Rp -2.500.000 | Dipakai untuk belanja | 03 Feb 2026 09:30 |\n"
                           "+-----+---------------+-----------------------+-------------------+\n";
  const std::string json_out =
      "{\n  \"ok\": true,\n  \"current_balance\": 1234567.89,\n  \"history_count\": 2,\n  \"history\": [\n"
      "    {\n      \"nilai\": 150000,\n      \"action\": \"R\",\n      \"action_label\": \"Refund pesanan\",\n"
      "      \"date\": \"12 Jan 2026 10:00\",\n      \"note\": \"INV-1\"\n    },\n"
      "    {\n      \"nilai\": -2500000,\n      \"action\": \"U\",\n      \"action_label\": \"Dipakai untuk "
      "belanja\",\n"
      "      \"date\": \"03 Feb 2026 09:30\",\n      \"note\": \"\"\n    }\n  ]\n}\n";
  expectOutputs("account/balance.php", kBalance,
                {{{"account", "balance"}, text},
                 {{"balance"}, text},
                 {{"account", "balance", "--json"}, json_out},
                 {{"balance", "--json"}, json_out}});
  // As with vouchers, the count decides: the one entry in the list is not shown because
  // history_count is 0.
  expectOutputs("account/balance.php",
                R"({"ok":true,"current_balance":1234567.89,"history_count":0,"history":[{"nilai":1}]})",
                {{{"balance"}, kBalanceIntro + "No transaction history.\n"}});
}

TEST_F(Account, SignedOutCommandsSendNothing) {
  // Leaving out the token signs the home out, undoing what SetUp did.
  home.pointAt(shop.baseUrl());
  // The --dry-run cases matter most: a simulated write sends nothing, yet it needs a sign-in all
  // the same.
  const std::vector<std::vector<std::string>> cases = {
      {"account", "show"},
      {"profile", "--dry-run"},
      {"account", "update", "--phone", "1"},
      {"account", "update", "--dry-run", "--fax", "1"},
      {"account", "credentials", "--current", "Old1pass"},
      {"account", "credentials", "--dry-run", "--password-stdin"},
      {"account", "evouchers"},
      {"evouchers", "--json"},
      {"account", "balance"},
      {"balance", "--dry-run"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    // Two passwords are supplied to each run, so that the --password-stdin case cannot fail for
    // want of input instead of the missing sign-in.
    RunResult r = home.run(args, "Old1pass\nNew2pass\n");
    EXPECT_EQ(r.status, 4) << "a missing sign-in has an exit status of its own";
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kNotLoggedIn);
  }
  EXPECT_TRUE(shop.requests().empty());
}

TEST_F(Account, ShopRefusalsAreErrorsOnly) {
  // The refusal arrives with HTTP status 200, so it is the "ok" field that makes it an error.
  shop.reply("account/password.php", 200, R"({"ok":false,"error":"current password is incorrect"})");
  // A count of the wrong type, text where a number belongs, must fail the command rather than pass
  // for zero.
  shop.reply("account/balance.php", 200, R"({"ok":true,"history_count":"two"})");
  RunResult refused = home.run({"account", "credentials", "--password-stdin", "--json"}, "Wrong1pass\nNew2pass\n");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, red("API error: current password is incorrect"));
  RunResult broken = home.run({"balance"});
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.out, "");
  // Looks just for the name of the bad field, leaving the rest of the message free to change.
  EXPECT_NE(broken.err.find("history_count"), std::string::npos) << broken.err;
}

TEST_F(Account, PasswordsFromStandardInput) {
  shop.reply("account/password.php", 200, R"({"ok":true})");
  struct Case {
    std::vector<std::string> flags;
    std::string input;
    json body;
  };
  // Builds the three keys the shop receives; a password or address that was not given is an empty
  // string.
  auto body = [](const std::string& current, const std::string& fresh, const std::string& email) {
    return json{{"current_password", current}, {"new_password", fresh}, {"new_email", email}};
  };
  // The first line is the current password and the second the new one. CRLF endings are removed
  // and a third line is ignored; a single line without a newline leaves the new password empty;
  // spaces around a password are kept. An empty --current does not count as combined with
  // --password-stdin, and without that flag the input is not used.
  const std::vector<Case> cases = {
      {{"--password-stdin"}, "Old1pass\nNew2pass\n", body("Old1pass", "New2pass", "")},
      {{"--password-stdin", "--email", "b@contoh.id"},
       "Old1pass\r\nNew2pass\r\nthird line\n",
       body("Old1pass", "New2pass", "b@contoh.id")},
      {{"--password-stdin", "--email", "b@contoh.id"}, "Old1pass", body("Old1pass", "", "b@contoh.id")},
      {{"--password-stdin", "--current", ""}, " two words \n\n", body(" two words ", "", "")},
      {{"--current", "Flag1pass"}, "Old1pass\nNew2pass\n", body("Flag1pass", "", "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.flags) + " " + ::testing::PrintToString(c.input));
    std::vector<std::string> args = {"account", "credentials"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    RunResult r = home.run(args, c.input);
    EXPECT_EQ(r.status, 0) << r.err;
    // The shop's reply has no message here, so this text is the command's own.
    EXPECT_EQ(r.out, green("Credentials updated."));
    EXPECT_EQ(json::parse(shop.requests().back().body), c.body);
  }
  // Taken after the accepted cases, so that the comparison further down shows that none of the
  // refusals reached the shop.
  size_t sent = shop.requests().size();

  const std::string mixed = red("--password-stdin cannot be combined with --current or --new");
  struct Refusal {
    std::vector<std::string> flags;
    std::string input, error;
  };
  // Empty input is refused rather than sent as an empty password. The mix of flags is refused
  // under --dry-run too, and in whichever order the flags come.
  const std::vector<Refusal> refusals = {
      {{"--password-stdin"}, "", red("--password-stdin: no current password on standard input")},
      {{"--password-stdin", "--current", "Flag1pass"}, "Old1pass\nNew2pass\n", mixed},
      {{"--new", "Flag2pass", "--password-stdin", "--dry-run"}, "Old1pass\nNew2pass\n", mixed},
  };
  for (const Refusal& c : refusals) {
    SCOPED_TRACE(::testing::PrintToString(c.flags));
    std::vector<std::string> args = {"account", "credentials"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    RunResult r = home.run(args, c.input);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.error);
  }
  EXPECT_EQ(shop.requests().size(), sent);

  RunResult help = home.run({"account", "credentials", "--help"});
  // The space after the name makes sure that the whole flag matches, not the start of a longer
  // one.
  EXPECT_NE(help.out.find("      --password-stdin "), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("from standard input"), std::string::npos);
}

TEST_F(Account, AliasesPrintTheSameBytesUnderTheirOwnPath) {
  shop.reply("profile.php", 200, kProfile);
  shop.reply("account/evouchers.php", 200, kVouchers);
  shop.reply("account/balance.php", 200, kBalance);
  // Passed to both runs because the checks below also read the telemetry log.
  const std::map<std::string, std::string> telemetry_on = {{"TARVO_TELEMETRY", "1"}};
  const std::vector<std::pair<std::vector<std::string>, std::string>> pairs = {
      {{"account", "show"}, "profile"}, {{"account", "evouchers"}, "evouchers"}, {{"account", "balance"}, "balance"}};
  for (const auto& [target, alias] : pairs) {
    SCOPED_TRACE(alias);
    RunResult original = home.run(target, "", telemetry_on);
    // The alias must run second: the checks on the logs take the latest entries to be its own.
    RunResult aliased = home.run({alias}, "", telemetry_on);
    EXPECT_EQ(original.status, 0);
    EXPECT_EQ(aliased.status, 0);
    EXPECT_EQ(aliased.out, original.out);
    // An alias is recorded under the name that was typed, "tarvo profile" for example, not "tarvo
    // account show", although both print the same bytes.
    EXPECT_EQ(jsonLines(home.dir() + "/.tarvo/logs/audit.log").back()["command"], "tarvo " + alias);
    std::vector<json> events = jsonLines(home.dir() + "/.tarvo/logs/telemetry.log");
    // Searches from the end, so it finds the start event of the alias's run even when other events
    // were logged after it.
    auto last_start =
        std::find_if(events.rbegin(), events.rend(), [](const json& e) { return e["event_name"] == "command_start"; });
    // Stops the test before the next line could read through an iterator that found nothing.
    ASSERT_NE(last_start, events.rend());
    EXPECT_EQ((*last_start)["data"]["command"], "tarvo " + alias);
  }
}

}  // namespace
}  // namespace tarvo::testing
