// The model/update/view runtime. A model holds the whole UI state; the
// runtime feeds it messages one at a time on the UI thread (keys, resizes,
// results of background tasks), asks it for the frame after each batch, and
// runs the tasks its Update returns on a small pool. Task results come back
// through a mailbox whose pipe wakes the UI thread's poll, so only the UI
// thread ever touches the model.
#pragma once

#include <poll.h>

#include <chrono>
#include <concepts>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "common/error.h"
#include "tui/keys.h"
#include "tui/pool.h"

namespace tarvo::tui {

// What Update may ask for: a task (run on a background thread; the message
// it returns is delivered later) or the end of the program.
template <class Msg>
class Cmd {
 public:
  using Task = std::function<Msg()>;

  static Cmd quit() { return Cmd(std::monostate{}); }
  // `task` must work on values it captured, never on the live model.
  static Cmd run(Task task) { return Cmd(std::move(task)); }

  bool quits() const { return std::holds_alternative<std::monostate>(work_); }
  Task takeTask() { return std::move(std::get<Task>(work_)); }

 private:
  explicit Cmd(std::variant<std::monostate, Task> work) : work_(std::move(work)) {}
  std::variant<std::monostate, Task> work_;
};

template <class Msg>
using MaybeCmd = std::optional<Cmd<Msg>>;

// A widget's answer as the model's command.
template <class Msg>
MaybeCmd<Msg> fromWidget(WidgetCmd cmd) {
  return cmd == WidgetCmd::quit ? MaybeCmd<Msg>(Cmd<Msg>::quit()) : std::nullopt;
}

// A model: a message type (usually a std::variant) that holds KeyMsg and
// ResizeMsg besides the model's own results, Init for the first command,
// Update for every message, and a pure View returning the whole frame.
template <class M>
concept Model = requires(M& model, const M& view_only, const typename M::Message& message) {
  requires std::constructible_from<typename M::Message, KeyMsg>;
  requires std::constructible_from<typename M::Message, ResizeMsg>;
  { model.Init() } -> std::same_as<MaybeCmd<typename M::Message>>;
  { model.Update(message) } -> std::same_as<MaybeCmd<typename M::Message>>;
  { view_only.View() } -> std::convertible_to<std::string>;
};

// Results handed from task threads to the UI thread.
template <class Msg>
class Mailbox {
 public:
  void post(Msg message) {
    std::lock_guard lock(mu_);
    messages_.push_back(std::move(message));
    wakeOnce();
  }
  // A task ended with an exception; the program stops with this text.
  void fail(std::string what) {
    std::lock_guard lock(mu_);
    if (!failure_) failure_ = std::move(what);
    wakeOnce();
  }
  std::deque<Msg> take() {
    std::lock_guard lock(mu_);
    wake_.drain();
    woken_ = false;
    return std::exchange(messages_, {});
  }
  std::optional<std::string> failure() const {
    std::lock_guard lock(mu_);
    return failure_;
  }
  int readFd() const { return wake_.readFd(); }

 private:
  void wakeOnce() {
    if (!std::exchange(woken_, true)) wake_.wake();
  }

  mutable std::mutex mu_;
  std::deque<Msg> messages_;
  std::optional<std::string> failure_;
  bool woken_ = false;
  WakePipe wake_;
};

// The update side of the runtime, without a terminal: tests drive it
// directly, Run drives it from the terminal's events.
template <Model M>
class Program {
 public:
  using Message = typename M::Message;

  explicit Program(M& model, size_t workers = 4)
      : model_(model), mailbox_(std::make_shared<Mailbox<Message>>()), pool_(workers) {}

  // Runs Init's command. These return false once the model asked to quit.
  bool start() { return perform(model_.Init()); }
  bool dispatch(const Message& message) { return perform(model_.Update(message)); }
  // Applies every task result that has arrived, in arrival order.
  bool deliverResults() {
    for (auto& message : mailbox_->take())
      if (!dispatch(message)) return false;
    return true;
  }

  // Waits up to `limit` for task results, then applies those that came;
  // false when none came. For driving a model without a terminal.
  bool awaitResults(std::chrono::milliseconds limit) {
    pollfd ready{mailbox_->readFd(), POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(limit.count())) != 1) return false;
    deliverResults();
    return true;
  }

  int resultsFd() const { return mailbox_->readFd(); }
  std::optional<std::string> taskFailure() const { return mailbox_->failure(); }
  std::string view() const { return model_.View(); }

 private:
  bool perform(MaybeCmd<Message> cmd) {
    if (!cmd) return true;
    if (cmd->quits()) return false;
    pool_.submit([task = cmd->takeTask(), mailbox = mailbox_] {
      try {
        mailbox->post(task());
      } catch (const std::exception& e) {
        mailbox->fail(e.what());
      } catch (...) {
        mailbox->fail("unknown exception");
      }
    });
    return true;
  }

  M& model_;
  std::shared_ptr<Mailbox<Message>> mailbox_;
  TaskPool pool_;
};

struct RunOptions {
  int input_fd = 0;
  int output_fd = 1;
  size_t workers = 4;
  // How long a lone ESC waits for the rest of a sequence before it counts
  // as the esc key.
  int escape_delay_ms = 40;
  // How long an open bracketed paste waits for its next bytes before it is
  // given up (what came arrives as the paste). Generous: a paste is text
  // until its end marker, however slowly the link delivers it.
  int paste_timeout_ms = 10'000;
};

// The event loop's view of a program, so the loop itself is not a template.
struct LoopHooks {
  std::function<bool()> start;
  std::function<bool(const KeyMsg&)> key;
  std::function<bool(const ResizeMsg&)> resize;
  std::function<bool()> results;
  std::function<std::optional<std::string>()> task_failure;
  std::function<std::string()> view;
  int results_fd = -1;
};

// Takes over the terminal and runs the loop until a quit command, SIGTERM
// (both end normally, with the final frame drawn), SIGINT ("interrupted"),
// SIGHUP or end of input, a failed task or an exception from the model.
// The terminal is restored on every way out, and for a stop (SIGTSTP):
// continued, the UI takes the terminal again and redraws it whole. Not a
// terminal: an error, nothing touched.
Status runLoop(const LoopHooks& hooks, const RunOptions& options);

// Runs `model` full-screen. Returns as soon as the program ends: tasks still
// in flight are abandoned on their threads, and their results dropped. A
// caller whose tasks may block should leave the process with std::_Exit
// after flushing what it must, rather than run static destructors.
template <Model M>
Status Run(M& model, const RunOptions& options = {}) {
  Program<M> program(model, options.workers);
  using Message = typename M::Message;
  LoopHooks hooks{
      .start = [&] { return program.start(); },
      .key = [&](const KeyMsg& key) { return program.dispatch(Message(key)); },
      .resize = [&](const ResizeMsg& size) { return program.dispatch(Message(size)); },
      .results = [&] { return program.deliverResults(); },
      .task_failure = [&] { return program.taskFailure(); },
      .view = [&] { return program.view(); },
      .results_fd = program.resultsFd(),
  };
  return runLoop(hooks, options);
}

}  // namespace tarvo::tui
