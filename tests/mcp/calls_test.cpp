// tarvo mcp in-process, as the binary runs it: protocol lines in, answers
// out, each call running its command against a scripted loopback shop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <set>

#include "fake_shop.h"
#include "in_process.h"
#include "scratch_home.h"

namespace tarvo::testing {
namespace {

// Uses id 0, which the helpers below filter out; calls in the tests therefore number from 1.
const std::string kInit = R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})";

// Both `tool` and `arguments` are spliced in as they are: `arguments` must already be valid JSON
// on a single line, since a line break would split the message in two.
std::string toolCall(int id, const std::string& tool, const std::string& arguments) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":")" + tool +
         R"(","arguments":)" + arguments + "}}";
}

std::vector<std::string> fileLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The telemetry log's events, each as "event command [channel]", one list
// per run in the order of its first event: calls side by side interleave
// their events, each run's own stay in order.
std::vector<std::vector<std::string>> eventsByRun(const std::filesystem::path& log) {
  // run_at maps a run_id to its index in `runs`. The size of `runs` is offered as the index, and
  // emplace keeps it only for a new id: events from runs A, B, A give 0, 1, 0, so a list is added
  // twice and the third event joins the first list.
  std::vector<std::vector<std::string>> runs;
  std::map<std::string, size_t> run_at;
  for (const std::string& line : fileLines(log)) {
    nlohmann::json event = nlohmann::json::parse(line);
    std::string seen = event["event_name"].get<std::string>() + " " + event["data"]["command"].get<std::string>();
    // The channel is added only where the event has one, so the expected strings in the tests also
    // show which events carry it.
    if (event["data"].contains("channel")) seen += " " + event["data"]["channel"].get<std::string>();
    auto [at, added] = run_at.emplace(event.value("run_id", std::string()), runs.size());
    if (added) runs.emplace_back();
    runs[at->second].push_back(seen);
  }
  return runs;
}

class McpCalls : public ::testing::Test {
 protected:
  // The results of `calls` (after initialize) by their ids; the session's
  // standard error goes to `diagnostics`.
  std::map<int, nlohmann::json> serve(const std::vector<std::string>& calls, std::vector<std::string> flags = {},
                                      const std::string& token = "") {
    std::string input = kInit + "\n";
    for (const std::string& call : calls) input += call + "\n";
    std::vector<std::string> words = {"mcp"};
    words.insert(words.end(), flags.begin(), flags.end());
    InProcessRun run =
        runInProcess(words, input, config::Loaded{.config = {.BaseURL = shop.baseUrl(), .Token = token}});
    // A tool call that fails is still an answer, so the session itself is expected to end with 0
    // in every test that comes through here.
    EXPECT_EQ(run.status, 0);
    diagnostics = run.err;
    std::map<int, nlohmann::json> results;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
      // Parsing without a fallback means that a line on standard output that isn't JSON throws and
      // fails the test.
      nlohmann::json answer = nlohmann::json::parse(line);
      if (answer["id"] != 0) results[answer["id"].get<int>()] = answer["result"];
    }
    // Each call must have exactly one answer under an id of its own: a lost answer, or two calls
    // sharing an id, makes the counts differ.
    EXPECT_EQ(results.size(), calls.size()) << run.out;
    return results;
  }
  // For tests that don't read the logs. Without these flags the calls would write audit and
  // telemetry entries.
  std::map<int, nlohmann::json> quietly(const std::vector<std::string>& calls, const std::string& token = "") {
    return serve(calls, {"--no-telemetry", "--no-audit-log"}, token);
  }

  static std::string text(const nlohmann::json& result) { return result["content"][0]["text"]; }

  FakeShop shop;
  std::string diagnostics;
};

