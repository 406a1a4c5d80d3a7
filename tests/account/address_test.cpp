// Shipping-address commands and their top-level aliases against a scripted
// shop: the one request each sends and exactly what each prints.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "command_case.h"

namespace tarvo::testing {
namespace {

using nlohmann::json;

// The reply carries two fields that no expected output contains: the top-level "extra" and the
// second address's "telp". The two records differ where formatting matters: ids of one and two
// digits, and one address of each is_default value.
const std::string kTwoAddresses = R"({"ok":true,"extra":1,"addresses":[
  {"id":7,"label":"Rumah","recipient_name":"Budi","address":"Jl. Melati 1","province_name":"DKI Jakarta",
   "city":"Jakarta Selatan","postal_code":"12110","phone":"08123","is_default":false},
  {"id":12,"label":"Kantor","recipient_name":"Sari","address":"Jl. Asia 9","province_name":"Jawa Barat",
   "city":"Bandung","postal_code":"40111","phone":"0224","is_default":true,"telp":"dropped"}]})";

// Columns are as wide as their widest cell: "Jakarta Selatan" has 15 characters, so with a space
// on each side CITY gets 17 dashes. Ids are right-aligned and text is left-aligned. The street
// address and postal code are in the reply but have no column.
const std::string kTwoAddressesTable =
    "+----+--------+-----------+-----------------+-------------+-------+---------+\n"
    "| ID | LABEL  | RECIPIENT | CITY            | PROVINCE    | PHONE | DEFAULT |\n"
    "+----+--------+-----------+-----------------+-------------+-------+---------+\n"
    "|  7 | Rumah  | Budi      | Jakarta Selatan | DKI Jakarta | 08123 | No      |\n"
    "| 12 | Kantor | Sari      | Bandung         | Jawa Barat  | 0224  | Yes     |\n"
    "+----+--------+-----------+-----------------+-------------+-------+---------+\n";

// The list prints its keys in record order, with "ok" before "addresses" and "id" before "label",
// unlike the sorted write answers below. It is compared as text, so key order, the two-space
// indent and the final newline all count.
const std::string kTwoAddressesJson = R"({
  "ok": true,
  "addresses": [
    {
      "id": 7,
      "label": "Rumah",
      "recipient_name": "Budi",
      "address": "Jl. Melati 1",
      "province_name": "DKI Jakarta",
      "city": "Jakarta Selatan",
      "postal_code": "12110",
      "phone": "08123",
      "is_default": false
    },
    {
      "id": 12,
      "label": "Kantor",
      "recipient_name": "Sari",
      "address": "Jl. Asia 9",
      "province_name": "Jawa Barat",
      "city": "Bandung",
      "postal_code": "40111",
      "phone": "0224",
      "is_default": true
    }
  ]
}
)";

// The shop's answer to every write; --json prints it with sorted keys.
const std::string kWriteAnswer = R"({"ok":true,"message":"Address saved.","address":{"label":"x","id":9}})";
// Sorting reaches the nested object too: the shop sends "label" before "id", and the output has
// them the other way round.
const std::string kWriteAnswerJson =
    "{\n  \"address\": {\n    \"id\": 9,\n    \"label\": \"x\"\n  },\n  \"message\": \"Address saved.\",\n"
    "  \"ok\": true\n}\n";

// Builds the complete body of an add or update, in which every field is present even when its flag
// was not given. The map is taken by value because operator[] inserts an empty string for a
// missing key. For example, addressBody(7, {{"phone", "0899"}}) has id 7, phone "0899" and the
// other eight fields as "". Only the names in the loop are copied, so a new field must be added
// there as well.
json addressBody(int64_t id, std::map<std::string, std::string> given) {
  // The double braces matter: a list of pairs that start with a string becomes a JSON object, here
  // {"id": id}.
  json body = {{"id", id}};
  for (const char* key :
       {"label", "recipient_name", "address", "province", "city", "postal_code", "phone", "telp", "fax"})
    body[key] = given[key];
  return body;
}

