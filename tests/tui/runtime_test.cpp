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

// What gives the screen back, after the last sequence that took it:
// bracketed paste off, cursor shown, main screen.
void expectScreenGivenBack(const std::string& output) {
  size_t entered = output.rfind("\x1b[?1049h");
  ASSERT_NE(entered, std::string::npos);
  for (std::string sequence : {"\x1b[?2004l", "\x1b[?25h", "\x1b[?1049l"})
    EXPECT_NE(output.find(sequence, entered), std::string::npos) << testing::PrintToString(sequence);
}

void expectLineMode(int fd) {
  termios now{};
  ASSERT_EQ(tcgetattr(fd, &now), 0);
  EXPECT_TRUE(now.c_lflag & ECHO);
  EXPECT_TRUE(now.c_lflag & ICANON);
  EXPECT_TRUE(now.c_oflag & OPOST);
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
    expectLineMode(slave_);
    ASSERT_TRUE(seen("\x1b[?1049l"));  // the reader may still be catching up
    std::lock_guard lock(mu_);
    expectScreenGivenBack(output_);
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

// How the demo program is attached to its pseudo-terminal.
enum class Attach {
  // The session leader, the terminal its controlling one: closing the
  // terminal hangs it up. Its process group is orphaned, so the kernel
  // drops a stop request to it.
  session,
  // A job of the test's session, in a process group of its own: a stop
  // request stops it.
  job,
  // A job whose standard input is a second terminal, closed on its own.
  job_with_own_input,
};

// The demo program on a pseudo-terminal of its own, for ways out that end
// or stop the process.
class DemoProcess {
 public:
  explicit DemoProcess(Attach attach = Attach::session) {
    winsize size{.ws_row = 30, .ws_col = 100};
    if (attach == Attach::session) {
      pid_ = forkpty(&master_, nullptr, nullptr, &size);
      if (pid_ == 0) exec();
      return;
    }
    int slave = -1;
    int input_slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return;
    if (attach == Attach::job_with_own_input && openpty(&input_master_, &input_slave, nullptr, nullptr, &size) != 0)
      return;
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      dup2(input_slave >= 0 ? input_slave : slave, STDIN_FILENO);
      dup2(slave, STDOUT_FILENO);
      dup2(slave, STDERR_FILENO);
      for (int fd : {master_, input_master_, input_slave, slave})
        if (fd > STDERR_FILENO) close(fd);
      exec();
    }
    for (int fd : {slave, input_slave})
      if (fd >= 0) close(fd);
  }
  // A demo a failed check left running (or stopped) does not outlive it.
  ~DemoProcess() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, input_master_})
      if (fd >= 0) close(fd);
  }

  pid_t pid() const { return pid_; }
  int master() const { return master_; }
  const std::string& output() const { return output_; }
  // Types on the terminal the demo reads.
  void type(std::string_view bytes) {
    int fd = input_master_ >= 0 ? input_master_ : master_;
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Closes the terminal the demo reads: its input ends (or, attached as a
  // session, its terminal is gone).
  void closeInput() {
    int& fd = input_master_ >= 0 ? input_master_ : master_;
    close(fd);
    fd = -1;
  }

  // Waits until the demo ends (with `WUNTRACED`, or stops); its wait status.
  int wait(int options = 0) {
    int status = 0;
    if (waitpid(pid_, &status, options) != pid_) return -1;
    ended_ = !WIFSTOPPED(status);
    return status;
  }
  // The exit status the demo ended with, or -1 when it did not exit.
  int exitStatus() {
    int status = wait();
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Reads the terminal until `text` shows up at or after `from`, or `limit`
  // passes.
  bool readUntil(const std::string& text, size_t from = 0, milliseconds limit = milliseconds(3000)) {
    auto end = steady_clock::now() + limit;
    char buffer[4096];
    while (steady_clock::now() < end && output_.find(text, from) == std::string::npos) {
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, 50) != 1) continue;
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      output_.append(buffer, static_cast<size_t>(n));
    }
    return output_.find(text, from) != std::string::npos;
  }

 private:
  [[noreturn]] static void exec() {
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    execl(TUI_DEMO, TUI_DEMO, static_cast<char*>(nullptr));
    _exit(127);
  }

  int master_ = -1;
  int input_master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string output_;
};

void expectRawMode(int fd) {
  termios now{};
  ASSERT_EQ(tcgetattr(fd, &now), 0);
  EXPECT_FALSE(now.c_lflag & ECHO);
  EXPECT_FALSE(now.c_lflag & ICANON);
}