TEST_F(McpCalls, AReadAnswersWithTheCommandsJsonAsTextAndStructuredContent) {
  shop.reply("search.php", 200,
             R"({"ok":true,"page":2,"results":[{"id":"TM1","name":"Bor \u001b[31m","brand":"B","type":"T",)"
             R"("price":1500,"status":"R1"}]})");
  // The query starts with a dash and contains a space: it has to reach the command as a value, not
  // as a flag, and arrives at the shop as "-drill+bit".
  auto results = quietly({toolCall(1, "search", R"({"query":"-drill bit","page":2})")});
  const nlohmann::json& found = results[1];
  EXPECT_EQ(found["isError"], false);
  EXPECT_EQ(found["structuredContent"]["results"][0]["id"], "TM1");
  EXPECT_EQ(found["structuredContent"]["results"][0]["name"], "Bor \x1b[31m");  // JSON keeps shop text as it is
  // The text is the same document, compact: an agent reads every byte.
  EXPECT_EQ(text(found), found["structuredContent"].dump());
  ASSERT_EQ(shop.requests().size(), 1u);
  EXPECT_EQ(shop.requests()[0].line(), "GET search.php?q=-drill+bit&page=2");
  // An exact match, so the number has to be changed whenever a tool is added or removed.
  EXPECT_EQ(diagnostics, "tarvo mcp: serving 31 tools on standard input and output\n");
}

TEST_F(McpCalls, FailuresAreResultsWithTheErrorAndTheSessionGoesOn) {
  // Each reply below fails in its own way: a refusal in the body, an answer cut off inside a
  // string, a field of the wrong type, and a refusal with 5000 bytes of text.
  shop.reply("search.php", 200, R"({"ok":false,"error":"index offline"})");
  // Three megabytes of a name that never closes, with a NUL in it.
  shop.reply("product.php", 200, R"({"ok":true,"product":{"id":"TM1","name":"\u0000)" + std::string(3 << 20, 'x'));
  shop.reply("orders.php", 200, R"({"ok":true,"orders":[{"noinv":7}]})");
  shop.reply("categories.php", 200, R"({"ok":false,"error":")" + std::string(5000, 'e') + R"("})");
  auto results =
      quietly({toolCall(1, "search", R"({"query":"drill"})"), toolCall(2, "product", R"({"id":"TM1"})"),
               toolCall(3, "orders_list", "{}"), toolCall(4, "account_show", "{}"), toolCall(5, "categories", "{}")});
  EXPECT_EQ(results[1]["isError"], true);
  EXPECT_EQ(text(results[1]), "Error: API error: index offline");
  // The broken answer is an error of its own; its bytes are not quoted back.
  EXPECT_EQ(results[2]["isError"], true);
  EXPECT_TRUE(text(results[2]).starts_with("Error: ")) << text(results[2]).substr(0, 200);
  // The broken body is over 3 MB, so this bound also shows that the parse error doesn't carry it
  // along.
  EXPECT_LT(text(results[2]).size(), 2100u);
  // A long error keeps its start and says how much was cut.
  EXPECT_EQ(results[5]["isError"], true);
  EXPECT_TRUE(text(results[5]).starts_with("Error: API error: eee")) << text(results[5]).substr(0, 200);
  EXPECT_LT(text(results[5]).size(), 2100u);
  EXPECT_TRUE(text(results[5]).ends_with(" more bytes)")) << text(results[5]).substr(1900);
  EXPECT_EQ(results[3]["isError"], true);
  // noinv is the number 7 in the reply; the message names the exact place in the answer that
  // didn't fit.
  EXPECT_NE(text(results[3]).find("orders[0].noinv"), std::string::npos) << text(results[3]);
  // Signed out: the tool says how to sign in, and nothing is sent.
  EXPECT_EQ(results[4]["isError"], true);
  EXPECT_TRUE(text(results[4]).starts_with("Error: not logged in. Please run 'tarvo login' first\n"))
      << text(results[4]);
  EXPECT_TRUE(shop.requestsTo("account/profile.php").empty());
  // Each error also comes structured: its kind, as the run's error has it,
  // never read off the exit status (every one of these but the sign-in
  // exits 1), its message and what to do next.
  const std::map<int, std::string> kinds = {
      {1, "shop"}, {2, "bad_response"}, {3, "bad_response"}, {4, "unauthorized"}, {5, "shop"}};
  for (const auto& [id, kind] : kinds) {
    SCOPED_TRACE(id);
    const nlohmann::json& error = results[id]["structuredContent"]["error"];
    EXPECT_EQ(error["kind"], kind);
    // Compares only the first 100 characters, because long errors are cut and the "Error: " prefix
    // shifts the text against the message.
    EXPECT_TRUE(text(results[id]).starts_with("Error: " + error["message"].get<std::string>().substr(0, 100)));
    EXPECT_LT(error["message"].get<std::string>().size(), 2100u);
    // Exactly one of the five kinds has a hint: unauthorized, where signing in is the next step.
    EXPECT_EQ(error["hint"].is_null(), kind != "unauthorized") << error["hint"];
  }
  EXPECT_EQ(results[1]["structuredContent"]["error"]["message"], "API error: index offline");
  EXPECT_NE(results[4]["structuredContent"]["error"]["hint"].get<std::string>().find("tarvo login"), std::string::npos);
}

TEST_F(McpCalls, AWriteWithDryRunSendsNothingAndTheServersDryRunCoversEveryWrite) {
  shop.reply("search.php", 200, R"({"ok":true,"page":1,"results":[]})");
  // The call is signed in with a token and carries valid arguments, so dry_run is what keeps it
  // from the shop.
  auto simulated = quietly({toolCall(1, "cart_add", R"({"product_id":"TM1","qty":3,"dry_run":true})")}, "tok");
  EXPECT_EQ(simulated[1]["isError"], false);
  EXPECT_EQ(simulated[1]["structuredContent"],
            nlohmann::json::parse(R"({"dry_run":true,"endpoint":"cart/add.php","method":"POST","ok":true,)"
                                  R"("message":"Cart add simulated. No changes were made.",)"
                                  R"("payload":{"product_id":"TM1","qty":3}})"));

  // Started with --dry-run, the server simulates every write; reads still go out.
  auto session =
      serve({toolCall(1, "cart_remove", R"({"product_id":"TM1"})"), toolCall(2, "search", R"({"query":"x"})")},
            {"--dry-run", "--no-telemetry", "--no-audit-log"}, "tok");
  EXPECT_EQ(session[1]["structuredContent"]["dry_run"], true);
  EXPECT_EQ(session[2]["isError"], false);
  // Counts both sessions together: neither the simulated cart_add nor the cart_remove reached the
  // shop, and the one request is the search.
  ASSERT_EQ(shop.requests().size(), 1u);
  EXPECT_EQ(shop.requests()[0].path, "search.php");
}

TEST_F(McpCalls, EachCallIsARunOfItsOwnInTheAuditLogAndTelemetryOnTheMcpChannel) {
  shop.reply("search.php", 200, R"({"ok":true,"page":1,"results":[]})");
  shop.reply("cart/index.php", 200, R"({"ok":true,"items":[],"total":0})");
  const std::filesystem::path logs = ScratchHome::dir() / ".tarvo" / "logs";
  // The scratch home can hold logs from other tests in this process, so they are removed before
  // the entries are counted.
  std::filesystem::remove_all(logs);
  serve({toolCall(1, "search", R"({"query":"drill"})"), toolCall(2, "cart_view", "{}"),
         toolCall(3, "cart_add", R"({"product_id":"TM1","dry_run":true})")},
        {}, "tok");

  // A multiset, because the calls finish in no fixed order, while a command logged twice must
  // still show up.
  std::multiset<std::string> commands;
  for (const std::string& line : fileLines(logs / "audit.log"))
    commands.insert(nlohmann::json::parse(line)["command"].get<std::string>());
  // The server's own run isn't among the audit entries, although it does have a pair of telemetry
  // events below.
  EXPECT_EQ(commands, (std::multiset<std::string>{"tarvo search", "tarvo cart view", "tarvo cart add"}));

  // The calls ran side by side: each run's events in order, the runs in any.
  std::vector<std::vector<std::string>> runs = eventsByRun(logs / "telemetry.log");
  // Sorts only the outer list. The order of events inside a run is part of what is checked, so it
  // must stay untouched.
  std::sort(runs.begin(), runs.end());
  EXPECT_EQ(runs,
            (std::vector<std::vector<std::string>>{
                {"command_start tarvo cart add", "api_request tarvo cart add mcp", "command_success tarvo cart add"},
                {"command_start tarvo cart view", "api_request tarvo cart view mcp", "command_success tarvo cart view"},
                {"command_start tarvo mcp", "command_success tarvo mcp"},
                {"command_start tarvo search", "api_request tarvo search mcp", "command_success tarvo search"}}));
}

TEST_F(McpCalls, TheServerRefusesAJqFilterForItsTools) {
  InProcessRun run = runInProcess({"mcp", "--jq", ".results"}, kInit + "\n", config::Loaded{});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("--jq does not apply to tarvo mcp"), std::string::npos) << run.err;
  // The initialize message was waiting on the input, yet no protocol answer may appear: the flag
  // is refused before the session starts.
  EXPECT_EQ(run.out.find("jsonrpc"), std::string::npos) << run.out;
}

