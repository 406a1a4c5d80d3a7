#include "ui/waiting.h"

#include <iterator>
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
// redraws the line until it ends, then blanks it. The lock is held while
// drawing, so end() cannot return while a frame is half written.
void Waiting::spin(uint64_t round) {
  std::unique_lock lock(mu_);
  auto ended = [&] { return round_ != round; };
  if (wake_.wait_for(lock, delay_, ended)) return;
  const std::string text = " " + label_ + "…";
  std::string line;
  for (size_t frame = 0; !ended(); ++frame) {
    line = '\r';
    line += kFrames[frame % std::size(kFrames)];
    line += text;
    out_.PrintToErr(line);
    out_.Flush();
    wake_.wait_for(lock, kFrameInterval, ended);
  }
  // Spaces rather than an erase sequence, which a dumb terminal would print.
  std::string blank(1 + displayWidth(line) + kEchoedInterrupt, ' ');
  blank.front() = '\r';
  out_.PrintToErr(blank.append("\r"));
  out_.Flush();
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