// What the UI sends when it takes the screen, from `from` on: alternate
// screen, cursor hidden, bracketed paste on, and the whole frame.
void expectScreenTaken(const std::string& output, size_t from) {
  for (std::string sequence : {"\x1b[?1049h", "\x1b[?25l", "\x1b[?2004h", "tarvo demo"})
    EXPECT_NE(output.find(sequence, from), std::string::npos) << testing::PrintToString(sequence);
}

// A stop from outside: the terminal is handed back in line mode before the
// process stops; continued, the UI takes it again, redraws everything, and
// keys work.
TEST(StopTest, AStoppedUiGivesTheTerminalBackAndTakesItAgain) {
  DemoProcess demo(Attach::job);
  ASSERT_TRUE(demo.readUntil("size=100x30"));
  demo.type("+");
  ASSERT_TRUE(demo.readUntil("count=1"));
  ASSERT_EQ(kill(demo.pid(), SIGTSTP), 0);
  int status = demo.wait(WUNTRACED);
  ASSERT_TRUE(WIFSTOPPED(status));
  ASSERT_TRUE(demo.readUntil("\x1b[?1049l"));
  expectScreenGivenBack(demo.output());
  expectLineMode(demo.master());

  size_t stopped_at = demo.output().size();
  ASSERT_EQ(kill(demo.pid(), SIGCONT), 0);
  ASSERT_TRUE(demo.readUntil("count=1", stopped_at));
  expectScreenTaken(demo.output(), stopped_at);
  expectRawMode(demo.master());
  demo.type("+");
  EXPECT_TRUE(demo.readUntil("count=2", stopped_at));
  demo.type("q");
  EXPECT_EQ(demo.exitStatus(), 0);
  ASSERT_TRUE(demo.readUntil("\x1b[?1049l", stopped_at));
  expectScreenGivenBack(demo.output());
  expectLineMode(demo.master());
}

// A process group without a parent in the session cannot stop (the kernel
// drops the request): the UI must not stay handed back, waiting for a
// SIGCONT that never comes.
TEST(StopTest, AUiThatCannotStopTakesTheTerminalBackAtOnce) {
  DemoProcess demo(Attach::session);
  ASSERT_TRUE(demo.readUntil("size=100x30"));
  ASSERT_EQ(kill(demo.pid(), SIGTSTP), 0);
  ASSERT_TRUE(demo.readUntil("\x1b[?1049l"));
  size_t handed_back_at = demo.output().find("\x1b[?1049l");
  ASSERT_TRUE(demo.readUntil("tarvo demo", handed_back_at));
  expectScreenTaken(demo.output(), handed_back_at);
  demo.type("+");
  EXPECT_TRUE(demo.readUntil("count=1", handed_back_at));
  demo.type("q");
  EXPECT_EQ(demo.exitStatus(), 0);
}

// The endings that go through the loop: the terminal is given back, then
// the demo prints the reason and exits with status 1. Each comes once the
// loop has answered a key: ThreadSanitizer sets up a thread's record of
// signals on its first wait, the loop's first poll, and loses a signal that
// arrives while it does so (the record it was noted in is replaced).
TEST(EndingTest, InterruptHangupAndEndOfInputGiveTheTerminalBack) {
  struct Case {
    const char* name;
    Attach attach;
    int signal_number;  // 0: the input terminal is closed instead
    const char* message;
  };
  const Case cases[] = {
      {"SIGINT", Attach::session, SIGINT, "tui_demo: interrupted"},
      {"SIGHUP", Attach::session, SIGHUP, "tui_demo: the terminal went away"},
      {"end of input", Attach::job_with_own_input, 0, "tui_demo: the terminal went away"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DemoProcess demo(c.attach);
    ASSERT_GT(demo.pid(), 0);
    ASSERT_TRUE(demo.readUntil("size=100x30"));
    demo.type("+");
    ASSERT_TRUE(demo.readUntil("count=1"));
    if (c.signal_number)
      kill(demo.pid(), c.signal_number);
    else
      demo.closeInput();
    ASSERT_TRUE(demo.readUntil(c.message));
    EXPECT_EQ(demo.exitStatus(), 1);
    expectScreenGivenBack(demo.output().substr(0, demo.output().find(c.message)));
    if (c.signal_number) expectLineMode(demo.master());  // a closed terminal has no mode left to read
  }
}

// The terminal closed under the UI (a terminal window shut, an ssh link
// dropped): the demo ends at once with status 1 rather than dying of the
// hangup or spinning on a dead terminal.
TEST(EndingTest, AClosedTerminalEndsTheUi) {
  DemoProcess demo(Attach::session);
  ASSERT_TRUE(demo.readUntil("size=100x30"));
  auto closed = steady_clock::now();
  demo.closeInput();
  EXPECT_EQ(demo.exitStatus(), 1);
  EXPECT_LT(steady_clock::now() - closed, milliseconds(2000));
}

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
    int status = demo.wait();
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
