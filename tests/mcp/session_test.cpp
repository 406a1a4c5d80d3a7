// The server as a client lives with it: messages go in one at a time while
// calls run, and what the server writes is read as it comes. Calls reach a
// stand-in runner that holds them, waits or asks, so that what runs at
// once, what the client hears meanwhile and what it is asked can be seen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "cmd/root.h"
#include "mcp/server.h"
#include "memory_stream.h"

namespace tarvo::testing {
namespace {

using nlohmann::json;

// `capabilities` is pasted in as raw JSON, since what the client declares here decides whether the
// server may ask it questions.
std::string initialize(const std::string& capabilities) {
  return R"({"jsonrpc":"2.0","id":"init","method":"initialize","params":{"protocolVersion":"2025-06-18",)"
         R"("capabilities":)" +
         capabilities + R"(,"clientInfo":{"name":"test","version":"1"}}})";
}

// Has to follow initialize before the server will ask the client anything; tests without questions
// leave it out.
const std::string kInitialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";

std::string toolCall(int id, const std::string& query, const std::string& meta = "") {
  std::string params = R"({"name":"search","arguments":{"query":")" + query + R"("})";
  // `_meta` is a sibling of the arguments, not one of them. With {"progressToken":"tok"} the
  // params end in "arguments":{"query":"told"},"_meta":{"progressToken":"tok"}}.
  if (!meta.empty()) params += R"(,"_meta":)" + meta;
  params += "}";
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":)" + params + "}";
}

std::string request(int id, const std::string& method) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method + R"("})";
}

// A notification has no id and gets no answer, so a test that must know it has been read sends a
// ping after it and awaits that answer.
std::string cancellation(int id) {
  return R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":)" + std::to_string(id) + "}}";
}

auto answerTo(const json& id) {
  // Messages with a method are left out because the server's own questions carry ids too and could
  // otherwise pass for answers. The id is captured by value, so the matcher may outlive the
  // argument.
  return [id](const json& m) { return m.contains("id") && m["id"] == id && !m.contains("method"); };
}

auto method(const std::string& name) {
  // The default "" covers answers, which have no method.
  return [name](const json& m) { return m.value("method", "") == name; };
}

// Returns a copy of the text, so it can be given the temporary that await returns.
std::string textOf(const json& answer) { return answer["result"]["content"][0]["text"]; }

// A guard against a server that never does what a test waits for: the
// test fails instead of hanging.
constexpr auto kPatience = std::chrono::seconds(60);

// The server on a thread of its own, its input fed line by line and its
// output read by a second thread as it is written.
class LiveSession {
 public:
  explicit LiveSession(mcp::CallRunner run_call, mcp::ServeOptions options = {}) : run_call_(std::move(run_call)) {
    int fds[2];
    // fds[0] is the end to read from, fds[1] the one to write to. The server writes to out_ and
    // the reader thread takes from in_.
    EXPECT_EQ(pipe(fds), 0);
    out_ = fdopen(fds[1], "w");
    in_ = fdopen(fds[0], "r");
    printer_ = std::make_unique<ui::Printer>(out_, err_.file(), ui::Style{.color = false});
    // The threads start last, since both use the streams set up above and the server also uses the
    // printer.
    reader_ = std::thread([this] { readMessages(); });
    // `options` is captured by copy because the thread outlives the constructor's parameter.
    server_ = std::thread([this, options] {
      static const cmd::ReadOnlyTree tree;
      static const mcp::Toolbox toolbox(tree.root());
      mcp::serve([this] { return nextLine(); }, *printer_, toolbox, run_call_, {.name = "tarvo", .version = "1"},
                 options);
      // Flushes what is left and gives the reader its end of file. Without it getline would block
      // for ever and end() could not join the reader.
      std::fclose(out_);
    });
  }
  // Lets a test finish without calling end() itself; a std::thread destroyed while still joinable
  // would terminate the program.
  ~LiveSession() { end(); }

  void send(std::string line) {
    std::lock_guard lock(mu_);
    // Only queues the line and never waits for the server, so a test that needs a line to have
    // taken effect must await something that follows from it.
    lines_.push_back(std::move(line));
    changed_.notify_all();
  }

