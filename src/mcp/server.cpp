#include "mcp/server.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "mcp/error_result.h"
#include "mcp/jsonrpc.h"
#include "ui/waiting.h"

namespace tarvo::mcp {

namespace {

constexpr const char* kProtocolVersions[] = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05", "2024-10-07"};

// The one revision whose clients may send several messages as one array.
constexpr std::string_view kBatchRevision = "2025-03-26";

// The version asked for when it is served, else the newest one.
std::string negotiate(const std::string& asked) {
  for (const char* version : kProtocolVersions)
    if (asked == version) return asked;
  return kProtocolVersions[0];
}

const std::string kTooLong = "Invalid Request: a message may take at most " + std::to_string(kMessageLimit) +
                             " bytes (4 MiB); this line was longer and is skipped";

using Clock = std::chrono::steady_clock;

// A person watching a spinner sees it after this; an agent hears as late.
constexpr Clock::duration kFirstProgress = ui::Waiting::kSpinnerDelay;
// Well within the second the client may wait between two notifications.
constexpr Clock::duration kProgressEvery = std::chrono::milliseconds(500);

// The one question a call asks: yes or no.
const nlohmann::json kConfirmSchema = {{"type", "object"},
                                       {"properties",
                                        {{"confirm",
                                          {{"type", "boolean"},
                                           {"title", "Go ahead"},
                                           {"description", "true: send it to the shop; false: nothing is sent"}}}}},
                                       {"required", {"confirm"}}};

// A client answer that says yes: accepted, with confirm true.
bool saysYes(const nlohmann::json& result) {
  if (!result.is_object()) return false;
  auto action = result.find("action");
  auto content = result.find("content");
  if (action == result.end() || *action != "accept" || content == result.end() || !content->is_object()) return false;
  auto confirm = content->find("confirm");
  return confirm != content->end() && *confirm == true;
}

// Whether the client's capabilities take form questions: `elicitation`
// empty (the revisions before forms and URLs were told apart) or with
// `form`.
bool takesQuestions(const nlohmann::json& params) {
  auto capabilities = params.find("capabilities");
  if (capabilities == params.end() || !capabilities->is_object()) return false;
  auto elicitation = capabilities->find("elicitation");
  return elicitation != capabilities->end() && elicitation->is_object() &&
         (elicitation->empty() || elicitation->contains("form"));
}

// The request's progress token, when it asked for progress.
std::optional<nlohmann::json> progressToken(const nlohmann::json& params) {
  auto meta = params.find("_meta");
  if (meta == params.end() || !meta->is_object()) return std::nullopt;
  auto token = meta->find("progressToken");
  if (token == meta->end() || !(token->is_string() || token->is_number_integer())) return std::nullopt;
  return *token;
}

// The answers to the members of one batch, sent together once every call
// among them has ended.
struct Batch {
  nlohmann::json answers = nlohmann::json::array();
  size_t calls_open = 0;  // accepted calls not ended yet
  bool read = false;      // every member has been handled
};

struct QueuedCall {
  nlohmann::json id;
  CommandRun run;
  std::optional<nlohmann::json> progress_token;
  std::shared_ptr<Batch> batch;  // null for a call on a line of its own
};

// Sends the progress notifications of the calls that wait on the shop, on
// a thread of its own, started by the first wait.
class ProgressTicker {
 public:
  using Send = std::function<void(const nlohmann::json&)>;

  // One call's waits; guarded by the ticker.
  struct Wait {
    nlohmann::json token;
    std::string label;
    int open = 0;
    int64_t sent = 0;
    Clock::time_point due;
  };

  explicit ProgressTicker(Send send) : send_(std::move(send)) {}
  ~ProgressTicker() { stop(); }
  ProgressTicker(const ProgressTicker&) = delete;
  ProgressTicker& operator=(const ProgressTicker&) = delete;

  void begin(Wait& wait, std::string_view label) {
    std::lock_guard lock(mu_);
    if (wait.open++ > 0) return;
    wait.label = label;
    wait.due = Clock::now() + kFirstProgress;
    waiting_.push_back(&wait);
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wake_.notify_one();
  }

  void end(Wait& wait) {
    std::lock_guard lock(mu_);
    if (wait.open > 0 && --wait.open == 0) std::erase(waiting_, &wait);
  }