// Hands out `first`, then waits for `later` before handing out `rest`: a
// client that sends more only once something has happened.
class StagedInput : public std::streambuf {
 public:
  StagedInput(std::string first, std::shared_future<void> later, std::string rest)
      : stages_{std::move(first), std::move(rest)}, later_(std::move(later)) {}

 protected:
  // The stream calls this when its buffer is used up. The first call hands out stage 0, the second
  // blocks until `later_` is ready and hands out stage 1, and the third reports the end of input.
  // Both stages must be non-empty, since front() is read from each.
  int_type underflow() override {
    if (next_ == std::size(stages_)) return traits_type::eof();
    if (next_ == 1) later_.wait();
    std::string& text = stages_[next_++];
    setg(text.data(), text.data(), text.data() + text.size());
    return traits_type::to_int_type(text.front());
  }

 private:
  // The get area points straight into these strings, so they must stay alive and unchanged while
  // the stream is being read.
  std::string stages_[2];
  std::shared_future<void> later_;
  size_t next_ = 0;
};

TEST_F(McpCalls, ACancelledCallAbandonsItsRequestInFlightAndTheSessionGoesOn) {
  // Two signals tie the threads together: `arrived` fires when the shop holds the first search and
  // releases the cancellation, and `finished` lets the shop's handler go once the session is over.
  std::promise<void> arrived, finished;
  std::shared_future<void> shop_may_answer = finished.get_future().share();
  std::atomic<int> searches = 0;
  shop.on("search.php", [&, shop_may_answer](const Recorded&, httplib::Response& response) {
    // Only the first search is held back. The counter also protects set_value, which throws if it
    // is called a second time on the same promise.
    if (searches++ == 0) {
      arrived.set_value();
      // Past the client's own time limit, unless the test ends first.
      shop_may_answer.wait_for(std::chrono::seconds(40));
    }
    response.set_content(R"({"ok":true,"page":1,"results":[]})", "application/json");
  });
  const std::filesystem::path logs = ScratchHome::dir() / ".tarvo" / "logs";
  std::filesystem::remove_all(logs);
  // After the cancellation, a call that reaches the shop: the stop meant
  // for the first call must not stop it too.
  StagedInput staged(kInit + "\n" + toolCall(1, "search", R"({"query":"drill"})") + "\n", arrived.get_future().share(),
                     R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})"
                     "\n"
                     R"({"jsonrpc":"2.0","id":2,"method":"ping"})"
                     "\n" +
                         toolCall(3, "search", R"({"query":"saw"})") + "\n");
  std::istream script(&staged);
  MemoryStream out, err;
  ui::Printer printer(out.file(), err.file(), ui::Style{.color = false});
  ui::Input input(script, -1);
  auto started = std::chrono::steady_clock::now();
  // Returns only when the staged input has ended and the session is done. The cancellation can't
  // be read before the first search is at the shop, so what is tested is a request in flight, not
  // one still queued.
  int status = cmd::Run({"mcp"}, printer, input, [&] { return config::Loaded{.config = {.BaseURL = shop.baseUrl()}}; });
  auto took = std::chrono::steady_clock::now() - started;
  // Releases the handler still waiting in the shop. This comes before the checks, so that a failed
  // assertion can't leave it waiting for its full 40 seconds.
  finished.set_value();

  EXPECT_EQ(status, 0);
  // A cancelled request gets no answer at all, neither a result nor an error.
  EXPECT_EQ(out.text().find(R"("id":1,)"), std::string::npos) << out.text();
  // The ping came after the cancellation, so its answer shows that the session kept reading.
  EXPECT_NE(out.text().find(R"({"id":2,"jsonrpc":"2.0","result":{}})"), std::string::npos) << out.text();
  std::optional<nlohmann::json> later;
  std::istringstream answers(out.text());
  for (std::string line; std::getline(answers, line);)
    if (nlohmann::json answer = nlohmann::json::parse(line); answer["id"] == 3) later = answer["result"];
  ASSERT_TRUE(later) << out.text();
  EXPECT_EQ((*later)["isError"], false) << text(*later);
  EXPECT_EQ((*later)["structuredContent"]["results"], nlohmann::json::array());
  // Both searches reached the shop: the cancelled one and the later one.
  EXPECT_EQ(searches, 2);
  // The shop never answered: the call gave up at once, long before the
  // client's 30-second time limit would have ended it.
  EXPECT_LT(took, std::chrono::seconds(15));
  // The two runs have the same command and may come in either order, so they are sorted:
  // "command_success" sorts before "error", which puts the completed run first. The cancelled run
  // still closes with its own error events.
  std::vector<std::vector<std::string>> search_runs;
  for (const std::vector<std::string>& run : eventsByRun(logs / "telemetry.log"))
    if (run.front() == "command_start tarvo search") search_runs.push_back(run);
  std::sort(search_runs.begin(), search_runs.end());
  EXPECT_EQ(search_runs,
            (std::vector<std::vector<std::string>>{
                {"command_start tarvo search", "api_request tarvo search mcp", "command_success tarvo search"},
                {"command_start tarvo search", "api_request tarvo search mcp", "error tarvo search",
                 "command_error tarvo search"}}));
}

