// The agent protocol's server side over one input and one output: the
// lifecycle (initialize with version negotiation, ping), the tool list, and
// tool calls. The reader answers everything but calls at once; calls run one
// at a time, in the order they came, on a worker thread, because a run sets
// process-wide state (the audit log's and telemetry's settings). A
// cancelled call is dropped from the queue, or told to stop while it runs,
// and gets no answer.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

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

// Runs one call and returns its tools/call result; `stop` turns true when
// the client cancels the call meanwhile.
using CallRunner = std::function<nlohmann::json(const CommandRun& run, const std::atomic<bool>& stop)>;

// The most one message may take, its line end left out: 4 MiB.
constexpr size_t kMessageLimit = 4 * 1024 * 1024;

// The next line of input, none at its end; a line longer than
// kMessageLimit comes as too long, without its text.
using LineSource = std::function<std::optional<ui::BoundedLine>()>;

// Serves the protocol until `next_line` finds the end of input, writing
// answers to `out`'s standard output, then answers the calls already read
// and returns.
void serve(const LineSource& next_line, ui::Printer& out, const Toolbox& toolbox, const CallRunner& run_call,
           const ServerInfo& info);

// The protocol revisions served, newest first.
std::span<const char* const> protocolVersions();

}  // namespace tarvo::mcp