// GoogleTest builds a new fixture for each test, so the scripted replies, the recorded requests
// and the home directory's settings do not carry over from one test to the next.
class Addresses : public ::testing::Test {
 protected:
  void SetUp() override {
    shop.replyIfAsked("account/address/list.php", 200, kTwoAddresses);
    // All four writes get the same answer, whose message is "Address saved.". A success line such
    // as "Address deleted." therefore cannot have come from the shop's reply.
    for (const char* write : {"add", "update", "delete", "set_default"})
      shop.replyIfAsked(std::string("account/address/") + write + ".php", 200, kWriteAnswer);
    // Passing the tokens is what signs this home in. RefusalsAndTheirOrder calls pointAt again
    // without them to get the signed-out state.
    home.pointAt(shop.baseUrl(), kAccessToken, kRefreshToken);
  }
  FakeShop shop;
  TarvoHome home;
};

// The long and the short form of a command are separate rows with the same expectations. Rows can
// share one shop because expectCase compares the request count before and after its own run, not
// the total.
TEST_F(Addresses, EveryCommandAndItsAliasSendAndPrintTheSame) {
  // The values also check that nothing is converted on the way: "Jl. A & B" keeps its spaces and
  // ampersand, and numeric text such as "32" stays a JSON string. Two flags differ from their body
  // keys by more than the dashes: --recipient fills recipient_name, and --postal-code fills
  // postal_code.
  const std::vector<std::string> all_flags = {
      "--label", "Gudang",        "--recipient", "Andi",    "--address", "Jl. A & B", "--province", "32",    "--city",
      "Bandung", "--postal-code", "40111",       "--phone", "0812",      "--telp",    "022",        "--fax", "023"};
  // An add has no --id flag, yet its body still carries an id, with the value 0.
  const json all_fields = addressBody(0, {{"label", "Gudang"},
                                          {"recipient_name", "Andi"},
                                          {"address", "Jl. A & B"},
                                          {"province", "32"},
                                          {"city", "Bandung"},
                                          {"postal_code", "40111"},
                                          {"phone", "0812"},
                                          {"telp", "022"},
                                          {"fax", "023"}});
  // The head is a copy, so appending to it leaves the caller's list alone, and all_flags can be
  // reused for both forms of the command.
  auto with = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const std::string list = "GET account/address/list.php";
  // Rows leave out trailing members: err is then empty and status 0. A nullptr body becomes JSON
  // null, which expectCase reads as "the request body must be empty". An add without flags is
  // still sent, with id 0 and every field blank. Flag order and the --id=7 spelling must not
  // change the body.
  const CommandCase cases[] = {
      {{"account", "address", "list"}, list, nullptr, kTwoAddressesTable},
      {{"address", "list", "ignored-extra"}, list, nullptr, kTwoAddressesTable},
      {{"account", "address", "list", "--json"}, list, nullptr, kTwoAddressesJson},
      {{"address", "list", "--json"}, list, nullptr, kTwoAddressesJson},
      {with({"account", "address", "add"}, all_flags), "POST account/address/add.php", all_fields,
       green("Address saved.")},
      {with({"address", "add"}, all_flags), "POST account/address/add.php", all_fields, green("Address saved.")},
      {{"address", "add", "--json"}, "POST account/address/add.php", addressBody(0, {}), kWriteAnswerJson},
      {{"account", "address", "update", "--id", "7", "--phone", "0899"},
       "POST account/address/update.php",
       addressBody(7, {{"phone", "0899"}}),
       green("Address saved.")},
      {{"address", "update", "--phone", "0899", "--id=7"},
       "POST account/address/update.php",
       addressBody(7, {{"phone", "0899"}}),
       green("Address saved.")},
      {{"account", "address", "delete", "--id", "3"},
       "POST account/address/delete.php",
       {{"id", 3}},
       green("Address deleted.")},
      {{"address", "delete", "--id", "3"}, "POST account/address/delete.php", {{"id", 3}}, green("Address deleted.")},
      {{"account", "address", "default", "--id", "12"},
       "POST account/address/set_default.php",
       {{"id", 12}},
       green("Default address updated.")},
      {{"address", "default", "--id", "12", "--json"},
       "POST account/address/set_default.php",
       {{"id", 12}},
       kWriteAnswerJson},
  };
  // The ASSERT inside expectCase returns from that call only, so the rows after a failing one
  // still run.
  for (const CommandCase& c : cases) expectCase(shop, home, c);
}