// The questions a command asks when its flags leave a value out are for a
// person at a terminal: a tool call answers them ahead, and its answer
// carries the command's error alone.
TEST_F(McpCalls, AFailedCallsTextCarriesNoQuestionItsCommandAsked) {
  shop.reply("payment_confirm.php", 200, R"({"ok":false,"error":"amount must be positive"})");
  // Leaves out amount and sender_name, which each call adds for itself; the two calls differ in
  // the amount alone.
  const std::string payment =
      R"("noinv":"INV/1","sender_bank":"BCA","target_name":"T","target_bank":"BNI","target_account":"1")";
  auto results = quietly({toolCall(1, "payment_confirm", "{" + payment + R"(,"amount":0,"sender_name":"S"})"),
                          toolCall(2, "payment_confirm", "{" + payment + R"(,"amount":5,"sender_name":"S"})")},
                         "tok");
  // An amount of 0 is none, refused before the command runs; the other
  // call's refusal is the shop's.
  const std::map<int, std::string> expected = {{1, R"(invalid argument "amount": must be at least 1)"},
                                               {2, "Error: API error: amount must be positive"}};
  for (const auto& [id, result] : results) {
    SCOPED_TRACE(id);
    EXPECT_EQ(result["isError"], true);
    EXPECT_EQ(text(result), expected.at(id));
  }
  // Only the call with amount 5 got through; the other was turned down by the check of its
  // arguments.
  EXPECT_EQ(shop.requestsTo("payment_confirm.php").size(), 1u);
  // "Amount Transferred" is the wording of the command's question, which must not reach the
  // server's standard error either.
  EXPECT_EQ(diagnostics.find("Amount Transferred"), std::string::npos) << diagnostics;
}

