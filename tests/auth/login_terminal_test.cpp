// Sign-in at a real terminal: the binary runs on a pseudo-terminal, the
// test types as a user would and watches the terminal's echo flag.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "fake_shop.h"
#include "run_tarvo.h"
#include "terminal.h"

namespace tarvo::testing {
namespace {

using nlohmann::json;

// The tests share one course: the sign-in is driven up to the password prompt, the test waits for
// the echo it expects, types, and lets the program finish before it looks at the screen, the
// requests and the configuration.
class LoginAtTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    home.pointAt(shop.baseUrl(), "old-token", "old-refresh");
    shop.replyIfAsked("session.php", 200, R"({"ok":true,"token":"cli-1"})");
    shop.replyIfAsked(
        "login.php", 200,
        R"({"ok":true,"message":"Welcome","user":{"email":"demo@x.test","name":"Demo"},"refresh_token":"r2"})");
  }

  // Starts the sign-in and answers the e-mail prompt.
  std::unique_ptr<Terminal> signInUpToThePassword(const std::vector<std::string>& args,
                                                  Terminal::Attach attach = Terminal::Attach::session) {
    auto terminal = std::make_unique<Terminal>(
        args, std::vector<std::string>{"HOME=" + home.dir(), "TARVO_TELEMETRY=0", "PATH=/usr/bin:/bin"}, attach);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns one. After a failure the steps below still run.
    EXPECT_TRUE(terminal->started());
    EXPECT_TRUE(terminal->readUntil("Email: ")) << terminal->screen();
    EXPECT_TRUE(terminal->echoOn());
    // A carriage return is what the Enter key sends; the terminal turns it into the newline that
    // ends the line. The blanks around the address are to be trimmed by the program.
    terminal->type("  demo@x.test \r");
    // The prompt being visible does not mean echo is off yet, so callers that type a hidden
    // password wait for that themselves.
    EXPECT_TRUE(terminal->readUntil("Password: ")) << terminal->screen();
    return terminal;
  }

  std::vector<Recorded> sent(const std::string& endpoint) const { return shop.requestsTo(endpoint); }

  FakeShop shop;
  TarvoHome home;
};

TEST_F(LoginAtTerminal, ThePasswordIsTypedUnseenAndEchoComesBack) {
  auto terminal = signInUpToThePassword({"login"});
  // Must come before typing: it is the terminal that echoes, at the moment a key arrives, so a
  // password typed too early would appear on the screen whatever the program did later.
  EXPECT_TRUE(terminal->echoBecomes(false)) << "echo stays on while the password is typed";
  terminal->type(" s3cret pw\r");
  int status = terminal->finish();
  const std::string& screen = terminal->screen();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << screen;
  EXPECT_TRUE(terminal->echoOn());
  EXPECT_NE(screen.find("demo@x.test \r\n"), std::string::npos) << "the e-mail address is echoed";
  EXPECT_EQ(screen.find("s3cret"), std::string::npos) << screen;
  // Nothing may stand between the prompt and the line end, not even asterisks. The terminal shows
  // each newline as \r\n.
  EXPECT_NE(screen.find("Password: \r\n\33[32mSuccessfully logged in as Demo (demo@x.test)"), std::string::npos)
      << screen;
  auto login = sent("login.php");
  ASSERT_EQ(login.size(), 1u);
  EXPECT_EQ(json::parse(login[0].body), (json{{"email", "demo@x.test"}, {"password", " s3cret pw"}}));
  EXPECT_EQ(json::parse(home.readConfig())["token"], "cli-1");
}

TEST_F(LoginAtTerminal, InterruptingThePasswordPromptRestoresEcho) {
  auto terminal = signInUpToThePassword({"login"});
  ASSERT_TRUE(terminal->echoBecomes(false));
  terminal->type("half");
  // The terminal turns this byte into SIGINT for its foreground program, which works because the
  // default attachment makes it the program's controlling terminal.
  terminal->type("\x03");  // ctrl+c
  int status = terminal->finish();
  // The program has to die of the signal, not exit with a status, so that a calling shell can tell
  // it was interrupted.
  ASSERT_TRUE(WIFSIGNALED(status)) << terminal->screen();
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_TRUE(terminal->echoOn()) << "an interrupted prompt must not leave the terminal without echo";
  EXPECT_TRUE(sent("login.php").empty());
  EXPECT_EQ(json::parse(home.readConfig())["token"], "old-token");
}

