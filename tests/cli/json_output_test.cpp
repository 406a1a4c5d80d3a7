// What a script reads on the real binary: with --json standard output is
// one JSON document even when the command asks questions; --jq filters
// that document with libjq, which only --jq loads; and the exit status
// tells a missing sign-in from every other failure.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_shop.h"
#include "run_tarvo.h"
#include "styled.h"

namespace tarvo::testing {
namespace {

using nlohmann::json;

const std::string kOrders = R"({"ok":true,"orders":[
  {"noinv":"INV/2026/7","date":"2026-05-01","status":"O","status_label":"Menunggu\npembayaran","grand_total":2275460},
  {"noinv":"INV/2026/6","date":"2026-04-02","status":"K","status_label":"Dikirim","grand_total":99.5}]})";

class JsonOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    home.pointAt(shop.baseUrl(), "tok");
    shop.replyIfAsked("orders.php", 200, kOrders);
  }
  FakeShop shop;
  TarvoHome home;
};

// Every command that asks something, fed by a pipe: its questions and
// transcript go to standard error, standard output is the document alone.
TEST_F(JsonOutput, PromptingCommandsKeepStandardOutputOneDocument) {
  shop.replyIfAsked("session.php", 200, R"({"ok":true,"token":"cli-1"})");
  shop.replyIfAsked("login.php", 200, R"({"ok":true,"message":"Welcome","user":{"email":"d@x.test","name":"D"}})");
  shop.replyIfAsked("account/password.php", 200, R"({"ok":true,"message":"Credentials updated."})");
  shop.replyIfAsked("payment_confirm.php", 200,
                    R"({"ok":true,"message":"Received.","errors":[],"confirmation_id":"K1"})");
  shop.replyIfAsked("pump/recommend.php", 200, R"({"ok":true,"main_recommendation":{"title":"Pompa Jet"}})");
  struct Case {
    std::vector<std::string> args;
    std::string answers;
    std::string asked;  // what standard error must hold
  };
  const Case cases[] = {
      {{"login", "--password-stdin"}, "d@x.test\npw\n", "Email: Password: \n"},
      {{"account", "credentials", "--password-stdin"}, "Old1pass\nNew2pass\n", ""},
      {{"payment", "confirm", "INV-1"},
       "2.275.460\nBudi\nBCA\nPT Lumendra\nBCA\n5270318888\n",
       "Amount Transferred: Sender Name: Sender Bank: Target Account Name: Target Bank Name: Target Account Number: "},
      {{"pump", "advisor"}, "9\n\n\n\n\n\n\n", "Input tidak valid. Pilih 1-5: "},
  };
  for (const Case& c : cases) {
    for (const char* mode : {"--json", "--jq=."}) {
      std::vector<std::string> args = c.args;
      args.push_back(mode);
      SCOPED_TRACE(::testing::PrintToString(args));
      RunResult r = home.run(args, c.answers);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(json::accept(r.out)) << r.out;
      EXPECT_NE(r.err.find(c.asked), std::string::npos) << r.err;
    }
  }
}

