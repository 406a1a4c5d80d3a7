// The command line as a user meets it: help, parser errors and exit status,
// checked on the real binary.
#include <gtest/gtest.h>

#include "fake_shop.h"
#include "run_tarvo.h"

namespace tarvo::testing {
namespace {

// Runs the binary with ordinary, wrong and help-only command lines and compares what it prints on
// both outputs, its exit status and the requests that reached the scripted shop. The fixture
// answers search.php in advance, so a correct search succeeds without further setup, while help
// and parsing mistakes must end before the shop is asked. Much of the text is compared word for
// word, so a change of wording in help or errors shows up here.
const std::string kSearchBody = R"({"ok":true,"query":"drill","page":1,"results":[]})";

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    shop.replyIfAsked("search.php", 200, kSearchBody);
    home.pointAt(shop.baseUrl());
  }
  FakeShop shop;
  TarvoHome home;
};

TEST_F(CommandLine, HelpIsPrintedWithoutRunningAnything) {
  // An empty line and a command that only groups others, such as cart or account address, count as
  // requests for help: status 0, text on standard output.
  const std::vector<std::vector<std::string>> cases = {
      {}, {"cart"}, {"cart", "--help"}, {"search", "-h"}, {"help", "cart", "add"}, {"account", "address"}};
  for (const auto& args : cases) {
    auto r = home.run(args);
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage:"), std::string::npos);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_TRUE(shop.requests().empty());
}

TEST_F(CommandLine, RootHelpStartsWithLongTextAndListsEveryTopLevelCommand) {
  auto r = home.run({});
  EXPECT_EQ(r.out.rfind("A robust and agent-friendly CLI tool to interact with \nLumendra e-commerce platform API for "
                        "searching products, \nmanaging cart, and checking out.\n\nUsage:\n  tarvo [command]\n",
                        0),
            0u);
  for (const char* line : {"  account     Manage your account profile and shipping addresses\n",
                           "  completion  Generate the autocompletion script for the specified shell\n",
                           "  help        Help about any command\n", "  wishlist    Alias for 'account wishlist'\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  // The two leading spaces make this match a row of the command list, not a mention of whoami
  // elsewhere.
  EXPECT_EQ(r.out.find("  whoami"), std::string::npos) << "aliases are not listed as commands";
  EXPECT_NE(r.out.find("\nFlags:\n      --audit-log string            write audit logs to this file (default: "
                       "~/.tarvo/logs/audit.log)\n"),
            std::string::npos);
  // At the root the global flags stand under Flags; the separate section appears in the help of a
  // command below it, as for browse in the next test.
  EXPECT_EQ(r.out.find("Global Flags:"), std::string::npos);
  EXPECT_TRUE(r.out.ends_with("\nUse \"tarvo [command] --help\" for more information about a command.\n"));
}

TEST_F(CommandLine, LeafHelpHasItsSections) {
  // The alias discover is typed, yet the usage line names the command itself, browse, and lists
  // the alias apart.
  auto r = home.run({"discover", "--help"});
  const std::string expected_start =
      "Browse products without a search query. This is best used with a category code from 'tarvo categories' or a "
      "sort mode such as popular or newest.\n\n"
      "Usage:\n  tarvo browse [flags]\n\n"
      "Aliases:\n  browse, discover\n\n"
      "Examples:\n  tarvo browse\n  tarvo browse --kat TOL\n  tarvo browse --sort newest --per-page 10\n"
      "  tarvo browse --kat PNE --page 2 --json\n\n"
      "Flags:\n"
      "  -h, --help           help for browse\n"
      "      --kat string     category code (e.g. TOL)\n"
      "  -p, --page int       page number (default 1)\n"
      "      --per-page int   results per page (max 50) (default 20)\n"
      "      --sort string    sort mode: popular, newest, price_asc, or price_desc (default \"popular\")\n\n"
      "Global Flags:\n";
  EXPECT_EQ(r.out.substr(0, expected_start.size()), expected_start);
  EXPECT_TRUE(r.out.ends_with("      --telemetry-endpoint string   override telemetry collector endpoint\n"));
}

TEST_F(CommandLine, GroupHelpShowsSubcommandsAndPointer) {
  auto r = home.run({"cart"});
  EXPECT_EQ(r.out.rfind("Manage your shopping cart\n\nUsage:\n  tarvo cart [command]\n\nAvailable Commands:\n"
                        "  add         Add an item to your cart\n",
                        0),
            0u);
  EXPECT_TRUE(r.out.ends_with("Use \"tarvo cart [command] --help\" for more information about a command.\n"));
}

struct ParserErrorCase {
  std::vector<std::string> args;
  // The bare message: standard output gets it with a line break, standard error with Error: in
  // front and the usage text after it.
  std::string message;
};

TEST_F(CommandLine, ParserErrorsPrintMessageTwiceExitOneAndSendNothing) {
  // The limits belong to each command: compare accepts two words, product only one. A flag is
  // known only where it is declared. The long row of nines does not fit in 64 bits and is out of
  // range, while abc is no number at all. The message names a flag by both its forms, -p, --page,
  // or by the long one if it has no short form.
  const std::vector<ParserErrorCase> cases = {
      {{"cart", "add"}, "accepts 1 arg(s), received 0"},
      {{"product", "A", "B"}, "accepts 1 arg(s), received 2"},
      {{"categories", "show"}, "accepts 1 arg(s), received 0"},
      {{"compare", "A"}, "please provide 2 to 4 product IDs"},
      {{"compare", "A", "B", "C", "D", "E"}, "please provide 2 to 4 product IDs"},
      {{"cart", "estimate", "1", "2"}, "accepts at most 1 arg(s), received 2"},
      {{"search"}, "requires at least 1 arg(s), only received 0"},
      {{"browse", "--page", "abc"}, "invalid argument \"abc\" for \"-p, --page\" flag: not a whole number"},
      {{"browse", "--per-page=99999999999999999999"},
       "invalid argument \"99999999999999999999\" for \"--per-page\" flag: value out of range"},
      {{"search", "x", "--bogus"}, "unknown flag: --bogus"},
      {{"search", "x", "-z"}, "unknown shorthand flag: 'z' in -z"},
      {{"search", "x", "--page"}, "flag needs an argument: --page"},
      {{"search", "x", "-p"}, "flag needs an argument: 'p' in -p"},
      {{"account", "address", "add", "--id", "3"}, "unknown flag: --id"},
      {{"categories", "show", "TOL", "--parent", "X"}, "unknown flag: --parent"},
      {{"--json=maybe", "search", "x"}, "invalid argument \"maybe\" for \"--json\" flag: not a boolean"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto r = home.run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.message + "\n");
    EXPECT_EQ(r.err.rfind("Error: " + c.message + "\nUsage:\n", 0), 0u) << r.err;
  }
  EXPECT_TRUE(shop.requests().empty());
}

TEST_F(CommandLine, UnknownCommandSuggestsCloseNames) {
  auto r = home.run({"serch", "drill"});
  // The message ends with its own line break after the suggestion, so the one added by printing
  // leaves an empty line.
  const std::string message = "unknown command \"serch\" for \"tarvo\"\n\nDid you mean this?\n\tsearch\n";
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, message + "\n");
  EXPECT_EQ(r.err, "Error: " + message + "\nRun 'tarvo --help' for usage.\n");

  // Below a group the unknown word is reported against that group, and with no similar name the
  // suggestion part is left out.
  auto nested = home.run({"cart", "frobnicate"});
  EXPECT_EQ(nested.status, 1);
  EXPECT_EQ(nested.out, "unknown command \"frobnicate\" for \"tarvo cart\"\n");
  EXPECT_TRUE(nested.err.ends_with("Run 'tarvo cart --help' for usage.\n"));
  EXPECT_TRUE(shop.requests().empty());
}

TEST_F(CommandLine, GlobalFlagsWorkAnywhereOnTheLine) {
  auto before = home.run({"--json", "search", "drill"});
  auto after = home.run({"search", "drill", "--json"});
  auto between = home.run({"search", "--json", "drill"});
  EXPECT_EQ(before.status, 0);
  // Equal output from all three shows that --json may stand before, after or between the words and
  // does not take the next word as its value.
  EXPECT_EQ(before.out, after.out);
  EXPECT_EQ(before.out, between.out);
  EXPECT_EQ(before.out.rfind("{\n  \"ok\": true,", 0), 0u);
}

TEST_F(CommandLine, FlagValueFormsAndDoubleDash) {
  // A short flag takes its value attached, with or without =. A flag that needs a value takes the
  // next word even if it starts with a dash, so --page -5 sends page=-5; --audit-log likewise
  // takes /dev/null, and search is still the command. After -- nothing is a flag, so -x becomes
  // the search text. Without --page, 1 is sent.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"search", "drill", "-p2"}, "q=drill&page=2"},
      {{"search", "drill", "-p=3"}, "q=drill&page=3"},
      {{"search", "drill", "--page=4"}, "q=drill&page=4"},
      {{"search", "--page", "-5", "drill"}, "q=drill&page=-5"},
      {{"--audit-log", "/dev/null", "search", "drill"}, "q=drill&page=1"},
      {{"search", "--", "-x"}, "q=-x&page=1"},
  };
  for (const auto& [args, query] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_EQ(home.run(args).status, 0);
    EXPECT_EQ(shop.requests().back().target, "/api/v1/cli/search.php?" + query);
  }
}

TEST_F(CommandLine, AliasesReachTheirCommands) {
  // The fixture stores no token, so whoami stops before any request and only two are expected. The
  // other aliases are judged by the request they send, since no answer is scripted for their
  // endpoints.
  for (const auto& [args, error] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"whoami"}, "no local token found. Run 'tarvo login' first"},
           {{"category", "children", "X"}, ""},
           {{"discover"}, ""}}) {
    auto r = home.run(args);
    if (!error.empty()) {
      EXPECT_NE(r.err.find(error), std::string::npos) << r.err;
    }
  }
  auto requests = shop.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "categories.php");
  EXPECT_EQ(requests[1].path, "browse.php");
}

TEST_F(CommandLine, ColourFollowsTheCommonOptOuts) {
  shop.reply("search.php", 200, R"({"ok":false,"error":"index offline"})");
  struct Case {
    std::map<std::string, std::string> env;
    std::string err;
  };
  // Colour is on by default. An empty NO_COLOR counts as not set, while 1 turns colour off, and so
  // does a dumb terminal; only the escape codes go, the text stays the same.
  const Case cases[] = {
      {{}, "\33[31mError: API error: index offline\33[0m\n"},
      {{{"NO_COLOR", ""}}, "\33[31mError: API error: index offline\33[0m\n"},
      {{{"NO_COLOR", "1"}}, "Error: API error: index offline\n"},
      {{{"TERM", "dumb"}}, "Error: API error: index offline\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.env));
    auto r = home.run({"search", "drill"}, "", c.env);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
}  // namespace tarvo::testing