  // Once this returns, nothing more is sent for `wait`.
  void forget(Wait& wait) {
    std::lock_guard lock(mu_);
    wait.open = 0;
    std::erase(waiting_, &wait);
  }

  void stop() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

 private:
  // Sends under the lock, so that a wait that ended hears nothing more.
  void run() {
    std::unique_lock lock(mu_);
    while (!stopping_) {
      const Clock::time_point now = Clock::now();
      std::optional<Clock::time_point> next;
      for (Wait* wait : waiting_) {
        if (wait->due <= now) {
          send_(request(nullptr, "notifications/progress",
                        {{"progressToken", wait->token}, {"progress", ++wait->sent}, {"message", wait->label}}));
          wait->due = now + kProgressEvery;
        }
        next = std::min(next.value_or(wait->due), wait->due);
      }
      if (next)
        wake_.wait_until(lock, *next);
      else
        wake_.wait(lock);
    }
  }

  Send send_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::vector<Wait*> waiting_;
  bool stopping_ = false;
  std::thread thread_;
};

class Session {
 public:
  Session(ui::Printer& out, const Toolbox& toolbox, const CallRunner& run_call, const ServerInfo& info,
          const ServeOptions& options)
      : out_(out),
        toolbox_(toolbox),
        run_call_(run_call),
        info_(info),
        options_(options),
        tool_list_(toolbox.listing()),
        ticker_([this](const nlohmann::json& message) { send(message); }) {}

  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // On the reader's thread.
  void handle(const ui::BoundedLine& line) {
    if (line.too_long) return send(errorAnswer(nullptr, Code::InvalidRequest, kTooLong));
    Line read = parseLine(line.text);
    if (read.refusal) return send(*read.refusal);
    if (!read.document) return;
    if (read.document->is_array()) return handleBatch(*read.document);
    handleDocument(*read.document, nullptr);
  }

  // The end of input: the calls already queued still run and are answered;
  // a question still open is taken as no.
  void finish() {
    {
      std::lock_guard lock(mu_);
      input_ended_ = true;
    }
    wake_.notify_all();
    answered_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    ticker_.stop();
  }

 private:
  // A call that runs, and what it may do meanwhile.
  class LiveCall final : public CallControl {
   public:
    LiveCall(Session& session, QueuedCall call) : call(std::move(call)), session_(session) {
      if (this->call.progress_token) wait.token = *this->call.progress_token;
    }
    const std::atomic<bool>& stop() const override { return stopped; }
    void waitBegan(std::string_view label) override {
      if (call.progress_token) session_.ticker_.begin(wait, label);
    }
    void waitEnded() override {
      if (call.progress_token) session_.ticker_.end(wait);
    }
    bool canAsk() const override { return session_.may_ask_.load(); }
    bool confirmed(std::string_view message) override { return session_.ask(*this, message); }

    QueuedCall call;
    std::atomic<bool> stopped{false};
    bool cancelled = false;  // guarded by the session's mu_
    ProgressTicker::Wait wait;

   private:
    Session& session_;
  };

  // A question sent to the client; guarded by mu_.
  struct Question {
    bool answered = false;
    bool yes = false;
  };

  void send(const nlohmann::json& message) {
    std::lock_guard lock(out_mu_);
    out_.Print(encode(message));
    out_.Flush();
  }

  // An answer goes out at once, or with the rest of its batch.
  void reply(const std::shared_ptr<Batch>& batch, nlohmann::json answer) {
    if (!batch) return send(answer);
    std::lock_guard lock(mu_);
    batch->answers.push_back(std::move(answer));
  }

  void handleBatch(const nlohmann::json& members) {
    if (version_ != kBatchRevision)
      return send(errorAnswer(nullptr, Code::InvalidRequest,
                              initialized_ ? "Invalid Request: protocol revision " + version_ + " has no batches"
                                           : "Invalid Request: a batch may follow only an initialize that agreed on " +
                                                 std::string(kBatchRevision)));
    if (members.empty()) return send(errorAnswer(nullptr, Code::InvalidRequest, "Invalid Request: an empty batch"));
    auto batch = std::make_shared<Batch>();
    for (const nlohmann::json& member : members) handleDocument(member, batch);
    std::optional<nlohmann::json> answers;
    {
      std::lock_guard lock(mu_);
      batch->read = true;
      answers = takeIfDone(*batch);
    }
    if (answers) send(*answers);
  }

