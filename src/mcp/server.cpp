#include "mcp/server.h"

#include "mcp/error_result.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "mcp/jsonrpc.h"

namespace tarvo::mcp {

namespace {

constexpr const char* kProtocolVersions[] = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05", "2024-10-07"};

// The version asked for when it is served, else the newest one.
std::string negotiate(const std::string& asked) {
  for (const char* version : kProtocolVersions)
    if (asked == version) return asked;
  return kProtocolVersions[0];
}

const std::string kTooLong = "Invalid Request: a message may take at most " + std::to_string(kMessageLimit) +
                             " bytes (4 MiB); this line was longer and is skipped";

struct QueuedCall {
  nlohmann::json id;
  CommandRun run;
};

class Session {
 public:
  Session(ui::Printer& out, const Toolbox& toolbox, const CallRunner& run_call, const ServerInfo& info)
      : out_(out), toolbox_(toolbox), run_call_(run_call), info_(info), tool_list_(toolbox.listing()) {}

  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // On the reader's thread.
  void handle(const ui::BoundedLine& line) {
    if (line.too_long) return send(errorAnswer(nullptr, Code::InvalidRequest, kTooLong));
    Reading reading = readMessage(line.text);
    if (reading.refusal) send(*reading.refusal);
    if (!reading.message) return;
    const Message& message = *reading.message;
    if (message.id)
      answer(message.method, *message.id, message.params);
    else
      notice(message.method, message.params);
  }

  // The end of input: the calls already queued still run and are answered.
  void finish() {
    {
      std::lock_guard lock(mu_);
      closing_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
  }

 private:
  void send(const nlohmann::json& message) {
    std::lock_guard lock(out_mu_);
    out_.Print(encode(message));
    out_.Flush();
  }

  void answer(const std::string& method, const nlohmann::json& id, const nlohmann::json& params) {
    if (method == "initialize") return send(initialize(id, params));
    if (method == "ping") return send(resultAnswer(id, nlohmann::json::object()));
    if (!initialized_)
      return send(errorAnswer(id, Code::InvalidRequest, "Invalid Request: send initialize before " + method));
    if (method == "tools/list") return send(resultAnswer(id, tool_list_));
    if (method == "tools/call") return call(id, params);
    send(errorAnswer(id, Code::MethodNotFound, "Method not found: " + method));
  }

  void notice(const std::string& method, const nlohmann::json& params) {
    if (method != "notifications/cancelled" || !params.is_object()) return;
    if (auto id = params.find("requestId"); id != params.end()) cancel(*id);
  }

  nlohmann::json initialize(const nlohmann::json& id, const nlohmann::json& params) {
    if (initialized_) return errorAnswer(id, Code::InvalidRequest, "Invalid Request: already initialized");
    auto asked = params.is_object() ? params.find("protocolVersion") : params.end();
    if (!params.is_object() || asked == params.end() || !asked->is_string())
      return errorAnswer(id, Code::InvalidParams, "Invalid params: protocolVersion must be a string");
    initialized_ = true;
    return resultAnswer(id, {{"protocolVersion", negotiate(asked->get<std::string>())},
                             {"capabilities", {{"tools", {{"listChanged", false}}}}},
                             {"serverInfo", {{"name", info_.name}, {"version", info_.version}}},
                             {"instructions", info_.instructions}});
  }

  // Checks the call on the reader's thread: a call that cannot run is
  // answered at once, the rest wait their turn.
  void call(const nlohmann::json& id, const nlohmann::json& params) {
    auto name = params.is_object() ? params.find("name") : params.end();
    if (!params.is_object() || name == params.end() || !name->is_string())
      return send(errorAnswer(id, Code::InvalidParams, "Invalid params: name must be a string"));
    const Tool* tool = toolbox_.find(name->get_ref<const std::string&>());
    if (tool == nullptr)
      return send(errorAnswer(id, Code::InvalidParams, "Invalid params: unknown tool " + name->dump()));
    nlohmann::json arguments = params.value("arguments", nlohmann::json::object());
    if (arguments.is_null()) arguments = nlohmann::json::object();
    if (!arguments.is_object())
      return send(errorAnswer(id, Code::InvalidParams, "Invalid params: arguments must be an object"));
    Result<CommandRun> run = tool->prepare(arguments);
    if (!run) return send(resultAnswer(id, errorResult(run.error())));
    enqueue({id, std::move(*run)});
  }

  void enqueue(QueuedCall call) {
    {
      std::lock_guard lock(mu_);
      queue_.push_back(std::move(call));
      if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
    }
    wake_.notify_one();
  }

  void cancel(const nlohmann::json& id) {
    std::lock_guard lock(mu_);
    if (running_ && running_id_ == id) {
      running_cancelled_ = true;
      stop_.store(true);
      return;
    }
    std::erase_if(queue_, [&](const QueuedCall& queued) { return queued.id == id; });
  }

  void work() {
    for (;;) {
      std::unique_lock lock(mu_);
      wake_.wait(lock, [this] { return !queue_.empty() || closing_; });
      if (queue_.empty()) return;
      QueuedCall call = std::move(queue_.front());
      queue_.pop_front();
      running_ = true;
      running_id_ = call.id;
      running_cancelled_ = false;
      stop_.store(false);
      lock.unlock();
      nlohmann::json result = run_call_(call.run, stop_);
      lock.lock();
      running_ = false;
      bool cancelled = running_cancelled_;
      lock.unlock();
      if (!cancelled) send(resultAnswer(call.id, std::move(result)));
    }
  }

  ui::Printer& out_;
  const Toolbox& toolbox_;
  const CallRunner& run_call_;
  const ServerInfo& info_;
  const nlohmann::json tool_list_;
  bool initialized_ = false;  // the reader's alone

  std::mutex out_mu_;  // one message at a time on the output
  std::mutex mu_;      // guards what follows
  std::condition_variable wake_;
  std::deque<QueuedCall> queue_;
  bool closing_ = false;
  bool running_ = false;
  nlohmann::json running_id_;
  bool running_cancelled_ = false;
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

}  // namespace

std::span<const char* const> protocolVersions() { return kProtocolVersions; }

void serve(const LineSource& next_line, ui::Printer& out, const Toolbox& toolbox, const CallRunner& run_call,
           const ServerInfo& info) {
  Session session(out, toolbox, run_call, info);
  while (std::optional<ui::BoundedLine> line = next_line()) session.handle(*line);
  session.finish();
}

}  // namespace tarvo::mcp
