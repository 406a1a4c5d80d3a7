// The agent protocol's server side over one input and one output: the
// lifecycle (initialize with version negotiation, ping), the tool list, and
// tool calls. The reader answers everything but calls at once; calls run on
// a bounded pool of workers, started in the order they came, the rest
// waiting their turn. A cancelled call is dropped from the queue, or told
// to stop while it runs, and gets no answer. A running call may tell the
// client what it waits for (progress) and ask the person behind the client
// whether to go on (elicitation).
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/tools.h"
#include "ui/input.h"
#include "ui/output.h"

namespace tarvo::mcp {

struct ServerInfo {
  std::string name;
  std::string version;
  std::string instructions;  // for the agent: what the tools are and how to use them
};

// What a running call may do besides returning its result. Each call has
// its own; the runner may use it from the call's thread only.
class CallControl {
 public:
  virtual ~CallControl() = default;
  // Turns true when the client cancels the call: whatever it waits on, it
  // abandons.
  virtual const std::atomic<bool>& stop() const = 0;
  // The call starts waiting on the shop for what `label` names ("Loading
  // search results"), and is done waiting. Waits may nest. A client that
  // asked for progress hears of a wait from 300 ms on, at least once a
  // second, until it ends.
  virtual void waitBegan(std::string_view label) = 0;
  virtual void waitEnded() = 0;
  // Whether the person behind the client can be asked: the client declared
  // that it takes questions (elicitation) and the server asks them.
  virtual bool canAsk() const = 0;
  // Shows `message` to the person through the client and asks whether to
  // go on: true only when they accept with confirm true. Returns false, too,
  // when the call is cancelled or the input ends meanwhile.
  virtual bool confirmed(std::string_view message) = 0;
};

// Runs one call and returns its tools/call result.
using CallRunner = std::function<nlohmann::json(const CommandRun& run, CallControl& call)>;

// The most calls that run at once; further calls queue.
constexpr size_t kMaxConcurrentCalls = 4;

struct ServeOptions {
  // How many calls run at once, at least one.
  size_t concurrent_calls = kMaxConcurrentCalls;
  // Whether calls may ask the person, when the client takes questions.
  bool ask = true;
};

// The most one message may take, its line end left out: 4 MiB.
constexpr size_t kMessageLimit = 4 * 1024 * 1024;

// The next line of input, none at its end; a line longer than
// kMessageLimit comes as too long, without its text.
using LineSource = std::function<std::optional<ui::BoundedLine>()>;

// Serves the protocol until `next_line` finds the end of input, writing
// answers to `out`'s standard output, then answers the calls already read
// and returns.
void serve(const LineSource& next_line, ui::Printer& out, const Toolbox& toolbox, const CallRunner& run_call,
           const ServerInfo& info, const ServeOptions& options = {});

// The protocol revisions served, newest first.
std::span<const char* const> protocolVersions();

}  // namespace tarvo::mcp
