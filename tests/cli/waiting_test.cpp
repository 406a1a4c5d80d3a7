// Waiting on a slow shop, on the real binary: a spinner names the wait on
// a terminal once it has lasted 300 ms and is blanked before the answer is
// printed; nothing of it reaches a pipe; Ctrl-C abandons the wait and the
// command exits 130.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "cmd/root.h"
#include "fake_shop.h"
#include "run_tarvo.h"
#include "styled.h"
#include "terminal.h"
#include "ui/output.h"

namespace tarvo::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kResults =
    R"({"ok":true,"page":1,"results":[{"id":"TM279","name":"Bor","brand":"Makita","type":"HP","price":1,"status":"24"}]})";
const std::string kSpinnerText = "Loading search results…";
// How the spinner's line is blanked: its width (frame, space, text) and
// two columns more for the "^C" a terminal echoes, between carriage returns.
const std::string kBlankedLine = "\r" + std::string(2 + 22 + 1 + 2, ' ') + "\r";

class Waits : public ::testing::Test {
 protected:
  void SetUp() override { home.pointAt(shop.baseUrl()); }
  void TearDown() override { released = true; }

  // search.php answers after `delay`, or as soon as the test is over.
  void answerSearchAfter(std::chrono::milliseconds delay, std::function<void()> on_arrival = {}) {
    shop.on("search.php", [this, delay, on_arrival](const Recorded&, httplib::Response& res) {
      if (on_arrival) on_arrival();
      for (auto until = Clock::now() + delay; !released && Clock::now() < until;) std::this_thread::sleep_for(5ms);
      res.set_content(kResults, "application/json");
    });
  }

  std::unique_ptr<Terminal> searchAtATerminal(Terminal::Shape shape = {}, std::vector<std::string> flags = {}) const {
    // No pager: a narrow terminal makes the table taller than the screen,
    // and the spinner is what is watched here.
    std::vector<std::string> args{"search", "drill", "--no-audit-log", "--no-pager"};
    args.insert(args.end(), flags.begin(), flags.end());
    return std::make_unique<Terminal>(
        args, std::vector<std::string>{"HOME=" + home.dir(), "TARVO_TELEMETRY=0", "PATH=/usr/bin:/bin", "LANG=C.UTF-8"},
        Terminal::Attach::session, shape);
  }

  std::atomic<bool> released{false};
  FakeShop shop;
  TarvoHome home;
};

TEST_F(Waits, ASlowAnswerShowsTheSpinnerUntilItComes) {
  answerSearchAfter(900ms);
  auto terminal = searchAtATerminal();
  int status = terminal->finish();
  const std::string& screen = terminal->screen();
  ASSERT_TRUE(WIFEXITED(status)) << screen;
  EXPECT_EQ(WEXITSTATUS(status), 0) << screen;
  EXPECT_EQ(screen.find("\r⠋ " + kSpinnerText), 0u) << "the spinner opens the screen: " << screen;
  EXPECT_NE(screen.find("⠙ " + kSpinnerText), std::string::npos) << "it turns while the wait goes on";
  size_t last_frame = screen.rfind(kSpinnerText);
  size_t blanked = screen.find(kBlankedLine, last_frame);
  size_t table = screen.find("| ID ");
  ASSERT_NE(table, std::string::npos) << screen;
  EXPECT_LT(blanked, table) << "the line is blanked before the answer is printed: " << screen;
  EXPECT_EQ(screen.find(kSpinnerText, blanked), std::string::npos);
}

TEST_F(Waits, AQuickAnswerOrAPipeShowsNothing) {
  answerSearchAfter(30ms);
  auto terminal = searchAtATerminal();
  int status = terminal->finish();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(terminal->screen().find("Loading"), std::string::npos) << terminal->screen();
  EXPECT_EQ(terminal->screen().find("+----"), 0u) << "the answer is all the screen shows";

  answerSearchAfter(700ms);
  RunResult piped = home.run({"search", "drill"});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "") << "standard error is no terminal: no spinner";
}

// A script capturing a command's output at a terminal: the spinner and its
// blanking stay on standard error, so the capture holds the document alone.
TEST_F(Waits, StandardOutputPipedHoldsOnlyTheDocument) {
  answerSearchAfter(900ms);
  auto terminal = searchAtATerminal({.output_to_pipe = true}, {"--jq", ".results[0].id"});
  int status = terminal->finish();
  const std::string& screen = terminal->screen();
  ASSERT_TRUE(WIFEXITED(status)) << screen;
  EXPECT_EQ(WEXITSTATUS(status), 0) << screen;
  EXPECT_EQ(terminal->output(), "TM279\n");
  size_t last_frame = screen.rfind(kSpinnerText);
  ASSERT_NE(last_frame, std::string::npos) << "the spinner was on the terminal: " << screen;
  size_t blanked = screen.find(kBlankedLine, last_frame);
  ASSERT_NE(blanked, std::string::npos) << "and blanked there: " << screen;
  EXPECT_EQ(screen.substr(blanked), kBlankedLine) << "last";
}

