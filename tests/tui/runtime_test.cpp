// The runtime: the update side without a terminal, then the whole loop on a
// pseudo-terminal (keys, a background result, resize, quit, SIGTERM, an
// exception, a crash), checking that the terminal mode comes back.
#include "tui/runtime.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "demo_model.h"

namespace tarvo::tui {
namespace {

using demo::DemoModel;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

KeyMsg key(const std::string& name) { return KeyMsg{.name = name, .text = name.size() == 1 ? name : ""}; }

TEST(ProgramTest, KeysTaskResultsResizeAndQuit) {
  DemoModel model;
  Program<DemoModel> program(model, 2);
  ASSERT_TRUE(program.start());
  ASSERT_TRUE(program.awaitResults(milliseconds(2000)));
  EXPECT_EQ(model.fetched(), "initial");
  EXPECT_TRUE(program.dispatch(key("+")));
  EXPECT_TRUE(program.dispatch(key("+")));
  EXPECT_TRUE(program.dispatch(ResizeMsg{100, 30}));
  EXPECT_TRUE(program.dispatch(key("f")));  // the task captured count 2
  EXPECT_TRUE(program.dispatch(key("+")));
  ASSERT_TRUE(program.awaitResults(milliseconds(2000)));
  EXPECT_EQ(model.fetched(), "payload 2");
  EXPECT_TRUE(program.dispatch(key("down")));  // not the model's key: goes to the list
  EXPECT_EQ(model.list().index(), 1u);
  EXPECT_NE(program.view().find("count=3 fetched=payload 2 size=100x30 key=down"), std::string::npos);
  EXPECT_FALSE(program.dispatch(key("q")));  // the list's quit key ends the program
}

TEST(ProgramTest, AStuckTaskBlocksNeitherTheUiNorOtherTasks) {
  std::promise<void> release;
  DemoModel model(release.get_future().share());
  {
    Program<DemoModel> program(model, 2);
    program.dispatch(key("s"));
    program.dispatch(key("f"));
    ASSERT_TRUE(program.awaitResults(milliseconds(2000)));
    EXPECT_EQ(model.fetched(), "payload 0");
    EXPECT_FALSE(program.dispatch(key("ctrl+c")));
  }  // destroying the program does not wait for the stuck task
  release.set_value();
}

TEST(ProgramTest, AFailingTaskIsReported) {
  DemoModel model;
  Program<DemoModel> program(model, 1);
  program.dispatch(key("t"));
  ASSERT_TRUE(program.awaitResults(milliseconds(2000)));
  EXPECT_EQ(program.taskFailure(), "task failure");
}

TEST(RunTest, WithoutATerminalStartingFailsAndWritesNothing) {
  int in[2], out[2];
  ASSERT_EQ(pipe2(in, O_NONBLOCK), 0);
  ASSERT_EQ(pipe2(out, O_NONBLOCK), 0);
  DemoModel model;
  Status status = tui::Run(model, {.input_fd = in[0], .output_fd = out[1]});
  ASSERT_TRUE(status);
  EXPECT_EQ(status->text(), "the terminal UI needs a terminal: standard input and output must both be terminals");
  char byte;
  EXPECT_EQ(read(out[0], &byte, 1), -1);  // nothing was written
  for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
}

// A pseudo-terminal whose output is collected on a thread, as a terminal
// emulator would read it.
class PtyTest : public testing::Test {
 protected:
  void SetUp() override {
    winsize size{.ws_row = 30, .ws_col = 100};
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    ASSERT_EQ(tcgetattr(slave_, &cooked_), 0);
    reader_ = std::thread([this] {
      char buffer[4096];
      ssize_t n;
      while ((n = read(master_, buffer, sizeof buffer)) > 0) {
        std::lock_guard lock(mu_);
        output_.append(buffer, static_cast<size_t>(n));
      }
    });
  }
  void TearDown() override {
    close(slave_);
    reader_.join();  // reading the master fails once the slave is closed
    close(master_);
  }

