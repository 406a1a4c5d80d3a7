// Sign-in and session commands on the real binary against a scripted shop:
// what they send, what they print, and what they leave in the configuration.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <nlohmann/json.hpp>

#include "fake_shop.h"
#include "in_process.h"
#include "run_tarvo.h"
#include "scratch_home.h"

namespace tarvo::testing {
namespace {

using nlohmann::json;

// Members of a JSON object without the enclosing braces, spliced into the login.php answer between
// a comma that ends the piece before it and one that starts the piece after it.
const std::string kUser = R"("user":{"email":"demo@x.test","name":"Demo","phone":"0812","address":"Jl. Sudirman 1"})";
// The prompts as they look with piped input: no typed text stands between them, and one newline
// follows the second. Plain runs are expected to print them on standard output, runs with --json
// on standard error, so that standard output holds nothing but the JSON.
const std::string kPrompts = "Email: Password: \n";

class Auth : public ::testing::Test {
 protected:
  // Besides running before each test, this is called again by the table tests that change tokens,
  // to start a case from the old ones and the default answers. It does not forget the requests
  // recorded so far, so a test that counts or picks them must reckon with the earlier cases.
  void SetUp() override {
    home.pointAt(shop.baseUrl(), "old-token", "old-refresh");
    shop.replyIfAsked("session.php", 200, R"({"ok":true,"token":"cli-1"})");
    shop.replyIfAsked("login.php", 200,
                      R"({"ok":true,"message":"Welcome",)" + kUser +
                          R"(,"refresh_token":"new-refresh","refresh_expires_at":"2026-12-31"})");
  }
  // Parses the file anew on each call, so it shows what the latest run left. A key that is missing
  // reads as null through [], which equals no string; a comparison with "" therefore holds only if
  // the key is there and empty.
  json config() const { return json::parse(home.readConfig()); }
  std::vector<Recorded> sent(const std::string& endpoint) const { return shop.requestsTo(endpoint); }
  FakeShop shop;
  TarvoHome home;
};

TEST_F(Auth, LoginSignsTheSessionTokenInAndStoresIt) {
  // The two lines are treated differently: the address loses the blanks around it, while the
  // password keeps them and loses only its line end. The third line is there to show that reading
  // stops after the second, as the body checked below holds "  pass word " and nothing of "next
  // line".
  auto r = home.run({"login", "--password-stdin"}, "  demo@x.test \n  pass word \nnext line\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kPrompts +
                       "\33[32mSuccessfully logged in as Demo (demo@x.test)\33[0m\n"
                       "Shipping Address: Jl. Sudirman 1\n");
  auto session = sent("session.php");
  ASSERT_EQ(session.size(), 1u);
  EXPECT_EQ(session[0].method, "GET");
  EXPECT_FALSE(session[0].hasHeader("Authorization")) << "a stored token must not go out with session.php";
  auto login = sent("login.php");
  ASSERT_EQ(login.size(), 1u);
  // The token from session.php both authorizes the sign-in and ends up in the configuration; the
  // login.php answer carries a refresh token but no token of its own.
  EXPECT_EQ(login[0].header("Authorization"), "Bearer cli-1");
  // Compared as parsed JSON, so the order of keys and the spacing in the body do not matter, but
  // an additional key would fail the test.
  EXPECT_EQ(json::parse(login[0].body), (json{{"email", "demo@x.test"}, {"password", "  pass word "}}));
  EXPECT_EQ(config()["token"], "cli-1");
  EXPECT_EQ(config()["refresh_token"], "new-refresh");
}

// Sign-in reads the run's input, not the process's: in-process, with the
// answers scripted, it signs in and saves the tokens under this run's home.
TEST_F(Auth, LoginRunsInProcessWithScriptedAnswers) {
  // The configuration handed over holds the shop's address and no tokens, while the file still has
  // the old ones from SetUp. Finding the new ones in the file afterwards shows that the run itself
  // wrote them.
  InProcessRun r = runInProcess({"login", "--password-stdin", "--no-telemetry", "--no-audit-log"},
                                "demo@x.test\npass word\n", config::Loaded{.config = {.BaseURL = shop.baseUrl()}});
  ASSERT_EQ(r.status, 0) << r.err;
  // The same wording as from the binary, but expected without colour codes.
  EXPECT_EQ(r.out, kPrompts + "Successfully logged in as Demo (demo@x.test)\nShipping Address: Jl. Sudirman 1\n");
  EXPECT_EQ(json::parse(sent("login.php").at(0).body), (json{{"email", "demo@x.test"}, {"password", "pass word"}}));
  auto saved = config::Load();
  ASSERT_FALSE(saved.error) << saved.error->text();
  EXPECT_EQ(saved.config.Token, "cli-1");
  EXPECT_EQ(saved.config.RefreshToken, "new-refresh");
}

// With piped input and no --password-stdin the password is not taken from the input. The line
// "secret" is there to be read, yet the body must carry an empty password, which the scripted shop
// then refuses with 401.
TEST_F(Auth, WithoutTerminalOrFlagThePasswordIsEmptyAndTheRestOfInputUnread) {
  shop.reply("login.php", 401, R"({"ok":false,"error":"invalid email or password"})");
  auto r = home.run({"login"}, "demo@x.test\nsecret\n");
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(json::parse(sent("login.php").at(0).body)["password"], "");
  EXPECT_EQ(r.err, "\33[31mError: API error: invalid email or password\33[0m\n");
  EXPECT_EQ(r.out, kPrompts + "\nDon't have an account yet? Register at: https://www.lumendra.co.id/daftar\n");
  EXPECT_EQ(sent("refresh.php").size(), 0u) << "a refused sign-in starts no renewal";
  // The old pair must survive: the session token fetched before the refusal, cli-1, is saved only
  // once the sign-in has succeeded.
  EXPECT_EQ(config()["token"], "old-token");
  EXPECT_EQ(config()["refresh_token"], "old-refresh");
}

// Each row is one run of the binary, with the answers it gets and the tokens it must leave. A
// successful sign-in replaces the token, and the refresh token only if the answer brings one; a
// failed or simulated sign-in leaves both as they were.
TEST_F(Auth, LoginOutcomes) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string session_answer, login_answer;  // empty: the fixture's
    std::string out, err;
    int status;
    std::string token, refresh_token;  // the configuration afterwards
  };
  const Case cases[] = {
      {"json leaves the refresh token out",
       {"login", "--json"},
       "",
       "",
       "{\n  \"ok\": true,\n  \"message\": \"Welcome\",\n  \"user\": {\n    \"email\": \"demo@x.test\",\n"
       "    \"name\": \"Demo\",\n    \"phone\": \"0812\",\n    \"address\": \"Jl. Sudirman 1\"\n  },\n"
       "  \"refresh_expires_at\": \"2026-12-31\"\n}\n",
       kPrompts,
       0,
       "cli-1",
       "new-refresh"},
      {"an answer without refresh token keeps the stored one",
       {"login"},
       "",
       R"({"ok":true,"message":"m","user":{"email":"e@x.test","name":"N"}})",
       kPrompts + "\33[32mSuccessfully logged in as N (e@x.test)\33[0m\n",
       "",
       0,
       "cli-1",
       "old-refresh"},
      // A refused sign-in is a missing one (exit status 4), whatever status
      // the shop answered with.
      {"refused with --json: no hint",
       {"login", "--json"},
       "",
       R"({"ok":false,"error":"wrong password"})",
       "",
       kPrompts + "\33[31mError: API error: wrong password\33[0m\n",
       4,
       "old-token",
       "old-refresh"},
      {"refused: where to register",
       {"login"},
       "",
       R"({"ok":false,"error":"wrong password"})",
       kPrompts + "\nDon't have an account yet? Register at: https://www.lumendra.co.id/daftar\n",
       "\33[31mError: API error: wrong password\33[0m\n",
       4,
       "old-token",
       "old-refresh"},
      {"no session token",
       {"login"},
       R"({"ok":false,"error":"busy"})",
       "",
       "",
       "\33[31mError: failed to get CLI session token: API error: busy\33[0m\n",
       1,
       "old-token",
       "old-refresh"},
      {"empty session token",
       {"login"},
       R"({"ok":true,"token":""})",
       "",
       "",
       "\33[31mError: failed to get CLI session token: empty token returned\33[0m\n",
       1,
       "old-token",
       "old-refresh"},
      {"dry run",
       {"login", "--dry-run"},
       "",
       "",
       kPrompts + "\33[32m[dry-run] Login simulated. No session was saved locally.\33[0m\n"
                  "Simulated request: POST login.php\n",
       "",
       0,
       "old-token",
       "old-refresh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed in each round: the rows before may have saved cli-1 or new-refresh and replaced the
    // shop's answers. It has to come before the replies below, which override the defaults it
    // sets.
    SetUp();
    if (!c.session_answer.empty()) shop.reply("session.php", 200, c.session_answer);
    if (!c.login_answer.empty()) shop.reply("login.php", 200, c.login_answer);
    // The input ends after the address. None of the rows passes --password-stdin, so no password
    // line is expected.
    auto r = home.run(c.args, "demo@x.test\n");
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(config()["token"], c.token);
    EXPECT_EQ(config()["refresh_token"], c.refresh_token);
  }
  // The count runs over the whole table, since the shop is the same for all rows: two successes
  // and two refusals make 4, while the two session failures and the dry run add none.
  EXPECT_EQ(sent("login.php").size(), 4u) << "the dry run sends no sign-in, and nothing follows a failed session";
}

// A sign-in the shop pauses after failed attempts says nothing about the
// password: it fails as any other error (exit status 1), with the wait the
// shop gives in its words or in its Retry-After header.
TEST_F(Auth, AThrottledSignInIsNoRefusalAndSaysHowLongToWait) {
  // The rows differ in where the wait is given. If the words already name it, the header must not
  // add it a second time; if only the header has it, "; try again in 7 s" is appended; without
  // either, the shop's words stand alone.
  struct Case {
    const char* name;
    std::string error;        // the shop's words
    std::string retry_after;  // its header; empty: none
    std::string shown;        // the error line's text
  };
  const Case cases[] = {
      {"the wait in the words, as the local shop sends it", "too many failed password attempts; try again in 7 s", "7",
       "API error: too many failed password attempts; try again in 7 s"},
      {"the wait in the header only", "slow down", "7", "API error: slow down; try again in 7 s"},
      {"no wait given", "slow down", "", "API error: slow down"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The handler refers to the row instead of copying it. That holds because the table lives
    // until the test ends and requests are made only inside this loop, where the next round
    // installs a new handler.
    shop.on("login.php", [&c](const Recorded&, httplib::Response& res) {
      res.status = 429;
      if (!c.retry_after.empty()) res.set_header("Retry-After", c.retry_after);
      res.set_content(json{{"ok", false}, {"error", c.error}}.dump(), "application/json");
    });
    // --no-telemetry stands for the plain text form here, so that both rounds pass exactly one
    // additional flag.
    for (const char* output : {"--json", "--no-telemetry"}) {
      auto r = home.run({"login", "--password-stdin", output}, "demo@x.test\nmaybe right\n");
      EXPECT_EQ(r.status, 1) << output;
      // With --json the prompts precede the error on standard error, so the comparison starts at
      // the colour code: after the 18 characters of "Email: Password: " and its newline, or at 0
      // in plain form. Were there no colour code, substr would throw and the test would fail.
      EXPECT_EQ(r.err.substr(r.err.find("\33[31m")), "\33[31mError: " + c.shown + "\33[0m\n") << output;
    }
    EXPECT_EQ(config()["token"], "old-token");
    EXPECT_EQ(config()["refresh_token"], "old-refresh");
  }
}

// A refused sign-in is no expired session: nothing is renewed, nothing
// taken from the configuration, and neither request is sent again (nor
// session.php ever with the stored token).
TEST_F(Auth, ARefusedSignInIsSentOnceAndRenewsNothing) {
  for (const char* refused : {"session.php", "login.php"}) {
    SCOPED_TRACE(refused);
    // A shop of its own for each round, so that the list of requests starts empty and can be
    // compared as a whole, order included.
    FakeShop own;
    own.replyIfAsked("session.php", 200, R"({"ok":true,"token":"cli-1"})");
    // Comes after the default for session.php so that it replaces it when session.php is the one
    // to refuse.
    own.reply(refused, 401, R"({"ok":false,"error":"unauthorized"})");
    // A renewal would succeed if it were tried. It would then show twice, as an additional request
    // in the list and as t2 and r2 in the configuration.
    own.replyIfAsked("refresh.php", 200, R"({"ok":true,"token":"t2","refresh_token":"r2"})");
    home.pointAt(own.baseUrl(), "old-token", "old-refresh");
    auto r = home.run({"login", "--password-stdin"}, "demo@x.test\npw\n");
    EXPECT_EQ(r.status, 4) << "refused";
    std::vector<std::string> sent;
    for (const Recorded& request : own.requests()) sent.push_back(request.line());
    // A refusal at session.php ends the run there, so login.php is expected only in the second
    // round.
    const std::vector<std::string> expected = std::string(refused) == "session.php"
                                                  ? std::vector<std::string>{"GET session.php"}
                                                  : std::vector<std::string>{"GET session.php", "POST login.php"};
    EXPECT_EQ(sent, expected);
    EXPECT_FALSE(own.requests().front().hasHeader("Authorization"));
    EXPECT_EQ(config()["token"], "old-token");
    EXPECT_EQ(config()["refresh_token"], "old-refresh");
  }
}

// Once a password has been read, the process is not dumpable: no core
// file can hold it.
TEST_F(Auth, APasswordIsKeptOutOfCoreDumps) {
  shop.replyIfAsked("account/password.php", 200, R"({"ok":true})");
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string answers;
  };
  const Case cases[] = {
      {"sign-in", {"login", "--password-stdin"}, "demo@x.test\npw\n"},
      {"credentials", {"account", "credentials", "--password-stdin"}, "old pw\nnew pw\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The flag belongs to the process, and the commands run inside this one. Without setting it
    // back to 1 each time, the second case would find the 0 left by the first and pass whatever it
    // did. The call after the loop restores it for the tests that follow.
    ASSERT_EQ(::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0), 0);
    std::vector<std::string> words = c.words;
    words.insert(words.end(), {"--no-telemetry", "--no-audit-log"});
    InProcessRun r =
        runInProcess(words, c.answers, config::Loaded{.config = {.BaseURL = shop.baseUrl(), .Token = "old-token"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
  }
  ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
}

TEST_F(Auth, HelpDocumentsThePasswordFromStandardInput) {
  auto help = home.run({"login", "--help"});
  EXPECT_EQ(help.status, 0);
  // The spacing is part of what is checked, so a longer flag name that shifts the help's columns
  // changes this text as well.
  EXPECT_NE(help.out.find("      --password-stdin   read the password from the next line of standard input instead of "
                          "the terminal\n"),
            std::string::npos)
      << help.out;
  // Asking for help must not even fetch a session token.
  EXPECT_TRUE(shop.requests().empty());
}

TEST_F(Auth, DryRunLoginShowsThePasswordRedacted) {
  // A real password is supplied so that there is something to hide: the simulated payload shows
  // the address as it would be sent but a fixed text for the password.
  auto r = home.run({"login", "--dry-run", "--json", "--password-stdin"}, "demo@x.test\nhunter2\n");
  EXPECT_EQ(r.out,
            "{\n  \"dry_run\": true,\n  \"endpoint\": \"login.php\",\n"
            "  \"message\": \"Login simulated. No session was saved locally.\",\n"
            "  \"method\": \"POST\",\n  \"ok\": true,\n  \"payload\": {\n"
            "    \"email\": \"demo@x.test\",\n    \"password\": \"[redacted]\"\n  }\n}\n");
  EXPECT_EQ(r.err, kPrompts);
  EXPECT_EQ(r.out.find("hunter2"), std::string::npos);
}

// One revocation with the stored token, then both credentials gone. The two leave differently: the
// token stays as an empty string, while the refresh token's key is removed.
TEST_F(Auth, LogoutRevokesAndClearsEveryLocalCredential) {
  shop.reply("revoke.php", 200, R"({"ok":true,"message":"Token revoked"})");
  auto r = home.run({"logout", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\n  \"ok\": true,\n  \"message\": \"Token revoked\"\n}\n");
  auto revoke = sent("revoke.php");
  ASSERT_EQ(revoke.size(), 1u);
  EXPECT_EQ(revoke[0].method, "POST");
  EXPECT_EQ(revoke[0].header("Authorization"), "Bearer old-token");
  EXPECT_EQ(revoke[0].body, "");
  EXPECT_EQ(config()["token"], "");
  EXPECT_FALSE(config().contains("refresh_token"));

  // Both commands now fail on the empty configuration alone, each with exit status 4.
  auto again = home.run({"logout"});
  EXPECT_EQ(again.err, "\33[31mError: not logged in\33[0m\n");
  EXPECT_EQ(again.status, 4);
  auto refresh = home.run({"refresh"});
  EXPECT_EQ(refresh.err, "\33[31mError: no refresh token found; please run 'tarvo login' first\33[0m\n");
  EXPECT_EQ(refresh.status, 4);
  // The revocation is the single request of the whole test; the second logout and the refresh
  // never reached the shop.
  EXPECT_EQ(shop.requests().size(), 1u);
}

// The three runs build on each other: a shop that answers with an error and a dry run both keep
// the tokens, and the last logout can succeed only because they are still there.
TEST_F(Auth, LogoutKeepsTheTokensWhenRevocationFailsOrIsSimulated) {
  shop.reply("revoke.php", 500, R"({"ok":false,"error":"down"})");
  EXPECT_EQ(home.run({"logout"}).err, "\33[31mError: failed to revoke token: API error: down\33[0m\n");
  auto dry = home.run({"logout", "--dry-run"});
  EXPECT_EQ(dry.status, 0);
  EXPECT_EQ(dry.out,
            "\33[32m[dry-run] Logout simulated. Local credentials were kept unchanged.\33[0m\n"
            "Simulated request: POST revoke.php\n");
  EXPECT_EQ(config()["token"], "old-token");
  EXPECT_EQ(config()["refresh_token"], "old-refresh");
  shop.reply("revoke.php", 200, R"({"ok":true})");
  EXPECT_EQ(home.run({"logout"}).out, "\33[32mLogged out and local token cleared\33[0m\n");
}

// A shop that cannot be reached cannot refuse: signing out still leaves no
// credential on this machine, and the failure says the shop kept them.
TEST_F(Auth, LogoutWithTheShopUnreachableClearsTheLocalTokensAndSaysSo) {
  const std::string gone_url = "http://127.0.0.1:1/api/v1/cli";  // nothing listens there
  home.pointAt(gone_url, "old-token", "old-refresh");
  for (const char* output : {"--json", "--no-telemetry"}) {
    auto r = home.run({"logout", output});
    EXPECT_EQ(r.status, 1) << output;
    EXPECT_EQ(r.out, "") << output;
    // rfind with position 0 matches at the start only, so this tests the beginning of the line.
    // What stands between it and the reason checked next is left open.
    EXPECT_EQ(r.err.rfind("\33[31mError: failed to revoke token: POST ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("connection refused; the local tokens were cleared, but the shop could not revoke them\33[0m"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(config()["token"], "");
    EXPECT_FALSE(config().contains("refresh_token"));
    // The run has just cleared the tokens; without putting them back the second round would fail
    // as not logged in and never try the shop.
    home.pointAt(gone_url, "old-token", "old-refresh");
  }
}

// An empty string in the answer counts as no new token, so the stored one stays, and the command
// still reports success.
TEST_F(Auth, RefreshTradesTheStoredRefreshToken) {
  struct Case {
    const char* name;
    std::string answer;
    std::vector<std::string> args;
    std::string out, token, refresh_token;
  };
  const Case cases[] = {
      {"both new",
       R"({"ok":true,"token":"t2","refresh_token":"r2"})",
       {"refresh"},
       "\33[32mRefreshed token and saved to config\33[0m\n",
       "t2",
       "r2"},
      {"json shows ok alone",
       R"({"ok":true,"token":"t2","refresh_token":"r2"})",
       {"refresh", "--json"},
       "{\n  \"ok\": true\n}\n",
       "t2",
       "r2"},
      {"empty answers keep both",
       R"({"ok":true,"token":"","refresh_token":""})",
       {"refresh"},
       "\33[32mRefreshed token and saved to config\33[0m\n",
       "old-token",
       "old-refresh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows before saved t2 and r2, but each request below is expected to carry the old pair.
    SetUp();
    shop.reply("refresh.php", 200, c.answer);
    auto r = home.run(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(config()["token"], c.token);
    EXPECT_EQ(config()["refresh_token"], c.refresh_token);
    // The shop keeps the requests of the earlier rows, so the last one belongs to this run.
    auto refresh = sent("refresh.php").back();
    EXPECT_EQ(refresh.header("Authorization"), "Bearer old-token");
    EXPECT_EQ(json::parse(refresh.body), (json{{"refresh_token", "old-refresh"}}));
  }
}

TEST_F(Auth, RefreshFailuresChangeNothing) {
  shop.reply("refresh.php", 401, R"({"ok":false,"error":"refresh token expired"})");
  auto r = home.run({"refresh"});
  EXPECT_EQ(r.err, "\33[31mError: API error: refresh token expired\33[0m\n");
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(sent("refresh.php").size(), 1u) << "a refused refresh is not itself renewed";
  auto dry = home.run({"refresh", "--dry-run"});
  EXPECT_EQ(dry.out,
            "\33[32m[dry-run] Token refresh simulated. Local credentials were kept unchanged.\33[0m\n"
            "Simulated request: POST refresh.php\n");
  // Still the one request of the refused run: the dry run names refresh.php but does not call it.
  EXPECT_EQ(sent("refresh.php").size(), 1u);
  EXPECT_EQ(config()["token"], "old-token");
  EXPECT_EQ(config()["refresh_token"], "old-refresh");
}

// The text form leaves out the e-mail and date lines when the answer has no such fields, but
// prints "Scopes: " even when empty. The token type, exp and version are not shown there at all.
TEST_F(Auth, SessionShowsWhatTheShopKnows) {
  struct Case {
    const char* name;
    std::string answer;
    std::string out;
  };
  const Case cases[] = {
      {"full",
       R"({"ok":true,"active":true,"token_type":"Bearer","scope":"cart orders","kind":"cli","email":"demo@x.test",)"
       R"("exp":1800000000,"expires_at":"2027-01-15 08:00","created_at":"2026-12-15 08:00","version":2})",
       "\n\33[1;36m=== CLI Session ===\33[0m\nKind: cli\nEmail: demo@x.test\nActive: true\nScopes: cart orders\n"
       "Expires At: 2027-01-15 08:00\nCreated At: 2026-12-15 08:00\n"},
      {"sparse", R"({"ok":true,"active":false,"kind":"cli"})",
       "\n\33[1;36m=== CLI Session ===\33[0m\nKind: cli\nActive: false\nScopes: \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shop.reply("introspect.php", 200, c.answer);
    auto session = home.run({"session"});
    EXPECT_EQ(session.out, c.out);
    EXPECT_EQ(home.run({"whoami"}).out, c.out);
  }
  // Still answered by the sparse row, the last one set. Its missing fields are filled in: empty
  // strings, 0 for the version, and null for exp.
  EXPECT_EQ(home.run({"whoami", "--json"}).out,
            "{\n  \"ok\": true,\n  \"active\": false,\n  \"token_type\": \"\",\n  \"scope\": \"\",\n"
            "  \"kind\": \"cli\",\n  \"email\": \"\",\n  \"exp\": null,\n  \"expires_at\": \"\",\n"
            "  \"created_at\": \"\",\n  \"version\": 0\n}\n");
  auto introspect = sent("introspect.php").back();
  EXPECT_EQ(introspect.method, "GET");
  EXPECT_EQ(introspect.header("Authorization"), "Bearer old-token");

  // The refresh token alone does not count as being signed in, and it is not traded for a token
  // here either.
  home.pointAt(shop.baseUrl(), "", "old-refresh");
  auto signed_out = home.run({"session"});
  EXPECT_EQ(signed_out.err, "\33[31mError: no local token found. Run 'tarvo login' first\33[0m\n");
  EXPECT_EQ(signed_out.status, 4);
  // Two rows with two commands each make 4, and the --json run is the fifth; the signed-out run
  // sent nothing.
  EXPECT_EQ(sent("introspect.php").size(), 5u);
}

}  // namespace
}  // namespace tarvo::testing