// A caller that stands in for the terminal's question before a write (an
// agent's client asking its person) gets what the terminal would show and
// ask; its no sends nothing and ends the run as declined.
TEST_F(McpCalls, TheQuestionBeforeAWriteGoesToTheCallerAndItsNoSendsNothing) {
  shop.replyIfAsked("cart/index.php", 200,
                    R"({"ok":true,"items":[{"product_id":"TM1","name":"Bor","qty":2,"price":5000,"subtotal":10000}],)"
                    R"("total":10000})");
  shop.replyIfAsked("shipping/estimate.php", 200,
                    R"({"ok":true,"cart_subtotal":10000,"cart_weight_kg":1,"shipping_options":[{"courier_id":"JNE",)"
                    R"("courier_name":"JNE","estimated_days":"2","shipping_cost":9000,"insurance_cost":0,)"
                    R"("total_cost_with_shipping":19000}]})");
  for (const char* write : {"cart/remove.php", "account/address/delete.php", "account/wishlist/remove.php",
                            "payment_confirm.php", "checkout/generate.php"})
    shop.replyIfAsked(write, 200, R"({"ok":true,"message":"done"})");
  struct Case {
    // `words` is the command line as a user would type it, `endpoint` is the write that must or
    // must not be sent, and the last entry of `question_holds` must also be the end of the
    // question.
    std::vector<std::string> words;
    const char* endpoint;
    std::vector<std::string> question_holds;  // in this order
  };
  // The checkout amount agrees with the scripted estimate: 10000 for the cart, 9000 for shipping
  // and 0 for insurance make 19000.
  const Case cases[] = {
      {{"cart", "remove", "TM1"}, "cart/remove.php", {"Remove TM1 from the cart?"}},
      {{"account", "address", "delete", "--id", "5"}, "account/address/delete.php", {"Delete address 5?"}},
      {{"account", "wishlist", "remove", "TM1"}, "account/wishlist/remove.php", {"Remove TM1 from the wishlist?"}},
      {{"payment", "confirm", "INV/1", "--amount", "19000", "--sender-name", "S", "--sender-bank", "BCA",
        "--target-name", "PT L", "--target-bank", "BNI", "--target-account", "123"},
       "payment_confirm.php",
       {"Invoice: INV/1\n", "Amount:  Rp 19000\n", "To:      BNI 123 (PT L)\n", "Confirm this payment?"}},
      {{"checkout", "--city", "Bandung", "--courier", "JNE"},
       "checkout/generate.php",
       {"Order from your cart:\n", "TM1", "Bor", "Courier:     JNE\n", "Destination: Bandung\n",
        "Total:       Rp 19000, shipping and insurance included\n", "Place this order?"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.words[1]);
    // Each command runs four times, with yes or no and with or without --dry-run, against the same
    // shop.
    for (const bool yes : {false, true}) {
      for (const bool dry_run : {false, true}) {
        std::vector<std::string> words = c.words;
        words.insert(words.begin(), "--json");
        if (dry_run) words.emplace_back("--dry-run");
        std::vector<std::string> asked;
        // The shop keeps its requests across all these runs, so each run is measured as a
        // difference from this count.
        const size_t sent_before = shop.requestsTo(c.endpoint).size();
        MemoryStream out, err;
        ui::Printer printer(out.file(), err.file(), ui::Style{.color = false});
        std::istringstream no_input;
        ui::Input input(no_input, -1);
        std::atomic<bool> stop = false;
        // Runs unattended and with empty input, so the callback is the only place an answer can
        // come from. It records each question before it returns the fixed reply.
        const cmd::Outcome outcome =
            cmd::RunWith(cmd::kFamilies, words, printer, input,
                         [&] { return config::Loaded{.config = {.BaseURL = shop.baseUrl(), .Token = "t"}}; },
                         {.abort = &stop, .unattended = true, .ask_before_write = [&](std::string_view question) {
                            asked.emplace_back(question);
                            return yes;
                          }});
        const int status = outcome.exit_status;
        const size_t sent = shop.requestsTo(c.endpoint).size() - sent_before;
        // Nothing will be written, so there is nothing to confirm: the `yes` value has no effect
        // here, and the run succeeds without touching the endpoint.
        if (dry_run) {
          EXPECT_TRUE(asked.empty()) << "a dry run is never asked about";
          EXPECT_EQ(status, 0) << err.text();
          EXPECT_EQ(sent, 0u);
          continue;
        }
        ASSERT_EQ(asked.size(), 1u);
        // Each search starts where the previous part was found, so a part that appears only
        // earlier in the question fails. This is what enforces the order of `question_holds`.
        size_t at = 0;
        for (const std::string& part : c.question_holds) {
          at = asked[0].find(part, at);
          ASSERT_NE(at, std::string::npos) << part << " in\n" << asked[0];
        }
        EXPECT_TRUE(asked[0].ends_with(c.question_holds.back())) << asked[0];
        EXPECT_EQ(sent, yes ? 1u : 0u);
        // A declined run exits with 2, which keeps it apart from the failures that exit with 1.
        EXPECT_EQ(status, yes ? 0 : 2) << err.text();
        if (!yes) {
          // Stops here if there is no error, since the next line reads through the optional.
          ASSERT_TRUE(outcome.error);
          EXPECT_EQ(outcome.error->kind(), ErrorKind::Declined);
          EXPECT_EQ(out.text(), "") << "nothing shown to the caller but its declined run";
        }
      }
    }
  }
}

TEST_F(McpCalls, ToolsNamedAtTheStartThatAreNoToolsAreRefusedBeforeAnythingIsServed) {
  // Three kinds of wrong name: a misspelt one beside a valid one, a word that names no tool, and a
  // write that exists but is ruled out by --read-only. The first list is typed out so that the
  // compiler can deduce the element type for the others.
  for (const std::vector<std::string>& flags : {std::vector<std::string>{"--tools", "search,serach"},
                                                {"--exclude-tools", "logout"},
                                                {"--read-only", "--tools", "cart_add"}}) {
    std::vector<std::string> words = {"mcp", "--no-telemetry", "--no-audit-log"};
    words.insert(words.end(), flags.begin(), flags.end());
    InProcessRun run = runInProcess(words, kInit + "\n", config::Loaded{.config = {.BaseURL = shop.baseUrl()}});
    SCOPED_TRACE(flags.back());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "") << "standard output is the protocol's alone";
    EXPECT_TRUE(run.err.starts_with("Error: ")) << run.err;
    // The "serving" line is printed for a session that starts; its absence shows that the names
    // were checked first.
    EXPECT_EQ(run.err.find("serving"), std::string::npos) << run.err;
  }
}