  void start(DemoModel& model, RunOptions options = {}) {
    options.input_fd = options.output_fd = slave_;
    result_ = outcome_.get_future();
    runner_ = std::thread([this, &model, options] { outcome_.set_value(tui::Run(model, options)); });
  }
  // To the UI thread, as a terminal's signals may reach any thread.
  void signal(int signal_number) { pthread_kill(runner_.native_handle(), signal_number); }
  void type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  bool seen(const std::string& text, milliseconds limit = milliseconds(3000)) {
    auto end = steady_clock::now() + limit;
    while (steady_clock::now() < end) {
      {
        std::lock_guard lock(mu_);
        if (output_.find(text) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(milliseconds(5));
    }
    return false;
  }
  Status finish(milliseconds limit = milliseconds(2000)) {
    EXPECT_EQ(result_.wait_for(limit), std::future_status::ready);
    runner_.join();
    return result_.get();
  }
  void expectRestored() {
    termios now{};
    ASSERT_EQ(tcgetattr(slave_, &now), 0);
    EXPECT_EQ(now.c_lflag, cooked_.c_lflag);
    EXPECT_TRUE(now.c_lflag & ECHO);
    EXPECT_TRUE(now.c_lflag & ICANON);
    EXPECT_TRUE(now.c_oflag & OPOST);
    ASSERT_TRUE(seen("\x1b[?1049l"));  // the reader may still be catching up
    std::lock_guard lock(mu_);
    size_t entered = output_.find("\x1b[?1049h");
    size_t left = output_.rfind("\x1b[?1049l");
    ASSERT_NE(entered, std::string::npos);
    ASSERT_NE(left, std::string::npos);
    EXPECT_LT(entered, left);
    EXPECT_NE(output_.find("\x1b[?25h", entered), std::string::npos);  // cursor shown again
  }

  int master_ = -1;
  int slave_ = -1;
  termios cooked_{};
  std::thread reader_;
  std::mutex mu_;
  std::string output_;
  std::promise<Status> outcome_;
  std::future<Status> result_;
  std::thread runner_;
};

TEST_F(PtyTest, KeysResultResizeAndQuitWhileATaskIsStuck) {
  std::promise<void> release;
  DemoModel model(release.get_future().share());
  start(model);
  ASSERT_TRUE(seen("fetched=initial size=100x30"));
  type("++f");
  ASSERT_TRUE(seen("count=2 fetched=payload 2"));
  winsize smaller{.ws_row = 20, .ws_col = 80};
  ASSERT_EQ(ioctl(slave_, TIOCSWINSZ, &smaller), 0);
  signal(SIGWINCH);
  ASSERT_TRUE(seen("size=80x20"));
  type("\x1b[B");  // down arrow reaches the list as "down"
  ASSERT_TRUE(seen("key=down"));
  type("s");  // a task that will not answer
  auto pressed = steady_clock::now();
  type("q");
  EXPECT_FALSE(finish());
  EXPECT_LT(steady_clock::now() - pressed, milliseconds(1000));
  expectRestored();
  release.set_value();
}

TEST_F(PtyTest, LoneEscapeIsTheEscKeyAfterAShortWait) {
  DemoModel model;
  start(model);
  ASSERT_TRUE(seen("size=100x30"));
  type("\x1b");  // the list's quit key
  EXPECT_FALSE(finish());
  expectRestored();
}

// A paste over a slow link, its pieces further apart than the escape
// delay: q, enter and ctrl+c inside stay text. A paste whose end marker
// never comes is given up after the paste wait, and keys work again.
TEST_F(PtyTest, APasteInPiecesStaysTextAndAnUnfinishedOneIsGivenUp) {
  DemoModel model;
  start(model, {.paste_timeout_ms = 500});
  ASSERT_TRUE(seen("size=100x30"));
  for (std::string_view piece : {"\x1b[200~q", "\r\x03+", "\x1b[20", "1~"}) {
    type(piece);
    std::this_thread::sleep_for(milliseconds(100));
  }
  ASSERT_TRUE(seen("key=[q"));
  type("\x1b[200~ab");
  EXPECT_FALSE(seen("key=[ab]", milliseconds(250)));
  EXPECT_TRUE(seen("key=[ab]"));
  type("+");
  EXPECT_TRUE(seen("count=1 fetched=initial size=100x30 key=+"));  // the pasted + did not count
  type("q");
  EXPECT_FALSE(finish());
  expectRestored();
}

TEST_F(PtyTest, SigtermEndsNormallyAndRestores) {
  DemoModel model;
  start(model);
  ASSERT_TRUE(seen("size=100x30"));
  signal(SIGTERM);
  EXPECT_FALSE(finish());
  expectRestored();
}

TEST_F(PtyTest, AnExceptionInUpdateIsAnErrorAndRestores) {
  DemoModel model;
  start(model);
  ASSERT_TRUE(seen("size=100x30"));
  type("x");
  Status status = finish();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->text(), "the terminal UI stopped: demo failure");
  expectRestored();
}

// The demo program on a pseudo-terminal of its own, for ways out that end
// the process.
class DemoProcess {
 public:
  DemoProcess() {
    winsize size{.ws_row = 30, .ws_col = 100};
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      execl(TUI_DEMO, TUI_DEMO, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~DemoProcess() {
    if (master_ >= 0) close(master_);
  }

  pid_t pid() const { return pid_; }
  int master() const { return master_; }
  const std::string& output() const { return output_; }

  // Reads the terminal until `text` shows up or `limit` passes.
  bool readUntil(const std::string& text, milliseconds limit = milliseconds(3000)) {
    auto end = steady_clock::now() + limit;
    char buffer[4096];
    while (steady_clock::now() < end && output_.find(text) == std::string::npos) {
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, 50) != 1) continue;
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      output_.append(buffer, static_cast<size_t>(n));
    }
    return output_.find(text) != std::string::npos;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  std::string output_;
};

TEST(CrashTest, EndingSignalsRestoreTheTerminalBeforeTheyKill) {
  struct Case {
    const char* key;
    int send;  // sent twice after the key, unless 0
    int killed_by;
  };
  const Case cases[] = {
      {"!", 0, SIGSEGV},        // a crash
      {"a", 0, SIGABRT},        // std::terminate
      {"w", SIGTERM, SIGTERM},  // the UI thread stuck in Update: the second SIGTERM ends it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    DemoProcess demo;
    ASSERT_GT(demo.pid(), 0);
    ASSERT_TRUE(demo.readUntil("size=100x30"));
    ASSERT_EQ(write(demo.master(), c.key, 1), 1);
    if (c.send) {
      std::this_thread::sleep_for(milliseconds(200));
      kill(demo.pid(), c.send);
      std::this_thread::sleep_for(milliseconds(100));  // a second one sent at once would merge with the first
      kill(demo.pid(), c.send);
    }
    EXPECT_TRUE(demo.readUntil("\x1b[?1049l"));
    int status = 0;
    ASSERT_EQ(waitpid(demo.pid(), &status, 0), demo.pid());
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), c.killed_by);
    termios now{};
    ASSERT_EQ(tcgetattr(demo.master(), &now), 0);
    EXPECT_TRUE(now.c_lflag & ECHO);
    EXPECT_TRUE(now.c_lflag & ICANON);
  }
}

}  // namespace
}  // namespace tarvo::tui