  // Ends the input; returns once the server has returned and every message
  // it wrote has been read.
  void end() {
    {
      // The lock covers only the flag and is released before the joins: the server takes it to
      // fetch lines and the reader to store messages, so holding it would keep both from
      // finishing.
      std::lock_guard lock(mu_);
      input_ended_ = true;
      changed_.notify_all();
    }
    // The server goes first, because the reader ends only once the server's thread has closed the
    // pipe. The joinable and null checks make a second call, such as the destructor's after a
    // test's own, do nothing.
    if (server_.joinable()) server_.join();
    if (reader_.joinable()) reader_.join();
    if (in_ != nullptr) std::fclose(in_);
    in_ = nullptr;
  }

  // The `nth` message that `match` takes, once it has come.
  json await(const std::function<bool(const json&)>& match, size_t nth = 1) {
    std::unique_lock lock(mu_);
    std::optional<json> found;
    // Each wakeup scans all messages from the start and removes none, so a message that came
    // before the call counts too, and the same one can be awaited again. `match` runs under the
    // lock and must not call back into the session.
    bool came = changed_.wait_for(lock, kPatience, [&] {
      size_t seen = 0;
      for (const json& message : messages_)
        if (match(message) && ++seen == nth) found = message;
      // The end of the output also ends the wait, so a message that can no longer come fails the
      // test at once and not after the full patience.
      return found.has_value() || output_ended_;
    });
    EXPECT_TRUE(came && found) << "never came; so far: " << json(messages_).dump();
    // A null value stands for a message that never came; the failure is already recorded by then.
    return found.value_or(json());
  }

  std::vector<json> messages() {
    // A copy taken under the lock, in the order the server wrote the messages; after end() it is
    // complete.
    std::lock_guard lock(mu_);
    return messages_;
  }

 private:
  std::optional<ui::BoundedLine> nextLine() {
    std::unique_lock lock(mu_);
    changed_.wait(lock, [this] { return !lines_.empty() || input_ended_; });
    // Reached with an empty queue only when the input has ended. Lines sent before end() are
    // therefore still handed out before the server sees the end.
    if (lines_.empty()) return std::nullopt;
    ui::BoundedLine line{lines_.front()};
    lines_.pop_front();
    return line;
  }

  void readMessages() {
    char* line = nullptr;
    size_t capacity = 0;
    // The blocking read happens without the lock, which is taken for each message only to store
    // it, so tests can send and look while the pipe is quiet. getline reuses and grows one buffer,
    // freed after the loop.
    while (getline(&line, &capacity, in_) > 0) {
      std::lock_guard lock(mu_);
      messages_.push_back(json::parse(line));
      changed_.notify_all();
    }
    std::free(line);
    std::lock_guard lock(mu_);
    output_ended_ = true;
    changed_.notify_all();
  }

  mcp::CallRunner run_call_;
  MemoryStream err_;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  std::unique_ptr<ui::Printer> printer_;
  // Guards the two queues and the two end flags below. One condition variable serves both
  // directions, the server waiting for lines and a test waiting for messages, which is why every
  // change notifies all.
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<std::string> lines_;
  bool input_ended_ = false;
  std::vector<json> messages_;
  bool output_ended_ = false;
  std::thread reader_;
  std::thread server_;
};

// Calls named by their query, each held until the test lets it go or the
// client cancels it.
class HeldCalls {
 public:
  mcp::CallRunner runner() {
    // Captures this, so a HeldCalls must be declared before the session that uses it and thereby
    // outlive the session's threads.
    return [this](const mcp::CommandRun& run, mcp::CallControl& call) {
      const std::string name = run.words.back();
      std::unique_lock lock(mu_);
      // Recorded before the call begins to wait, so awaitStarted sees calls that are still held.
      // The wait gives up the lock, which lets several calls be held at once.
      started_.push_back(name);
      changed_.notify_all();
      // The stop flag is the server's: looked at now and then.
      while (!released_.contains(name) && !call.stop()) changed_.wait_for(lock, std::chrono::milliseconds(5));
      // A stopped call still returns a result like any other; keeping it from the client is the
      // server's part, which the tests check.
      if (call.stop()) stopped_.push_back(name);
      return mcp::callResult("ran " + name, false);
    };
  }