TEST_F(McpCalls, ReadOnlyListsAndRunsOnlyTheReads) {
  shop.reply("search.php", 200, R"({"ok":true,"page":1,"results":[]})");
  InProcessRun run = runInProcess(
      {"mcp", "--read-only", "--exclude-tools", "compare", "--no-telemetry", "--no-audit-log"},
      kInit + "\n" + R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})" + "\n" +
          toolCall(2, "cart_add", R"({"product_id":"TM1"})") + "\n" + toolCall(3, "search", R"({"query":"x"})") + "\n",
      config::Loaded{.config = {.BaseURL = shop.baseUrl(), .Token = "t"}});
  EXPECT_EQ(run.status, 0);
  std::map<int, nlohmann::json> answers;
  std::istringstream lines(run.out);
  // Keeps whole answers, not just their results, because the refused call comes back with a
  // protocol error and has no result.
  for (std::string line; std::getline(lines, line);)
    if (nlohmann::json answer = nlohmann::json::parse(line); answer["id"] != 0) answers[answer["id"]] = answer;
  std::set<std::string> listed;
  for (const nlohmann::json& tool : answers[1]["result"]["tools"]) {
    listed.insert(tool["name"].get<std::string>());
    EXPECT_EQ(tool["annotations"]["readOnlyHint"], true) << tool["name"];
  }
  EXPECT_TRUE(listed.contains("search") && listed.contains("orders_list")) << run.out;
  EXPECT_FALSE(listed.contains("compare"));
  // A write left out by --read-only is treated as invalid parameters at the protocol level, code
  // -32602, unlike a tool that runs and fails, which gives a result with isError set.
  EXPECT_EQ(answers[2]["error"]["code"], -32602) << answers[2];
  EXPECT_EQ(answers[3]["result"]["isError"], false) << answers[3];
  EXPECT_TRUE(shop.requestsTo("cart/add.php").empty());
  // The number announced at the start must match what tools/list returns, so the filters have to
  // apply to both.
  EXPECT_TRUE(run.err.starts_with("tarvo mcp: serving " + std::to_string(listed.size()) + " tools")) << run.err;
}