  // The batch's answers once it is done and has any: under mu_.
  static std::optional<nlohmann::json> takeIfDone(Batch& batch) {
    if (!batch.read || batch.calls_open > 0 || batch.answers.empty()) return std::nullopt;
    return std::move(batch.answers);
  }

  void handleDocument(const nlohmann::json& document, const std::shared_ptr<Batch>& batch) {
    Reading reading = readMessage(document);
    if (reading.refusal) return reply(batch, std::move(*reading.refusal));
    if (reading.response) return route(*reading.response);
    const Message& message = *reading.message;
    if (message.id)
      answer(message.method, *message.id, message.params, batch);
    else
      notice(message.method, message.params);
  }

  void answer(const std::string& method, const nlohmann::json& id, const nlohmann::json& params,
              const std::shared_ptr<Batch>& batch) {
    if (method == "initialize") return reply(batch, initialize(id, params));
    if (method == "ping") return reply(batch, resultAnswer(id, nlohmann::json::object()));
    if (!initialized_)
      return reply(batch, errorAnswer(id, Code::InvalidRequest, "Invalid Request: send initialize before " + method));
    if (method == "tools/list") return reply(batch, resultAnswer(id, tool_list_));
    if (method == "tools/call") return call(id, params, batch);
    reply(batch, errorAnswer(id, Code::MethodNotFound, "Method not found: " + method));
  }

  void notice(const std::string& method, const nlohmann::json& params) {
    // Questions wait for the client to be ready for requests of the server's own.
    if (method == "notifications/initialized" && initialized_ && takes_questions_ && options_.ask) may_ask_ = true;
    if (method != "notifications/cancelled" || !params.is_object()) return;
    if (auto id = params.find("requestId"); id != params.end()) cancel(*id);
  }

  nlohmann::json initialize(const nlohmann::json& id, const nlohmann::json& params) {
    if (initialized_) return errorAnswer(id, Code::InvalidRequest, "Invalid Request: already initialized");
    auto asked = params.is_object() ? params.find("protocolVersion") : params.end();
    if (!params.is_object() || asked == params.end() || !asked->is_string())
      return errorAnswer(id, Code::InvalidParams, "Invalid params: protocolVersion must be a string");
    initialized_ = true;
    version_ = negotiate(asked->get<std::string>());
    takes_questions_ = takesQuestions(params);
    return resultAnswer(id, {{"protocolVersion", version_},
                             {"capabilities", {{"tools", {{"listChanged", false}}}}},
                             {"serverInfo", {{"name", info_.name}, {"version", info_.version}}},
                             {"instructions", info_.instructions}});
  }

  // Checks the call on the reader's thread: a call that cannot run is
  // answered at once, the rest wait their turn.
  void call(const nlohmann::json& id, const nlohmann::json& params, const std::shared_ptr<Batch>& batch) {
    auto name = params.is_object() ? params.find("name") : params.end();
    if (!params.is_object() || name == params.end() || !name->is_string())
      return reply(batch, errorAnswer(id, Code::InvalidParams, "Invalid params: name must be a string"));
    const Tool* tool = toolbox_.find(name->get_ref<const std::string&>());
    if (tool == nullptr)
      return reply(batch, errorAnswer(id, Code::InvalidParams, "Invalid params: unknown tool " + name->dump()));
    nlohmann::json arguments = params.value("arguments", nlohmann::json::object());
    if (arguments.is_null()) arguments = nlohmann::json::object();
    if (!arguments.is_object())
      return reply(batch, errorAnswer(id, Code::InvalidParams, "Invalid params: arguments must be an object"));
    Result<CommandRun> run = tool->prepare(arguments);
    if (!run) return reply(batch, resultAnswer(id, errorResult(run.error())));
    enqueue({.id = id, .run = std::move(*run), .progress_token = progressToken(params), .batch = batch});
  }

  void enqueue(QueuedCall call) {
    {
      std::lock_guard lock(mu_);
      if (call.batch) ++call.batch->calls_open;
      queue_.push_back(std::move(call));
    }
    if (workers_.size() < std::max<size_t>(options_.concurrent_calls, 1)) workers_.emplace_back([this] { work(); });
    wake_.notify_one();
  }