  std::vector<std::string> awaitStarted(size_t count) {
    std::unique_lock lock(mu_);
    // Waits for at least `count` and returns all the names so far, in the order they started.
    EXPECT_TRUE(changed_.wait_for(lock, kPatience, [&] { return started_.size() >= count; }))
        << count << " never started";
    return started_;
  }

  void release(const std::string& name) {
    std::lock_guard lock(mu_);
    // Names stay released, so a call let go before it starts runs straight through.
    released_.insert(name);
    changed_.notify_all();
  }

  std::vector<std::string> started() {
    std::lock_guard lock(mu_);
    return started_;
  }
  std::vector<std::string> stopped() {
    std::lock_guard lock(mu_);
    return stopped_;
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<std::string> started_;
  std::set<std::string> released_;
  std::vector<std::string> stopped_;
};

// Calls that start together may record themselves in any order, so they are compared as a set.
std::set<std::string> asSet(const std::vector<std::string>& names) { return {names.begin(), names.end()}; }

TEST(McpSession, FourCallsRunAtOnceTheRestStartInArrivalOrderAndTheReaderAnswersMeanwhile) {
  HeldCalls calls;
  // Passes no options, so the limit of four is the server's default.
  LiveSession session(calls.runner());
  session.send(initialize("{}"));
  for (int id = 1; id <= 6; ++id) session.send(toolCall(id, "c" + std::to_string(id)));
  EXPECT_EQ(asSet(calls.awaitStarted(4)), (std::set<std::string>{"c1", "c2", "c3", "c4"}));

  // All four places are held here, so these answers can only come if the reader does not wait for
  // calls.
  session.send(request(7, "ping"));
  session.send(request(8, "tools/list"));
  EXPECT_EQ(session.await(answerTo(7))["result"], json::object());
  EXPECT_TRUE(session.await(answerTo(8))["result"].contains("tools"));
  EXPECT_EQ(calls.started().size(), 4u) << "a fifth call waits while four run";

  // Releasing one call at a time frees a single place, so the next name recorded must be that of
  // the call first in the queue. Choosing c2 also shows that answers do not wait for earlier
  // calls.
  calls.release("c2");
  EXPECT_EQ(textOf(session.await(answerTo(2))), "ran c2");
  EXPECT_EQ(calls.awaitStarted(5).back(), "c5") << "the first call queued starts first";
  EXPECT_EQ(calls.started().size(), 5u);
  calls.release("c1");
  EXPECT_EQ(calls.awaitStarted(6).back(), "c6");

  for (const char* name : {"c3", "c4", "c5", "c6"}) calls.release(name);
  session.end();
  for (int id = 1; id <= 6; ++id) {
    const auto messages = session.messages();
    // Counts instead of only finding, so that a second answer to the same call would fail as well.
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(), answerTo(id)), 1) << id;
    EXPECT_EQ(textOf(session.await(answerTo(id))), "ran c" + std::to_string(id));
  }
}

TEST(McpSession, ACancelledCallIsDroppedWhenQueuedAndStoppedWhenRunningWhileTheOthersGoOn) {
  HeldCalls calls;
  LiveSession session(calls.runner());
  session.send(initialize("{}"));
  for (int id = 1; id <= 5; ++id) session.send(toolCall(id, "c" + std::to_string(id)));
  // Without this wait it would not be certain that c1 to c4 hold the places and that c5 is the one
  // in the queue.
  calls.awaitStarted(4);
  session.send(cancellation(5));
  session.send(cancellation(2));
  session.send(request(6, "ping"));
  // Lines are read in order, so the ping's answer shows that both cancellations were read.
  // Releasing calls earlier could free a place and let c5 start.
  session.await(answerTo(6));
  // c2 is left out on purpose: only its stop flag can end it.
  for (const char* name : {"c1", "c3", "c4"}) calls.release(name);
  session.end();

  EXPECT_EQ(calls.stopped(), std::vector<std::string>{"c2"});
  EXPECT_EQ(asSet(calls.started()), (std::set<std::string>{"c1", "c2", "c3", "c4"}));
  const auto messages = session.messages();
  for (int id : {1, 3, 4}) EXPECT_EQ(std::count_if(messages.begin(), messages.end(), answerTo(id)), 1) << id;
  for (int id : {2, 5}) EXPECT_EQ(std::count_if(messages.begin(), messages.end(), answerTo(id)), 0) << id;
}