// With no rows, the column widths come from the headers alone, and the closing rule follows the
// header rule directly.
TEST_F(Addresses, AnEmptyListStillPrintsTheHeaders) {
  shop.reply("account/address/list.php", 200, R"({"ok":true,"addresses":[]})");
  expectCase(shop, home,
             {{"address", "list"},
              "GET account/address/list.php",
              nullptr,
              "+----+-------+-----------+------+----------+-------+---------+\n"
              "| ID | LABEL | RECIPIENT | CITY | PROVINCE | PHONE | DEFAULT |\n"
              "+----+-------+-----------+------+----------+-------+---------+\n"
              "+----+-------+-----------+------+----------+-------+---------+\n"});
  // When the reply has no "addresses" at all, the key is still printed, as null and not as an
  // empty array.
  shop.reply("account/address/list.php", 200, R"({"ok":true})");
  expectCase(shop, home,
             {{"address", "list", "--json"},
              "GET account/address/list.php",
              nullptr,
              "{\n  \"ok\": true,\n  \"addresses\": null\n}\n"});
}

// A missing, a negative and a zero id are refused alike, so only positive ids reach the shop.
// Errors go to stderr with nothing on stdout.
TEST_F(Addresses, RefusalsAndTheirOrder) {
  const CommandCase cases[] = {
      {{"account", "address", "update", "--phone", "1"}, "", nullptr, "", red("--id is required"), 1},
      {{"address", "default", "--id", "-1"}, "", nullptr, "", red("--id is required"), 1},
      {{"account", "address", "delete", "--id", "0"}, "", nullptr, "", red("--id is required"), 1},
      {{"address", "delete", "--id", "99"},
       "POST account/address/delete.php",
       {{"id", 99}},
       "",
       red("API error: address not found: 99"),
       1},
  };
  // This must be in place before the loop, for its last row. The earlier rows are refused before
  // anything is sent, so they never see this answer.
  shop.reply("account/address/delete.php", 404, R"({"ok":false,"error":"address not found: 99"})");
  for (const CommandCase& c : cases) expectCase(shop, home, c);

  // Signing out has to wait until the loop is done, because the id 99 row needs a login to reach
  // the shop. The delete and update below lack --id and still report the missing login, which
  // shows that sign-in is checked before the id. That refusal exits with 4, not 1.
  home.pointAt(shop.baseUrl());
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"address", "list"}, {"address", "delete"}, {"account", "address", "add"}, {"address", "update"}})
    expectCase(shop, home, {args, "", nullptr, "", red("not logged in. Please run 'tarvo login' first"), 4});
}

// Add and list have no --id, default has no --label, and "x" is not a number for delete's --id.
TEST_F(Addresses, FlagsACommandDoesNotHaveAreParserErrors) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"account", "address", "add", "--id", "4"},
                                                                {"address", "list", "--id", "4"},
                                                                {"address", "delete", "--id", "x"},
                                                                {"address", "default", "--label", "a"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    RunResult r = home.run(args);
    EXPECT_EQ(r.status, 1);
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test; the rest of the message is left open.
    EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
  }
  // The log covers the whole test, so this one check holds for all four runs.
  EXPECT_TRUE(shop.requests().empty());
}

