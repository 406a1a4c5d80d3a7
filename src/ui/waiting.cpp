#include "ui/waiting.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <system_error>

namespace tarvo::ui {

namespace {

// Raised by the handler: one per process, like the signal it stands for.
std::atomic<bool> interrupt_raised{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may only touch a lock-free flag");

void raiseInterrupt(int) { interrupt_raised.store(true); }

constexpr const char* kFrames[] = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};
constexpr std::chrono::milliseconds kFrameInterval{100};
// The terminal echoes Ctrl-C as "^C" after the spinner's text.
constexpr size_t kEchoedInterrupt = 2;
// Some terminals move to the next line as soon as the last column is
// written, so the line and the echo stop short of it.
constexpr size_t kLastColumn = 1;
// The narrowest line worth drawing: a frame and a few letters ("⠋ Loa…").
constexpr size_t kNarrowestLine = 6;

// The columns a line of the spinner may take on a terminal of `columns`
// (0: the terminal does not say, and the line is not cut); 0 when even
// the narrowest line does not fit.
size_t roomFor(size_t columns) {
  if (columns == 0) return std::numeric_limits<size_t>::max();
  size_t margin = kEchoedInterrupt + kLastColumn;
  return columns >= kNarrowestLine + margin ? columns - margin : 0;
}

// Draws `frame` and `text`, cut to the terminal as it is now; the columns
// drawn, 0 when the terminal is too narrow for any of it.
size_t drawFrame(Printer& out, const char* frame, const std::string& text) {
  size_t room = roomFor(out.errColumns());
  if (room == 0) return 0;
  std::string line = cutToColumns(frame + text, room);
  out.PrintToErr("\r" + line);
  out.Flush();
  return displayWidth(line);
}

// Blanks a line `widest` columns wide and the echo after it, with spaces
// rather than an erase sequence, which a dumb terminal would print; short of
// the last column of the terminal as it has become.
void blankLine(Printer& out, size_t widest) {
  size_t blank = widest + kEchoedInterrupt;
  if (size_t columns = out.errColumns(); columns > kLastColumn) blank = std::min(blank, columns - kLastColumn);
  out.PrintToErr("\r" + std::string(blank, ' ') + "\r");
  out.Flush();
}

}  // namespace

Waiting::Waiting(Printer& out, bool spinner, std::string label, std::chrono::milliseconds delay)
    : out_(out), spinner_on_(spinner), label_(std::move(label)), delay_(delay) {
  interrupt_raised.store(false);
}

Waiting::~Waiting() {
  bool open = false;
  {
    std::lock_guard lock(mu_);
    open = open_waits_ > 0;
    if (open) open_waits_ = 1;
  }
  if (open) end();
}

void Waiting::begin() {
  std::lock_guard lock(mu_);
  if (open_waits_++ > 0) return;
  catchInterrupt();
  if (!spinner_on_) return;
  try {
    spinner_ = std::thread(&Waiting::spin, this, round_);
  } catch (const std::system_error&) {
    // No thread to spare: the wait goes on without a spinner.
  }
}

void Waiting::end() {
  std::thread spinner;
  {
    std::lock_guard lock(mu_);
    if (open_waits_ == 0 || --open_waits_ > 0) return;
    ++round_;
    releaseInterrupt();
    spinner = std::move(spinner_);
  }
  wake_.notify_all();
  if (spinner.joinable()) spinner.join();
}

const std::atomic<bool>* Waiting::interruptFlag() const { return &interrupt_raised; }

bool Waiting::interrupted() const { return interrupt_raised.load(); }

// Draws nothing when the wait of `round` ends within the delay; otherwise
// redraws the line until it ends, then blanks it. Each frame is cut to the
// terminal's width as it is then, so the line never wraps onto one that a
// carriage return cannot reach; on a terminal too narrow for it, nothing is
// drawn. The lock is held while drawing, so end() cannot return while a
// frame is half written.
void Waiting::spin(uint64_t round) {
  std::unique_lock lock(mu_);
  auto ended = [&] { return round_ != round; };
  if (wake_.wait_for(lock, delay_, ended)) return;
  const std::string text = " " + label_ + "…";
  size_t widest = 0;
  for (size_t frame = 0; !ended(); ++frame) {
    widest = std::max(widest, drawFrame(out_, kFrames[frame % std::size(kFrames)], text));
    wake_.wait_for(lock, kFrameInterval, ended);
  }
  if (widest > 0) blankLine(out_, widest);
}

void Waiting::catchInterrupt() {
  // A program started with Ctrl-C ignored (a background job of a script)
  // keeps ignoring it.
  if (::sigaction(SIGINT, nullptr, &previous_) != 0 || previous_.sa_handler == SIG_IGN) return;
  struct sigaction on_interrupt {};
  on_interrupt.sa_handler = raiseInterrupt;
  // A second Ctrl-C ends the program the usual way, should the first one
  // not end the wait.
  on_interrupt.sa_flags = SA_RESETHAND | SA_RESTART;
  sigemptyset(&on_interrupt.sa_mask);
  catching_ = ::sigaction(SIGINT, &on_interrupt, nullptr) == 0;
}

void Waiting::releaseInterrupt() {
  if (catching_) ::sigaction(SIGINT, &previous_, nullptr);
  catching_ = false;
}

}  // namespace tarvo::ui