// ctrl+z at the password prompt, then `fg`: while stopped the shell has
// its terminal as it was, echo on; once continued the rest of the password
// is typed unseen again, even after a shell that left echo on.
TEST_F(LoginAtTerminal, AStopAtThePasswordPromptGivesEchoBackAndTakesItAgain) {
  // Attached as a job because the kernel does not let SIGTSTP stop a process group that is
  // orphaned, as that of a session leader is. As a job it has its parent in the same session but
  // in another group.
  auto terminal = signInUpToThePassword({"login"}, Terminal::Attach::job);
  ASSERT_TRUE(terminal->echoBecomes(false));
  terminal->type("first");
  ASSERT_TRUE(terminal->stop());
  EXPECT_TRUE(terminal->echoOn()) << "a stopped prompt must leave the terminal with echo";
  terminal->setEcho(true);  // the shell's own mode
  terminal->resume();
  EXPECT_TRUE(terminal->echoBecomes(false)) << "echo stays on after the prompt is continued";
  terminal->type("-half\r");
  int status = terminal->finish();
  const std::string& screen = terminal->screen();
  ASSERT_TRUE(WIFEXITED(status)) << screen;
  EXPECT_EQ(WEXITSTATUS(status), 0) << screen;
  EXPECT_TRUE(terminal->echoOn());
  // Only what was typed after the stop is looked for here. The body below shows that "first",
  // typed before it without Enter, was not lost: the two parts arrive joined as "first-half".
  EXPECT_EQ(screen.find("half"), std::string::npos) << screen;
  EXPECT_EQ(json::parse(sent("login.php").at(0).body)["password"], "first-half");
}

TEST_F(LoginAtTerminal, PasswordFromStandardInputLeavesTheTerminalAlone) {
  auto terminal = signInUpToThePassword({"login", "--password-stdin"});
  // For sign-in the flag means reading a plain line, so echo stays on even at a terminal. The
  // credentials command in the next test is given the same flag and yet hides what is typed.
  EXPECT_TRUE(terminal->echoOn());
  terminal->type("typed pw\r");
  int status = terminal->finish();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << terminal->screen();
  EXPECT_EQ(json::parse(sent("login.php").at(0).body)["password"], "typed pw");
}

// Both passwords of a credentials change typed at the terminal stay unseen,
// as the sign-in's does; the terminal gets its echo back afterwards.
TEST_F(LoginAtTerminal, CredentialPasswordsTypedAtTheTerminalAreUnseen) {
  shop.reply("account/password.php", 200, R"({"ok":true,"message":"Credentials updated."})");
  Terminal terminal({"account", "credentials", "--password-stdin"},
                    {"HOME=" + home.dir(), "TARVO_TELEMETRY=0", "PATH=/usr/bin:/bin"});
  ASSERT_TRUE(terminal.started());
  EXPECT_TRUE(terminal.echoBecomes(false)) << "echo stays on while the passwords are typed";
  // Both lines are typed at once, so the second waits in the terminal while the first is read.
  // Switching modes between the two must neither discard it nor let it be echoed.
  terminal.type("Old1 pass\rNew2 pass\r");
  int status = terminal.finish();
  const std::string& screen = terminal.screen();
  ASSERT_TRUE(WIFEXITED(status)) << screen;
  EXPECT_EQ(WEXITSTATUS(status), 0) << screen;
  EXPECT_TRUE(terminal.echoOn());
  // Lower-case "pass" occurs in both typed passwords, so one search covers the two.
  EXPECT_EQ(screen.find("pass"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Credentials updated."), std::string::npos) << screen;
  auto change = sent("account/password.php");
  ASSERT_EQ(change.size(), 1u);
  json body = json::parse(change[0].body);
  EXPECT_EQ(body["current_password"], "Old1 pass");
  EXPECT_EQ(body["new_password"], "New2 pass");
}

}  // namespace
}  // namespace tarvo::testing