  void cancel(const nlohmann::json& id) {
    std::vector<QueuedCall> dropped;
    {
      std::lock_guard lock(mu_);
      for (LiveCall* live : running_)
        if (live->call.id == id) {
          live->cancelled = true;
          live->stopped = true;
        }
      for (auto queued = queue_.begin(); queued != queue_.end();) {
        if (queued->id != id) {
          ++queued;
          continue;
        }
        dropped.push_back(std::move(*queued));
        queued = queue_.erase(queued);
      }
    }
    answered_.notify_all();  // a call waiting on a question stops waiting
    for (const QueuedCall& call : dropped) complete(call, std::nullopt);
  }

  // A call has ended, with its answer or, cancelled, without one.
  void complete(const QueuedCall& call, std::optional<nlohmann::json> answer) {
    if (!call.batch) {
      if (answer) send(*answer);
      return;
    }
    std::optional<nlohmann::json> answers;
    {
      std::lock_guard lock(mu_);
      if (answer) call.batch->answers.push_back(std::move(*answer));
      --call.batch->calls_open;
      answers = takeIfDone(*call.batch);
    }
    if (answers) send(*answers);
  }

  void work() {
    for (;;) {
      std::unique_lock lock(mu_);
      wake_.wait(lock, [this] { return !queue_.empty() || input_ended_; });
      if (queue_.empty()) return;
      LiveCall live(*this, std::move(queue_.front()));
      queue_.pop_front();
      running_.push_back(&live);
      lock.unlock();
      nlohmann::json result = run_call_(live.call.run, live);
      ticker_.forget(live.wait);
      lock.lock();
      std::erase(running_, &live);
      const bool cancelled = live.cancelled;
      lock.unlock();
      complete(live.call, cancelled ? std::nullopt : std::optional(resultAnswer(live.call.id, std::move(result))));
    }
  }

  // On the call's thread: sends the question and waits for its answer.
  bool ask(LiveCall& live, std::string_view message) {
    Question question;
    int64_t id = 0;
    {
      std::lock_guard lock(mu_);
      if (input_ended_ || live.stopped) return false;
      id = ++last_question_;
      questions_[id] = &question;
    }
    send(request(id, "elicitation/create", {{"message", message}, {"requestedSchema", kConfirmSchema}}));
    std::unique_lock lock(mu_);
    answered_.wait(lock, [&] { return question.answered || live.stopped || input_ended_; });
    questions_.erase(id);
    return question.answered && question.yes;
  }

  // The client's answer to a question; any other answer is passed over.
  void route(const Response& response) {
    if (!response.id.is_number_integer()) return;
    {
      std::lock_guard lock(mu_);
      auto asked = questions_.find(response.id.get<int64_t>());
      if (asked == questions_.end()) return;
      asked->second->answered = true;
      asked->second->yes = saysYes(response.result);
    }
    answered_.notify_all();
  }

  ui::Printer& out_;
  const Toolbox& toolbox_;
  const CallRunner& run_call_;
  const ServerInfo& info_;
  const ServeOptions options_;
  const nlohmann::json tool_list_;
  // The reader's alone.
  bool initialized_ = false;
  std::string version_;
  bool takes_questions_ = false;
  std::vector<std::thread> workers_;

  std::atomic<bool> may_ask_{false};
  std::mutex out_mu_;  // one message at a time on the output
  std::mutex mu_;      // guards what follows
  std::condition_variable wake_;
  std::condition_variable answered_;
  std::deque<QueuedCall> queue_;
  bool input_ended_ = false;
  std::list<LiveCall*> running_;
  std::map<int64_t, Question*> questions_;
  int64_t last_question_ = 0;
  // Last: stopped and joined before the rest goes.
  ProgressTicker ticker_;
};

}  // namespace

std::span<const char* const> protocolVersions() { return kProtocolVersions; }

void serve(const LineSource& next_line, ui::Printer& out, const Toolbox& toolbox, const CallRunner& run_call,
           const ServerInfo& info, const ServeOptions& options) {
  Session session(out, toolbox, run_call, info, options);
  while (std::optional<ui::BoundedLine> line = next_line()) session.handle(*line);
  session.finish();
}

}  // namespace tarvo::mcp