TEST(McpSession, AWaitHeardOfByACallWithAProgressTokenUntilItsAnswerAndByNoOther) {
  // The runner needs the session it is passed to, hence the pointer. It is set before the first
  // line is sent, so no call can run while it is null.
  LiveSession* live = nullptr;
  auto progressOf = [](const json& token) {
    return [token](const json& m) {
      return m.value("method", "") == "notifications/progress" && m["params"]["progressToken"] == token;
    };
  };
  LiveSession session([&](const mcp::CommandRun& run, mcp::CallControl& call) {
    // Two waits begin and one ends, so one is still open while the call sits in await below.
    call.waitBegan("Loading search results");
    call.waitBegan("Loading search results");  // a second request of the same run
    call.waitEnded();
    // Both calls wait until the one with a token has heard twice.
    live->await(progressOf("tok"), 2);
    call.waitEnded();
    return mcp::callResult("ran " + run.words.back(), false);
  });
  live = &session;
  session.send(initialize("{}"));
  session.send(toolCall(1, "told", R"({"progressToken":"tok"})"));
  session.send(toolCall(2, "untold"));
  // Has a _meta but no token in it, which must count the same as having none.
  session.send(toolCall(3, "untold too", R"({"other":1})"));
  session.end();

  const auto messages = session.messages();
  std::vector<json> progress;
  size_t answer_at = 0;
  for (size_t i = 0; i < messages.size(); ++i) {
    if (method("notifications/progress")(messages[i])) progress.push_back(messages[i]);
    // Remembers where the answer to the call with the token stands, for the check that no progress
    // follows it.
    if (answerTo(1)(messages[i])) answer_at = i;
  }
  // Two are certain because the runner waited for them; more may have come, so the number is not
  // fixed.
  ASSERT_GE(progress.size(), 2u);
  for (size_t i = 0; i < progress.size(); ++i) {
    const json& params = progress[i]["params"];
    EXPECT_EQ(params["progressToken"], "tok") << params;
    EXPECT_EQ(params["message"], "Loading search results");
    // The count starts at 1 and goes up by one: 1, 2, 3 and so on.
    EXPECT_EQ(params["progress"], i + 1) << "rises with every notification";
    EXPECT_FALSE(progress[i].contains("id")) << "a notification";
  }
  EXPECT_TRUE(std::find_if(messages.begin() + answer_at, messages.end(), method("notifications/progress")) ==
              messages.end())
      << "nothing after the answer";
  for (int id = 1; id <= 3; ++id) EXPECT_FALSE(session.await(answerTo(id)).is_null()) << id;
}

// Runs calls that ask the client once, answering "yes", "no", or "not
// asked" when the client cannot be asked.
mcp::CallRunner asking(std::vector<bool>* answers = nullptr, std::mutex* mu = nullptr) {
  // Pass both pointers or neither: the mutex is used whenever there is a vector. Both must outlive
  // the session, and the lock is needed because calls may run at the same time.
  return [answers, mu](const mcp::CommandRun&, mcp::CallControl& call) {
    if (!call.canAsk()) return mcp::callResult("not asked", false);
    bool yes = call.confirmed("Remove PA202 from the cart?");
    if (answers != nullptr) {
      std::lock_guard lock(*mu);
      answers->push_back(yes);
    }
    return mcp::callResult(yes ? "yes" : "no", false);
  };
}