// An empty request makes expectCase demand that the shop's request count stays the same. With
// --json the simulation becomes a report with sorted keys, holding the endpoint, the method and
// the payload.
TEST_F(Addresses, DryRunReportsTheBodyAsBuiltAndSendsNothing) {
  const CommandCase cases[] = {
      {{"address", "update", "--id", "7", "--city", "Bandung", "--dry-run"},
       "",
       nullptr,
       green("[dry-run] Address write simulated. No changes were made.") +
           "Simulated request: POST account/address/update.php\n"},
      {{"account", "address", "add", "--dry-run"},
       "",
       nullptr,
       green("[dry-run] Address write simulated. No changes were made.") +
           "Simulated request: POST account/address/add.php\n"},
      {{"account", "address", "delete", "--id", "3", "--dry-run"},
       "",
       nullptr,
       green("[dry-run] Address deletion simulated. No changes were made.") +
           "Simulated request: POST account/address/delete.php\n"},
      {{"address", "default", "--dry-run", "--id", "3"},
       "",
       nullptr,
       green("[dry-run] Default address update simulated. No changes were made.") +
           "Simulated request: POST account/address/set_default.php\n"},
      {{"address", "default", "--id", "3", "--dry-run", "--json"},
       "",
       nullptr,
       "{\n  \"dry_run\": true,\n  \"endpoint\": \"account/address/set_default.php\",\n  \"message\": \"Default "
       "address update simulated. No changes were made.\",\n  \"method\": \"POST\",\n  \"ok\": true,\n  "
       "\"payload\": {\n    \"id\": 3\n  }\n}\n"},
      // A simulation still needs the id: nothing would have been sent.
      {{"address", "delete", "--dry-run"}, "", nullptr, "", red("--id is required"), 1},
  };
  for (const CommandCase& c : cases) expectCase(shop, home, c);

  // The payload is compared as parsed JSON, so key order does not matter here. It must equal the
  // full body of a real update, blank fields included.
  RunResult update = home.run({"address", "update", "--id", "7", "--phone", "0899", "--dry-run", "--json"});
  json report = json::parse(update.out);
  EXPECT_EQ(report["payload"], addressBody(7, {{"phone", "0899"}}));
  // The shop's list is still read for real under --dry-run.
  expectCase(shop, home,
             {{"address", "list", "--dry-run"}, "GET account/address/list.php", nullptr, kTwoAddressesTable});
}

// Reads a log with one JSON value per line. A file that cannot be opened gives an empty vector, so
// the caller's comparison fails on the missing entries; a line that is not valid JSON throws.
std::vector<json> jsonLines(const std::string& path) {
  std::vector<json> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  return lines;
}

TEST_F(Addresses, AliasesAreRecordedUnderTheirOwnPath) {
  const std::map<std::string, std::string> telemetry_on = {{"TARVO_TELEMETRY", "1"}};
  // Both runs must succeed before the logs are worth reading, hence ASSERT and not EXPECT.
  ASSERT_EQ(home.run({"account", "address", "default", "--id", "12"}, "", telemetry_on).status, 0);
  ASSERT_EQ(home.run({"address", "default", "--id", "12"}, "", telemetry_on).status, 0);
  std::vector<std::string> audited;
  // Every audit entry is taken, so the log must hold exactly one per run, in run order. Each entry
  // needs a "command" key, since operator[] on a const object cannot add a missing one.
  for (const json& entry : jsonLines(home.dir() + "/.tarvo/logs/audit.log")) audited.push_back(entry["command"]);
  EXPECT_EQ(audited, (std::vector<std::string>{"tarvo account address default", "tarvo address default"}));
  std::vector<std::string> started;
  // Unlike the audit log, this one is filtered by event name, so other kinds of event may stand
  // between the two starts.
  for (const json& event : jsonLines(home.dir() + "/.tarvo/logs/telemetry.log"))
    if (event["event_name"] == "command_start") started.push_back(event["data"]["command"]);
  EXPECT_EQ(started, (std::vector<std::string>{"tarvo account address default", "tarvo address default"}));
}

}  // namespace
}  // namespace tarvo::testing