TEST_F(JsonOutput, JqPrintsEachResultOnALineOfItsOwn) {
  struct Case {
    std::string program;
    std::string out;
  };
  const Case cases[] = {
      {".orders[0].noinv", "INV/2026/7\n"},
      // Strings raw, even across lines; numbers and the rest as compact JSON.
      {".orders[0].status_label", "Menunggu\npembayaran\n"},
      {".orders[].grand_total", "2275460\n99.5\n"},
      {".orders[1]",
       R"({"noinv":"INV/2026/6","date":"2026-04-02","status":"K","status_label":"Dikirim","grand_total":99.5})"
       "\n"},
      {"[.orders[] | select(.status == \"O\") | .noinv]", "[\"INV/2026/7\"]\n"},
      {".orders | length, (.[0].noinv | test(\"^INV/\")), null", "2\ntrue\nnull\n"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    RunResult r = home.run({"orders", "list", "--jq", c.program});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

// A program that does not compile is a usage error found before anything
// is sent: no read, no write, no simulation. No library directory is
// searched for modules, so importing one that is not in the working
// directory is such an error too.
TEST_F(JsonOutput, ABadProgramSendsNothing) {
  shop.replyIfAsked("cart/add.php", 200, R"({"ok":true,"message":"added"})");
  const std::string syntax = "invalid --jq expression: jq: error: syntax error";
  const std::string missing = "invalid --jq expression: jq: error: module not found: ";
  struct Case {
    std::vector<std::string> args;
    std::string message;  // how it starts
  };
  const Case cases[] = {
      {{"orders", "list", "--jq", ".orders["}, syntax},
      {{"cart", "add", "PA202", "--jq", "{"}, syntax},
      {{"--dry-run", "cart", "add", "PA202", "--jq", ".[] |||"}, syntax},
      {{"orders", "list", "--jq", "import \"orders\" as o; ."}, missing + "orders"},
      {{"cart", "add", "PA202", "--jq", "include \"util\"; .message"}, missing + "util"},
      {{"orders", "list", "--jq", "import \"data\" as $d; $d"}, missing + "data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    RunResult r = home.run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("Error: " + c.message, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\nUsage:\n  tarvo "), std::string::npos) << r.err;
  }
  EXPECT_TRUE(shop.requests().empty());
}

// A command line that cannot run under --json or --jq leaves standard
// output empty, wherever the parser stopped: the message and the usage
// are on standard error alone. Without them the message stays on both.
TEST_F(JsonOutput, UsageErrorsLeaveStandardOutputEmpty) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--json", "cart", "add"}, "accepts 1 arg(s), received 0"},
      {{"search", "--json"}, "requires at least 1 arg(s), only received 0"},
      {{"search", "x", "--bogus", "--json"}, "unknown flag: --bogus"},  // stopped before --json
      {{"--json=true", "search", "x", "--page"}, "flag needs an argument: --page"},
      {{"serch", "x", "--jq", ".results"}, "unknown command \"serch\" for \"tarvo\""},
      {{"--jq=.results", "search", "x", "-z"}, "unknown shorthand flag: 'z' in -z"},
      {{"account", "update", "--json"}, "nothing to update: give at least one of"},  // refused by the action
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    RunResult r = home.run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("Error: " + c.message, 0), 0u) << r.err;
  }
  const std::vector<Case> plain = {
      {{"search"}, "requires at least 1 arg(s), only received 0"},
      {{"--json=false", "search"}, "requires at least 1 arg(s), only received 0"},
      {{"cart", "add", "--", "--json", "x"}, "accepts 1 arg(s), received 2"},  // a word, not the flag
  };
  for (const Case& c : plain) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    RunResult r = home.run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.message + "\n");
  }
  EXPECT_TRUE(shop.requests().empty());
}