// A message longer than the limit is refused without being read into
// memory, and the session reads on from the next line.
TEST_F(McpCalls, ALineOverTheMessageLimitIsRefusedAndTheNextMessageIsAnswered) {
  // 4 << 20 is 4194304 bytes, the number the refusal quotes below. If the server's limit changes,
  // this constant and that text change with it.
  constexpr size_t kLimit = 4 << 20;
  // A ping of `size` bytes, padded with spaces inside its object.
  auto ping = [](int id, size_t size) {
    // The message is built without its closing brace, and the extra 1 in the padding makes room
    // for it. For ping(2, 64) the text has 39 bytes, so 24 spaces and the brace bring it to 64.
    // `size` must be larger than the bare text, or the unsigned subtraction wraps around.
    std::string message = R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping")";
    return message + std::string(size - message.size() - 1, ' ') + "}";
  };
  struct Case {
    const char* what;
    std::string line;  // line end included
    bool refused;
  };
  // The limit counts the message without its line end: with CRLF the line is two bytes longer than
  // the limit and is still accepted. One byte more inside the object is enough to be refused.
  const Case cases[] = {
      {"at the limit", ping(1, kLimit) + "\n", false},
      {"at the limit, with a CRLF line end", ping(1, kLimit) + "\r\n", false},
      {"one byte over", ping(1, kLimit + 1) + "\n", true},
      {"far over", ping(1, 3 * kLimit) + "\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InProcessRun run =
        runInProcess({"mcp", "--no-telemetry", "--no-audit-log"}, kInit + "\n" + c.line + ping(2, 64) + "\n",
                     config::Loaded{.config = {.BaseURL = shop.baseUrl()}});
    EXPECT_EQ(run.status, 0);
    std::vector<nlohmann::json> answers;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) answers.push_back(nlohmann::json::parse(line));
    // One answer each for initialize, the line under test and the closing ping. An oversized line
    // that was taken as several messages would give more.
    ASSERT_EQ(answers.size(), 3u) << run.out.substr(0, 2000);
    if (c.refused) {
      // The refused line is never parsed, so its id is unknown and the answer carries null. Code
      // -32600 is JSON-RPC's invalid request.
      EXPECT_EQ(answers[1]["id"], nullptr);
      EXPECT_EQ(answers[1]["error"]["code"], -32600);
      EXPECT_NE(answers[1].dump().find("at most 4194304 bytes"), std::string::npos) << answers[1];
    } else {
      EXPECT_EQ(answers[1], nlohmann::json::parse(R"({"jsonrpc":"2.0","id":1,"result":{}})"));
    }
    // The short ping is answered normally in every case, which after a refusal means that the rest
    // of the long line was skipped up to its end.
    EXPECT_EQ(answers[2], nlohmann::json::parse(R"({"jsonrpc":"2.0","id":2,"result":{}})"));
  }
}

}  // namespace
}  // namespace tarvo::testing