TEST(McpSession, AQuestionGoesToTheClientAndOnlyAnAcceptedConfirmGoesOn) {
  struct Case {
    const char* what;
    const char* response;  // after {"jsonrpc":"2.0","id":ID,
    const char* answer;
  };
  // Only the boolean true in an accepted answer means yes; the string "true", missing content, a
  // malformed action and an error all count as no.
  const Case cases[] = {
      {"accepted, confirm true", R"("result":{"action":"accept","content":{"confirm":true}})", "yes"},
      {"accepted, confirm false", R"("result":{"action":"accept","content":{"confirm":false}})", "no"},
      {"accepted, confirm a string", R"("result":{"action":"accept","content":{"confirm":"true"}})", "no"},
      {"accepted without content", R"("result":{"action":"accept"})", "no"},
      {"declined", R"("result":{"action":"decline"})", "no"},
      {"cancelled", R"("result":{"action":"cancel"})", "no"},
      {"an action of another type", R"("result":{"action":7,"content":[]})", "no"},
      {"an error", R"("error":{"code":-32601,"message":"no"})", "no"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LiveSession session(asking());
    session.send(initialize(R"({"elicitation":{}})"));
    session.send(kInitialized);
    session.send(toolCall(1, "x"));
    json question = session.await(method("elicitation/create"));
    EXPECT_EQ(question["params"]["message"], "Remove PA202 from the cart?");
    EXPECT_EQ(question["params"]["requestedSchema"]["type"], "object");
    EXPECT_EQ(question["params"]["requestedSchema"]["required"], json::parse(R"(["confirm"])"));
    EXPECT_EQ(question["params"]["requestedSchema"]["properties"]["confirm"]["type"], "boolean");
    // An answer to nothing asked, and a ping, while the question is open.
    session.send(R"({"jsonrpc":"2.0","id":"elsewhere","result":{"action":"accept","content":{"confirm":true}}})");
    session.send(request(2, "ping"));
    session.await(answerTo(2));
    // The question is a request with an id of the server's choosing; dump writes it back as JSON
    // whether it is a number or a string.
    session.send(R"({"jsonrpc":"2.0","id":)" + question["id"].dump() + "," + c.response + "}");
    EXPECT_EQ(textOf(session.await(answerTo(1))), c.answer);
  }
}

TEST(McpSession, OnlyAClientThatTakesQuestionsAndIsReadyIsAsked) {
  struct Case {
    const char* what;
    std::vector<std::string> opening;
    bool ask;  // the server's setting
    const char* answer;
  };
  // An empty elicitation object counts as taking forms, as the test above relies on, but one that
  // names only "url" does not. Each refused case lacks just one condition.
  const Case cases[] = {
      {"no elicitation capability", {initialize("{}"), kInitialized}, true, "not asked"},
      {"before notifications/initialized", {initialize(R"({"elicitation":{}})")}, true, "not asked"},
      {"questions turned off", {initialize(R"({"elicitation":{}})"), kInitialized}, false, "not asked"},
      {"links only, no forms", {initialize(R"({"elicitation":{"url":{}}})"), kInitialized}, true, "not asked"},
      {"elicitation that is no object", {initialize(R"({"elicitation":true})"), kInitialized}, true, "not asked"},
      {"forms", {initialize(R"({"elicitation":{"form":{}}})"), kInitialized}, true, "asked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // This runner reports what canAsk says and never puts a question, so nothing has to be
    // answered.
    LiveSession session(
        [](const mcp::CommandRun&, mcp::CallControl& call) {
          return mcp::callResult(call.canAsk() ? "asked" : "not asked", false);
        },
        {.ask = c.ask});
    for (const std::string& line : c.opening) session.send(line);
    session.send(toolCall(1, "x"));
    EXPECT_EQ(textOf(session.await(answerTo(1))), c.answer);
  }
}

TEST(McpSession, AnOpenQuestionIsANoWhenItsCallIsCancelledOrTheInputEnds) {
  // Declared before the session, so that they are still there while its threads finish.
  std::mutex mu;
  std::vector<bool> answers;
  LiveSession session(asking(&answers, &mu));
  session.send(initialize(R"({"elicitation":{}})"));
  session.send(kInitialized);
  session.send(toolCall(1, "cancelled"));
  // The question must be out before the cancellation is sent, or the call might be dropped without
  // ever having asked.
  session.await(method("elicitation/create"));
  session.send(cancellation(1));
  session.send(toolCall(2, "left open"));
  // The first question is still among the messages, so the new one is the second match.
  session.await(method("elicitation/create"), 2);
  // The second question is left unanswered, so end() returns only if the end of input settles it.
  session.end();

  // Read without the mutex, since the server has returned by now and no call is left to write.
  EXPECT_EQ(answers, (std::vector<bool>{false, false}));
  const auto messages = session.messages();
  EXPECT_EQ(std::count_if(messages.begin(), messages.end(), answerTo(1)), 0);
  // Unlike the cancelled call, this one still gets its answer, written after the input has ended.
  EXPECT_EQ(textOf(session.await(answerTo(2))), "no");
}

}  // namespace
}  // namespace tarvo::testing