// Ways a program ends early: what it printed before stays, and anything but
// halt fails the run. jq's words go to standard error: an error's line, or
// halt_error's message as jq prints it (a string as it is, else its JSON).
TEST_F(JsonOutput, JqProgramsThatEndEarly) {
  struct Case {
    std::string program;
    std::string out;
    std::string err;
    int status;
  };
  const std::string no_more = red("jq: error: No more inputs");
  const Case cases[] = {
      // The document is the program's only input.
      {"input", "", no_more, 1},
      {".orders[0].noinv, [inputs]", "INV/2026/7\n", no_more, 1},
      {"first(inputs)", "", no_more, 1},
      {"\"stopped\\n\" | halt_error", "", "stopped\n", 1},
      {".orders[0].noinv, (.orders[1].status | halt_error(3))", "INV/2026/7\n", "K", 1},
      {".orders[1] | {noinv} | halt_error", "", "{\"noinv\":\"INV/2026/6\"}\n", 1},
      {"error(null)", "", red("jq: error: null (not a string)"), 1},
      {".orders | length, halt, 3", "2\n", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    RunResult r = home.run({"orders", "list", "--jq", c.program});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

// The README's example, and a program failing on the document: what came
// before the failure is printed, then the error, exit status 1.
TEST_F(JsonOutput, JqOnTheShopsAnswers) {
  RunResult first = home.run({"orders", "list", "--jq", ".orders[0].noinv"});
  EXPECT_EQ(first.out, "INV/2026/7\n");
  RunResult failing = home.run({"orders", "list", "--jq", ".orders[].noinv | ascii_downcase, .x"});
  EXPECT_EQ(failing.status, 1);
  EXPECT_EQ(failing.out, "inv/2026/7\n");
  EXPECT_EQ(failing.err, red("jq: error: Cannot index string with string \"x\""));
  shop.reply("cart/add.php", 200, R"({"ok":true,"message":"added"})");
  RunResult simulated = home.run({"cart", "add", "PA202", "--dry-run", "--jq", ".method, .payload.product_id"});
  EXPECT_EQ(simulated.status, 0);
  EXPECT_EQ(simulated.out, "POST\nPA202\n");
  EXPECT_EQ(shop.requestsTo("cart/add.php").size(), 0u);
  EXPECT_EQ(home.run({"cart", "add", "PA202", "--jq", ".message"}).out, "added\n");
}

// The dynamic loader reports each library it maps: libjq only with --jq.
TEST_F(JsonOutput, OnlyJqLoadsTheJqLibrary) {
  const std::map<std::string, std::string> traced = {{"LD_DEBUG", "files"}};
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"}, {"orders", "list"}, {"orders", "list", "--json"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    RunResult r = home.run(args, "", traced);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.find("libjq"), std::string::npos);
  }
  RunResult filtered = home.run({"orders", "list", "--jq", ".ok"}, "", traced);
  EXPECT_EQ(filtered.out, "true\n");
  EXPECT_NE(filtered.err.find("file=libjq.so.1"), std::string::npos) << filtered.err;
}

// Output that cannot be written fails the run, whatever the command wrote:
// a full disk is reported, a reader that left is not worth a line.
TEST_F(JsonOutput, OutputThatCannotBeWrittenFailsTheRun) {
  const std::string full = red("cannot write standard output: No space left on device");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"orders", "list", "--json"}, full},
      {{"orders", "list", "--jq", ".orders[].noinv"}, full},
      {{"orders", "list"}, full},
      {{"completion", "bash"}, full},
      {{"--help"}, full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    RunResult r = home.run(c.args, "", {}, {}, Output::DeviceFull);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
  }
}

// --jq prints each result as it comes: an endless filter read by
// `head -1` ends once its reader has left, quietly, and not as a success.
TEST_F(JsonOutput, JqStopsWhenItsReaderLeaves) {
  RunResult r = home.run({"orders", "list", "--jq", "range(1e18)"}, "", {}, {}, Output::ReadFirstLine);
  EXPECT_EQ(r.out.substr(0, 2), "0\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
}

// 4 when a sign-in is needed and missing or refused, 1 for any other error.
TEST_F(JsonOutput, ExitStatusTellsAMissingSignInApart) {
  struct Case {
    std::vector<std::string> args;
    std::string token;
    int status;
  };
  shop.replyIfAsked("cart/index.php", 401, R"({"ok":false,"error":"access token is missing, expired or revoked"})");
  shop.replyIfAsked("product.php", 500, R"({"ok":false,"error":"database down"})");
  const Case cases[] = {
      {{"cart", "view"}, "", 4},                   // the shop refuses the request without a sign-in
      {{"cart", "view", "--json"}, "expired", 4},  // and still refuses it with a token it no longer takes
      {{"account", "show"}, "", 4},                // refused before anything is sent
      {{"logout"}, "", 4},
      {{"product", "X"}, "tok", 1},  // the shop failed
      {{"orders", "list", "--frob"}, "tok", 1},
      {{"search"}, "tok", 1},  // a usage error
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    home.pointAt(shop.baseUrl(), c.token);
    EXPECT_EQ(home.run(c.args).status, c.status);
  }
  home.pointAt("http://127.0.0.1:9/api/v1/cli", "tok");
  EXPECT_EQ(home.run({"orders", "list"}).status, 1) << "a shop that cannot be reached";
}

}  // namespace
}  // namespace tarvo::testing