// The lines a terminal is given, between carriage returns and line feeds.
std::vector<std::string> linesDrawn(const std::string& screen) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < screen.size()) {
    size_t end = std::min(screen.find_first_of("\r\n", start), screen.size());
    if (end > start) lines.push_back(screen.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// On a narrow terminal the spinner's line is cut to fit, the "^C" of an
// interruption included, so that it never wraps onto a line it cannot
// blank; on one too narrow for a few letters of it, there is none.
TEST_F(Waits, TheSpinnerKeepsWithinANarrowTerminal) {
  struct Case {
    const char* what;
    unsigned short columns;
    const char* label_shown;  // after the frame and a space; none drawn when null
    bool interrupted;
  };
  const Case cases[] = {
      {"16 columns", 16, "Loading se…", false},
      {"8 columns", 8, nullptr, false},
      // Last: the shop holds its answer back until the test ends.
      {"16 columns, with ctrl+c echoed", 16, "Loading se…", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    answerSearchAfter(c.interrupted ? 20s : 900ms);
    auto terminal = searchAtATerminal({.columns = c.columns});
    if (c.interrupted) {
      ASSERT_TRUE(terminal->readUntil(c.label_shown)) << terminal->screen();
      terminal->type("\x03");
    }
    int status = terminal->finish();
    const std::string& screen = terminal->screen();
    ASSERT_TRUE(WIFEXITED(status)) << screen;
    EXPECT_EQ(WEXITSTATUS(status), c.interrupted ? 130 : 0) << screen;
    size_t after = screen.find(c.interrupted ? "\33[31mError" : "+--");
    ASSERT_NE(after, std::string::npos) << screen;
    const std::string waiting = screen.substr(0, after);
    if (!c.label_shown) {
      EXPECT_EQ(waiting, "");
      continue;
    }
    for (std::string line : linesDrawn(waiting)) {
      EXPECT_LT(ui::displayWidth(line), c.columns) << line;
      if (line.ends_with("^C")) line.resize(line.size() - 2);
      if (line.find_first_not_of(' ') == std::string::npos) continue;
      EXPECT_EQ(ui::safe(line), line) << "whole characters only";
      EXPECT_EQ(ui::displayWidth(line.substr(0, line.find(' '))), 1u) << "one frame: " << line;
      EXPECT_EQ(line.substr(line.find(' ') + 1), c.label_shown);
    }
  }
}

TEST_F(Waits, CtrlCAtTheTerminalAbandonsTheWait) {
  answerSearchAfter(20s);
  auto terminal = searchAtATerminal();
  ASSERT_TRUE(terminal->readUntil(kSpinnerText)) << terminal->screen();
  auto interrupted_at = Clock::now();
  terminal->type("\x03");
  int status = terminal->finish();
  EXPECT_LT(Clock::now() - interrupted_at, 3s) << "the shop's silence is not waited out";
  const std::string& screen = terminal->screen();
  ASSERT_TRUE(WIFEXITED(status)) << screen;
  EXPECT_EQ(WEXITSTATUS(status), 130);
  size_t blanked = screen.find(kBlankedLine, screen.rfind(kSpinnerText));
  ASSERT_NE(blanked, std::string::npos) << screen;
  EXPECT_EQ(screen.substr(blanked + kBlankedLine.size()), "\33[31mError: interrupted\33[0m\r\n");
}

TEST_F(Waits, SigintWithoutATerminalEndsTheWaitWith130) {
  std::atomic<pid_t> tarvo{0};
  answerSearchAfter(20s, [&tarvo] { ::kill(tarvo.load(), SIGINT); });
  auto started_at = Clock::now();
  RunResult r = home.run({"search", "drill", "--no-audit-log"}, "", {}, [&tarvo](pid_t pid) { tarvo = pid; });
  EXPECT_LT(Clock::now() - started_at, 3s);
  EXPECT_EQ(r.status, 130);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, red("interrupted"));
}

// Every command that talks to the shop says what it waits for; only the
// ones that never wait fall back to the general label (tarvo mcp's calls
// are runs of their own commands).
TEST(WaitLabels, EveryShopCommandNamesItsWait) {
  cmd::ReadOnlyTree tree;
  const std::string_view general = cli::kAnyWait;
  std::vector<const cli::Command*> pending = {&tree.root()};
  size_t named = 0;
  while (!pending.empty()) {
    const cli::Command* command = pending.back();
    pending.pop_back();
    for (const auto& child : command->children()) pending.push_back(child.get());
    const std::string path = command->path();
    bool never_waits = path == "tarvo" || path == "tarvo tui" || path == "tarvo mcp" ||
                       path.starts_with("tarvo help") || path.starts_with("tarvo completion") ||
                       path.starts_with("tarvo config");
    if (!command->runnable() || never_waits) continue;
    EXPECT_NE(command->waitLabel(), general) << path;
    ++named;
  }
  EXPECT_GT(named, 40u);
  // A command without a label of its own takes its group's.
  auto waitOf = [&tree](std::vector<std::string> words) {
    auto parsed = cli::parse(tree.root(), words);
    return parsed ? std::string(parsed->command->waitLabel()) : parsed.error().text();
  };
  EXPECT_EQ(waitOf({"account", "address", "add"}), "Updating your addresses");
  EXPECT_EQ(waitOf({"address", "add"}), "Updating your addresses");
  EXPECT_EQ(waitOf({"cart", "view"}), "Loading your cart");
  EXPECT_EQ(waitOf({"cart", "add", "PA202"}), "Updating your cart");
}

}  // namespace
}  // namespace tarvo::testing
