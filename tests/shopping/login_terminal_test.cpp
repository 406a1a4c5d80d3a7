// Sign-in at a real terminal: the binary runs on a pseudo-terminal, the
// test types as a user would and watches the terminal's echo flag.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "fake_shop.h"
#include "run_tarvo.h"

namespace tarvo::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Limits both a whole wait and a single poll. The deadline is checked before each read, so a read
// begun just before 10 s can stretch the wait to nearly 20 s.
constexpr auto kPatience = 10s;

// Runs the program as the child of a pseudo-terminal whose master side the test holds. A test
// calls start(), then alternates readUntil() and type(), and ends with finish(), which collects
// the exit status. Everything the terminal shows gathers in screen_, including the echo of typed
// keys.
class LoginAtTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old token tells the outcomes apart: a finished sign-in leaves "cli-1" in the config, an
    // interrupted one leaves "old-token".
    home.pointAt(shop.baseUrl(), "old-token", "old-refresh");
    shop.reply("session.php", 200, R"({"ok":true,"token":"cli-1"})");
    shop.reply("login.php", 200,
               R"({"ok":true,"message":"Welcome","user":{"email":"demo@x.test","name":"Demo"},"refresh_token":"r2"})");
  }

  void TearDown() override {
    // finish() sets pid_ to -1, so this only ends a child that a failed test left running.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  // Starts tarvo with its standard streams on a new pseudo-terminal.
  void start(const std::vector<std::string>& args) {
    // argv and envp hold pointers into these strings, so both vectors must stay alive and
    // unchanged until execve(). All of it is built before the fork, which leaves the child nothing
    // to do but exec.
    std::vector<std::string> words{TARVO_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    // The child gets just these variables and inherits none from the test run, so the user's own
    // home and settings play no part.
    std::vector<std::string> env{"HOME=" + home.dir(), "TARVO_TELEMETRY=0", "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    std::vector<char*> argv, envp;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Returns twice: the parent gets the master side in master_, the child gets 0 and has the new
    // terminal as its controlling terminal and standard streams.
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      ::execve(TARVO_BINARY, argv.data(), envp.data());
      ::_exit(127);
    }
  }

  // Reads the terminal until `text` has appeared; false when it does not come.
  bool readUntil(const std::string& text) {
    // Searches all output since the start, so text that has already appeared matches at once
    // without reading.
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (screen_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || !readSome()) return false;
    }
    return true;
  }

  void type(const std::string& keys) { ASSERT_EQ(::write(master_, keys.data(), keys.size()), (ssize_t)keys.size()); }

  bool echoOn() const {
    // The master side reports the settings the program changes on its own side, so echo can be
    // watched from here.
    termios settings{};
    EXPECT_EQ(::tcgetattr(master_, &settings), 0);
    return (settings.c_lflag & ECHO) != 0;
  }

  // The program switches echo off right after writing the prompt.
  bool echoBecomes(bool on) const {
    // Polls because the prompt can be read a moment before echo goes off; a single check could
    // come too early.
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (echoOn() != on) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  // Reads the terminal to its end and returns the wait status.
  int finish() {
    // Reads before waiting: a child with more output than the terminal can buffer would block in
    // its write and never exit.
    while (readSome()) {
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // The process is reaped and its number may be reused, so TearDown must not signal it.
    pid_ = -1;
    return status;
  }

  std::vector<Recorded> sent(const std::string& endpoint) const {
    std::vector<Recorded> matching;
    for (const auto& r : shop.requests())
      if (r.path == endpoint) matching.push_back(r);
    return matching;
  }

  FakeShop shop;
  TarvoHome home;
  std::string screen_;

 private:
  bool readSome() {
    pollfd fd{master_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) <= 0) return false;
    char buf[4096];
    ssize_t n = ::read(master_, buf, sizeof buf);  // EIO once the program has closed the terminal
    if (n <= 0) return false;
    screen_.append(buf, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
};

TEST_F(LoginAtTerminal, ThePasswordIsTypedUnseenAndEchoComesBack) {
  start({"login"});
  ASSERT_TRUE(readUntil("Email: ")) << screen_;
  EXPECT_TRUE(echoOn());
  // Enter sends a carriage return, which the terminal turns into a newline for the program. The
  // spaces around the address must be gone from the login request, while the leading space of the
  // password below must survive.
  type("  demo@x.test \r");
  ASSERT_TRUE(readUntil("Password: ")) << screen_;
  EXPECT_TRUE(echoBecomes(false)) << "echo stays on while the password is typed";
  type(" s3cret pw\r");
  int status = finish();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << screen_;
  EXPECT_TRUE(echoOn());
  EXPECT_NE(screen_.find("demo@x.test \r\n"), std::string::npos) << "the e-mail address is echoed";
  EXPECT_EQ(screen_.find("s3cret"), std::string::npos) << screen_;
  // Matching the prompt, the line break and the message in one piece shows that nothing was echoed
  // between them, not even a part of the password.
  EXPECT_NE(screen_.find("Password: \r\n\33[32mSuccessfully logged in as Demo (demo@x.test)"), std::string::npos)
      << screen_;
  auto login = sent("login.php");
  ASSERT_EQ(login.size(), 1u);
  EXPECT_EQ(json::parse(login[0].body), (json{{"email", "demo@x.test"}, {"password", " s3cret pw"}}));
  EXPECT_EQ(json::parse(home.readConfig())["token"], "cli-1");
}

TEST_F(LoginAtTerminal, InterruptingThePasswordPromptRestoresEcho) {
  start({"login"});
  ASSERT_TRUE(readUntil("Email: ")) << screen_;
  type("demo@x.test\r");
  ASSERT_TRUE(readUntil("Password: ")) << screen_;
  ASSERT_TRUE(echoBecomes(false));
  // No Enter follows, so the interrupt arrives while the password is still being typed. The
  // terminal turns byte 3 into SIGINT for the program in its foreground.
  type("half");
  type("\x03");  // ctrl+c
  int status = finish();
  // The program must die of the signal itself, after restoring echo, rather than exit with a code,
  // so that its caller can tell it was interrupted.
  ASSERT_TRUE(WIFSIGNALED(status)) << screen_;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_TRUE(echoOn()) << "an interrupted prompt must not leave the terminal without echo";
  EXPECT_TRUE(sent("login.php").empty());
  EXPECT_EQ(json::parse(home.readConfig())["token"], "old-token");
}

TEST_F(LoginAtTerminal, PasswordFromStandardInputLeavesTheTerminalAlone) {
  start({"login", "--password-stdin"});
  ASSERT_TRUE(readUntil("Email: ")) << screen_;
  type("demo@x.test\r");
  ASSERT_TRUE(readUntil("Password: ")) << screen_;
  // Standard input is still the terminal here, but with this option the program must not touch the
  // echo flag.
  EXPECT_TRUE(echoOn());
  type("typed pw\r");
  int status = finish();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << screen_;
  EXPECT_EQ(json::parse(sent("login.php").at(0).body)["password"], "typed pw");
}

}  // namespace
}  // namespace tarvo::testing
