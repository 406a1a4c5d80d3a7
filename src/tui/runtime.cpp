// The event loop: one poll over the keyboard, the signal pipe and the
// results pipe; after each batch of events one frame is drawn.
#include "tui/runtime.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "tui/render.h"
#include "tui/terminal.h"

namespace tarvo::tui {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// How one round of events ended the program, if it did.
enum class Outcome { running, quit, interrupted, hung_up };

class Loop {
 public:
  Loop(const LoopHooks& hooks, const RunOptions& options, Terminal& terminal)
      : hooks_(hooks), options_(options), terminal_(terminal) {
    terminal_.addKeySequences(decoder_);
  }

  Status run() {
    ResizeMsg size = terminal_.size();
    renderer_.resize(size.width, size.height);
    Outcome outcome = hooks_.start() && hooks_.resize(size) ? Outcome::running : Outcome::quit;
    while (outcome == Outcome::running) {
      if (Status drawn = draw()) return drawn;
      Status waited = waitAndHandle(outcome);
      if (waited) return waited;
      if (auto failure = hooks_.task_failure()) return Error("a background task failed: " + *failure);
    }
    if (outcome == Outcome::interrupted) return Error("interrupted", ErrorKind::Interrupted);
    if (outcome == Outcome::hung_up) return Error("the terminal went away");
    return draw();
  }

 private:
  // Nothing is drawn while the terminal is handed back for a stop; taking
  // it again redraws everything.
  Status draw() { return terminal_.held() ? terminal_.write(renderer_.render(hooks_.view())) : ok(); }

  Status waitAndHandle(Outcome& outcome) {
    pollfd fds[3] = {{options_.input_fd, POLLIN, 0}, {terminal_.signalFd(), POLLIN, 0}, {hooks_.results_fd, POLLIN, 0}};
    int ready = poll(fds, 3, millisecondsUntil(nextDeadline()));
    if (ready < 0) return errno == EINTR ? ok() : Error(std::string("poll failed: ") + std::strerror(errno));
    bool input = fds[0].revents != 0;
    if (outcome == Outcome::running && input) outcome = readInput();
    if (outcome == Outcome::running) outcome = endOverdueInput();
    armDeadlines(input);
    if (outcome == Outcome::running && fds[1].revents) outcome = signals();
    if (outcome == Outcome::running && fds[2].revents) outcome = hooks_.results() ? Outcome::running : Outcome::quit;
    return ok();
  }

  // Held-back input whose wait is over: a lone ESC becomes the esc key, a
  // paste whose end marker is overdue is given up.
  Outcome endOverdueInput() {
    auto now = steady_clock::now();
    Outcome outcome = Outcome::running;
    if (escape_deadline_ && now >= *escape_deadline_) outcome = keys(decoder_.flush());
    if (outcome == Outcome::running && paste_deadline_ && now >= *paste_deadline_)
      outcome = keys(decoder_.abandonPaste());
    return outcome;
  }

  // The escape wait starts when bytes are first held back; the paste wait
  // starts again with every read while a paste is open.
  void armDeadlines(bool input) {
    auto now = steady_clock::now();
    if (!decoder_.pending())
      escape_deadline_.reset();
    else if (!escape_deadline_)
      escape_deadline_ = now + milliseconds(options_.escape_delay_ms);
    if (!decoder_.inPaste())
      paste_deadline_.reset();
    else if (input || !paste_deadline_)
      paste_deadline_ = now + milliseconds(options_.paste_timeout_ms);
  }

  std::optional<steady_clock::time_point> nextDeadline() const {
    if (escape_deadline_ && paste_deadline_) return std::min(*escape_deadline_, *paste_deadline_);
    return escape_deadline_ ? escape_deadline_ : paste_deadline_;
  }

  // Milliseconds poll may sleep until `deadline`, or forever without one.
  static int millisecondsUntil(std::optional<steady_clock::time_point> deadline) {
    if (!deadline) return -1;
    auto left = std::chrono::ceil<milliseconds>(*deadline - steady_clock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(0, left));
  }

  Outcome readInput() {
    char buffer[4096];
    ssize_t n = read(options_.input_fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Outcome::running;
    if (n <= 0) return Outcome::hung_up;
    return keys(decoder_.feed(std::string_view(buffer, static_cast<size_t>(n))));
  }

  Outcome keys(const std::vector<KeyMsg>& keys) {
    for (const auto& key : keys)
      if (!hooks_.key(key)) return Outcome::quit;
    return Outcome::running;
  }

  Outcome signals() {
    bool resized = false;
    bool continued = false;
    for (int signal_number : terminal_.takeSignals()) {
      if (signal_number == SIGTERM) return Outcome::quit;
      if (signal_number == SIGINT) return Outcome::interrupted;
      if (signal_number == SIGHUP) return Outcome::hung_up;
      resized = resized || signal_number == SIGWINCH;
      continued = continued || signal_number == SIGCONT;
    }
    // A terminal that cannot be taken again is as good as gone.
    if (continued && terminal_.resume()) return Outcome::hung_up;
    if (!resized && !continued) return Outcome::running;
    // Several resizes in one batch are answered once, with the final size;
    // after a stop the size may have changed too, and the screen is blank.
    ResizeMsg size = terminal_.size();
    renderer_.resize(size.width, size.height);
    return hooks_.resize(size) ? Outcome::running : Outcome::quit;
  }

  const LoopHooks& hooks_;
  const RunOptions& options_;
  Terminal& terminal_;
  KeyDecoder decoder_;
  // When held-back input (a lone ESC) stops waiting for the rest of its
  // sequence, and when an open paste stops waiting for its end marker,
  // however busy the other pipes keep poll.
  std::optional<steady_clock::time_point> escape_deadline_;
  std::optional<steady_clock::time_point> paste_deadline_;
  LineRenderer renderer_;
};

}  // namespace

Status runLoop(const LoopHooks& hooks, const RunOptions& options) {
  if (hooks.results_fd < 0) return Error("cannot create the pipe for background results");
  Terminal terminal;
  if (Status started = terminal.start(options.input_fd, options.output_fd)) return started;
  Status status;
  try {
    status = Loop(hooks, options, terminal).run();
  } catch (const std::exception& e) {
    status = Error(std::string("the terminal UI stopped: ") + e.what());
  } catch (...) {
    status = Error("the terminal UI stopped on an unknown exception");
  }
  terminal.restore();
  return status;
}

}  // namespace tarvo::tui
