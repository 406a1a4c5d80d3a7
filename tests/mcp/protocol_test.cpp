// The protocol's edges, against the server's dispatch in-process: lines go
// in, answers come back; tool calls reach a stub that records them, so no
// shop is involved.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "cmd/root.h"
#include "mcp/server.h"
#include "memory_stream.h"

namespace tarvo::testing {
namespace {

// The id is a string so that the tests can tell this answer from those to their numbered requests.
// It asks for a revision under which the server refuses batches; the batch tests further down open
// with another one.
const std::string kInit =
    R"({"jsonrpc":"2.0","id":"init","method":"initialize","params":{"protocolVersion":"2025-06-18",)"
    R"("capabilities":{},"clientInfo":{"name":"test","version":"1"}}})";

// Method and params are pasted in unescaped, so `params` must itself be JSON text. request(2,
// "ping") gives {"jsonrpc":"2.0","id":2,"method":"ping","params":{}}.
std::string request(int id, const std::string& method, const std::string& params = "{}") {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method + R"(","params":)" + params + "}";
}

// `arguments` is raw JSON as well, which lets a test send a wrong type or a bare null as the
// tool's arguments.
std::string toolCall(int id, const std::string& tool, const std::string& arguments) {
  return request(id, "tools/call", R"({"name":")" + tool + R"(","arguments":)" + arguments + "}");
}

struct Served {
  // One entry for each line written, so the array that answers a batch is a single entry here.
  std::vector<nlohmann::json> answers;
  // Filled by the default runner only; it stays empty when a test passes its own.
  std::vector<mcp::CommandRun> runs;
};

// Serves `lines`, then the end of input; `run_call` stands in for the
// command runner (by default it records the run and answers "ran").
Served serveLines(std::vector<std::string> lines, mcp::CallRunner run_call = nullptr) {
  // Built once and shared by every call. The tree comes first because the toolbox is built from
  // its root, and statics are destroyed in reverse order, so it also outlives the toolbox.
  static const cmd::ReadOnlyTree tree;
  static const mcp::Toolbox toolbox(tree.root());
  Served served;
  if (!run_call)
    run_call = [&served](const mcp::CommandRun& run, mcp::CallControl&) {
      // Needs no lock: with one concurrent call there is one run at a time, and the test looks at
      // the runs only after serve has returned.
      served.runs.push_back(run);
      return mcp::callResult("ran", false);
    };
  MemoryStream out, err;
  ui::Printer printer(out.file(), err.file(), ui::Style{.color = false});
  size_t next = 0;
  mcp::serve(
      [&]() -> std::optional<ui::BoundedLine> {
        // An empty optional is the end of input. Checking before indexing lets the server ask
        // again after the last line without reading past the vector.
        if (next == lines.size()) return std::nullopt;
        return ui::BoundedLine{lines[next++]};
      },
      printer, toolbox, run_call, {.name = "tarvo", .version = "1.0.0", .instructions = "try them"},
      {.concurrent_calls = 1});
  // Read only once serve has returned, so the text holds the whole session's output.
  std::string wire = out.text();
  // Cuts the output at each newline. For "A\nB\n" the pieces are [0,1) and [2,3), then the search
  // from 4 finds nothing. A tail without a newline is not parsed here but fails the check after
  // the loop.
  for (size_t start = 0, end; (end = wire.find('\n', start)) != std::string::npos; start = end + 1) {
    nlohmann::json answer = nlohmann::json::parse(wire.substr(start, end - start));
    // A single answer is wrapped in an array, so that one loop checks both it and the members of a
    // batch.
    for (const nlohmann::json& message : answer.is_array() ? answer : nlohmann::json::array({answer}))
      EXPECT_EQ(message["jsonrpc"], "2.0");
    served.answers.push_back(std::move(answer));
  }
  // Silence is a valid outcome, so empty output counts as ending in a newline; back() must not be
  // called on an empty string.
  EXPECT_EQ(wire.empty() ? '\n' : wire.back(), '\n') << "every answer is a whole line";
  return served;
}

// An answer as the tables state it: the error's code, or the result's keys.
nlohmann::json summary(const nlohmann::json& answer) {
  // The nested braces become a JSON object because each inner pair starts with a string. A null id
  // is kept, as the tables expect it for input whose id could not be used.
  if (answer.contains("error")) return {{"id", answer["id"]}, {"error", answer["error"]["code"]}};
  // Starting from an array rather than null makes an empty result compare equal to []: a ping
  // gives {"id":2,"result":[]}, a tools/list gives "result":["tools"]. Keys come out in
  // alphabetical order, and the tables must list them so.
  nlohmann::json keys = nlohmann::json::array();
  for (const auto& [key, value] : answer["result"].items()) keys.push_back(key);
  return {{"id", answer["id"]}, {"result", keys}};
}

// The answers but the one to initialize, summarised.
nlohmann::json summaries(const Served& served) {
  nlohmann::json out = nlohmann::json::array();
  // Looks the id up directly, which throws on an array, so this is only for sessions whose answers
  // are single objects. The batch test does its own summarising.
  for (const nlohmann::json& answer : served.answers)
    if (answer["id"] != "init") out.push_back(summary(answer));
  return out;
}

TEST(McpProtocol, EachEdgeGetsItsStandardAnswerAndTheSessionGoesOn) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    const char* answers;
  };
  // The codes are JSON-RPC's: -32700 for text that does not parse, -32600 for an invalid request,
  // -32601 for an unknown method, -32602 for invalid params. An id of a permitted type is echoed
  // even when the rest is wrong (4, 5, 6, 8), while true and 1.5 are answered with null.
  const Case cases[] = {
      {"malformed JSON",
       {kInit, R"({"jsonrpc":"2.0",)", request(2, "ping")},
       R"([{"id":null,"error":-32700},{"id":2,"result":[]}])"},
      {"bytes that are no UTF-8",
       {kInit, "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"\xff\"}", request(2, "ping")},
       R"([{"id":null,"error":-32700},{"id":2,"result":[]}])"},
      {"unknown method", {kInit, request(3, "resources/list")}, R"([{"id":3,"error":-32601}])"},
      {"a batch",
       {kInit, "[" + request(4, "ping") + "]", "[]"},
       R"([{"id":null,"error":-32600},{"id":null,"error":-32600}])"},
      {"input that is no object",
       {kInit, "42", "\"ping\"", "null", "true"},
       R"([{"id":null,"error":-32600},{"id":null,"error":-32600},{"id":null,"error":-32600},)"
       R"({"id":null,"error":-32600}])"},
      {"requests before initialize (ping is always answered)",
       {request(1, "tools/list"), request(2, "tools/call", R"({"name":"search"})"), request(3, "ping"), kInit,
        request(4, "tools/list")},
       R"([{"id":1,"error":-32600},{"id":2,"error":-32600},{"id":3,"result":[]},{"id":4,"result":["tools"]}])"},
      {"the end of input in the middle of a message",
       {kInit, R"({"jsonrpc":"2.0","id":9,"meth)"},
       R"([{"id":null,"error":-32700}])"},
      {"notifications, the client's answers and blank lines get no answer",
       {kInit, R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
        R"({"jsonrpc":"2.0","method":"notifications/unknown","params":{}})", R"({"jsonrpc":"2.0","method":"ping"})",
        R"({"jsonrpc":"2.0","id":7,"result":{}})", "", "  "},
       "[]"},
      {"malformed requests",
       {kInit, R"({"id":4,"method":"ping"})", R"({"jsonrpc":"1.0","id":5,"method":"ping"})",
        R"({"jsonrpc":"2.0","id":true,"method":"ping"})", R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})",
        R"({"jsonrpc":"2.0","id":6,"method":7})", R"({"jsonrpc":"2.0","id":8,"method":"ping","params":3})"},
       R"([{"id":4,"error":-32600},{"id":5,"error":-32600},{"id":null,"error":-32600},{"id":null,"error":-32600},)"
       R"({"id":6,"error":-32600},{"id":8,"error":-32600}])"},
      {"initialize again, or without a version",
       {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})", kInit, kInit},
       R"([{"id":1,"error":-32602}])"},
      {"calls the server cannot make",
       {kInit, request(1, "tools/call", R"({"name":"no_such_tool"})"), request(2, "tools/call", "{}"),
        request(3, "tools/call", R"({"name":"login"})"), request(4, "tools/call", R"({"name":"profile"})"),
        request(5, "tools/call", R"({"name":"search","arguments":["drill"]})"), request(6, "tools/call", "[]")},
       R"([{"id":1,"error":-32602},{"id":2,"error":-32602},{"id":3,"error":-32602},{"id":4,"error":-32602},)"
       R"({"id":5,"error":-32602},{"id":6,"error":-32602}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a session of its own, so whether initialize has been seen never carries over
    // from one case to the next.
    Served served = serveLines(c.lines);
    nlohmann::json answers = summaries(served);
    // The second initialize of a session is refused with the first's id.
    if (std::string(c.what).starts_with("initialize again")) {
      // The summaries leave out both answers with the id "init", so they are checked here by
      // position: the first initialize fails with -32602 for its missing version, the second
      // succeeds, the third is refused. A failed initialize thus does not use up the session's one
      // chance.
      ASSERT_EQ(served.answers.size(), 3u);
      EXPECT_TRUE(served.answers[1].contains("result"));
      EXPECT_EQ(served.answers[2]["error"]["code"], -32600);
    }
    EXPECT_EQ(answers, nlohmann::json::parse(c.answers));
    // No case may reach the runner, not even the tools/call requests that name a tool: they have
    // to be refused before that.
    EXPECT_TRUE(served.runs.empty());
  }
}

TEST(McpProtocol, InitializeOffersTheNewestVersionAndAcceptsTheOlderOnes) {
  // The first pair asks for a version the server does not list and expects the first one it does;
  // the loop below adds each listed version, which must be answered with itself.
  std::vector<std::pair<std::string, std::string>> asked_answered = {{"1999-01-01", mcp::protocolVersions()[0]}};
  for (const char* version : mcp::protocolVersions()) asked_answered.emplace_back(version, version);
  for (const auto& [asked, answered] : asked_answered) {
    SCOPED_TRACE(asked);
    // Sends neither capabilities nor clientInfo, so this also shows that initialize succeeds
    // without them.
    Served served = serveLines(
        {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":")" + asked + R"("}})"});
    ASSERT_EQ(served.answers.size(), 1u);
    const nlohmann::json& result = served.answers[0]["result"];
    EXPECT_EQ(result["protocolVersion"], answered);
    EXPECT_EQ(result["capabilities"], nlohmann::json::parse(R"({"tools":{"listChanged":false}})"));
    EXPECT_EQ(result["serverInfo"], nlohmann::json::parse(R"({"name":"tarvo","version":"1.0.0"})"));
  }
  // Pins the head of the list, so putting a newer version in front means changing this line too.
  // The std::string makes this a comparison of text and not of pointers.
  EXPECT_EQ(mcp::protocolVersions()[0], std::string("2025-11-25"));
}

TEST(McpProtocol, ArgumentsAreCheckedBeforeAnythingRunsAndEachCallIsAnsweredByItsId) {
  Served served = serveLines(
      {kInit, toolCall(1, "cart_add", R"({"qty":2})"), toolCall(2, "cart_add", R"({"product_id":"TM1","qty":"2"})"),
       toolCall(3, "cart_add", R"({"product_id":"TM1","qty":2})"), toolCall(4, "search", "null"), request(5, "ping")});
  // Five requests and the initialize. The answers are then looked up by id, because call 3 goes
  // through the runner and its answer may come after the ping's.
  ASSERT_EQ(served.answers.size(), 6u);
  std::map<int, nlohmann::json> by_id;
  for (const auto& answer : served.answers)
    if (answer["id"].is_number()) by_id[answer["id"].get<int>()] = answer;
  auto text = [&](int id) { return by_id[id]["result"]["content"][0]["text"].get<std::string>(); };
  // Bad arguments to a known tool come back as a result with isError set, not as a JSON-RPC error;
  // an unknown tool, in the table above, gets -32602 instead.
  EXPECT_EQ(by_id[1]["result"]["isError"], true);
  EXPECT_EQ(text(1), "invalid argument \"product_id\": is required");
  EXPECT_EQ(by_id[2]["result"]["isError"], true);
  EXPECT_EQ(text(2), "invalid argument \"qty\": must be an integer");
  EXPECT_EQ(by_id[3]["result"]["isError"], false);
  EXPECT_EQ(text(3), "ran");
  EXPECT_EQ(by_id[4]["result"]["isError"], true);  // search needs its query
  EXPECT_EQ(by_id[5]["result"], nlohmann::json::object());
  ASSERT_EQ(served.runs.size(), 1u);
  // The option is written as one word with its value, and the product id follows "--", which by
  // convention ends the options, so that an id starting with a dash would still be read as an
  // argument.
  EXPECT_EQ(served.runs[0].words, (std::vector<std::string>{"cart", "add", "--qty=2", "--", "TM1"}));
}

// Lets a test hold the tool runner until the reader has read what it must.
class Gate {
 public:
  void open() {
    std::lock_guard lock(mu_);
    // The gate never closes again, so a wait that comes after open returns at once and the two
    // sides may arrive in either order.
    open_ = true;
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mu_);
    // The predicate covers both a gate opened before the wait and a spurious wakeup.
    changed_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  bool open_ = false;
};

TEST(McpProtocol, ACancelledCallGetsNoAnswerWhetherQueuedOrRunning) {
  Gate first_started, second_queued;
  std::atomic<bool> first_saw_stop = false;
  std::vector<std::string> ran;  // the worker's alone until serve returns
  mcp::CallRunner run_call = [&](const mcp::CommandRun& run, mcp::CallControl& call) {
    const std::atomic<bool>& stop = call.stop();
    // The query is the last word of a search command, so it serves as the call's name.
    ran.push_back(run.words.back());
    if (run.words.back() == "first") {
      first_started.open();
      second_queued.wait();  // until the reader has queued the second call and read both cancellations
      while (!stop.load()) std::this_thread::yield();
      first_saw_stop = true;
    }
    return mcp::callResult("done", false);
  };
  // The indices matter to the reader below: 0 initialize, 1 and 2 the first two calls, 3 and 4 the
  // cancellations of ids 2 and 1, 5 the third call, 6 the ping.
  std::vector<std::string> lines = {kInit,
                                    toolCall(1, "search", R"({"query":"first"})"),
                                    toolCall(2, "search", R"({"query":"second"})"),
                                    R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":2}})",
                                    R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})",
                                    toolCall(3, "search", R"({"query":"third"})"),
                                    request(4, "ping")};
  size_t next = 0;
  static const cmd::ReadOnlyTree tree;
  mcp::Toolbox toolbox(tree.root());
  MemoryStream out, err;
  ui::Printer printer(out.file(), err.file(), ui::Style{.color = false});
  mcp::serve(
      [&]() -> std::optional<ui::BoundedLine> {
        if (next == 2) first_started.wait();  // the first call runs before the second comes in
        if (next == 5) second_queued.open();  // both cancellations are read
        if (next == lines.size()) return std::nullopt;
        return ui::BoundedLine{lines[next++]};
      },
      printer, toolbox, run_call, {.name = "tarvo", .version = "1"}, {.concurrent_calls = 1});
  EXPECT_TRUE(first_saw_stop);
  // "second" never reached the runner, and the place freed by "first" went on to serve "third".
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "third"}));
  std::string wire = out.text();
  // Searching the raw text works because keys are written in alphabetical order, which puts "id"
  // first. The runner did return "done" for the first call, so its absence shows that the server
  // dropped that result.
  EXPECT_EQ(wire.find(R"({"id":1,)"), std::string::npos) << wire;
  EXPECT_EQ(wire.find(R"({"id":2,)"), std::string::npos) << wire;
  EXPECT_NE(wire.find(R"({"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"done")"), std::string::npos) << wire;
  EXPECT_NE(wire.find(R"({"id":4,"jsonrpc":"2.0","result":{}})"), std::string::npos) << wire;
}

// A batch's answers come in no set order: sorted, to compare.
nlohmann::json inAnyOrder(nlohmann::json answers) {
  // Sorting by the dumped text gives any mix of summaries a fixed order: {"error":…} sorts before
  // {"id":…}. The argument is a copy, so the caller's array keeps its own order.
  std::sort(answers.begin(), answers.end(),
            [](const nlohmann::json& a, const nlohmann::json& b) { return a.dump() < b.dump(); });
  return answers;
}

TEST(McpProtocol, UnderTheRevisionWithBatchesABatchGetsOneArrayOfItsAnswers) {
  const std::string init =
      R"({"jsonrpc":"2.0","id":"init","method":"initialize","params":{"protocolVersion":"2025-03-26"}})";
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    const char* answers;  // the summaries of the answers after initialize's, a batch's as an array
  };
  // An inner array is one batch's line. In the first case six members give five answers: the
  // notification gets none, and the bare 7 gets an error with a null id.
  const Case cases[] = {
      {"requests, a call, notifications and a member that is no message",
       {init, "[" + request(1, "ping") + "," + toolCall(2, "search", R"({"query":"x"})") +
                  R"(,{"jsonrpc":"2.0","method":"notifications/initialized"},7,)" + request(3, "tools/list") + "," +
                  request(4, "no/such") + "]"},
       R"([[{"id":1,"result":[]},{"id":null,"error":-32600},{"id":3,"result":["tools"]},{"id":4,"error":-32601},)"
       R"({"id":2,"result":["content","isError"]}]])"},
      {"a call refused by its schema is answered with the rest",
       {init, "[" + toolCall(1, "cart_add", R"({"qty":"2"})") + "," + request(2, "ping") + "]"},
       R"([[{"id":1,"result":["content","isError","structuredContent"]},{"id":2,"result":[]}]])"},
      {"notifications and answers alone get no answer",
       {init, R"([{"jsonrpc":"2.0","method":"notifications/initialized"},{"jsonrpc":"2.0","id":9,"result":{}}])",
        request(5, "ping")},
       R"([{"id":5,"result":[]}])"},
      {"an empty batch", {init, "[]"}, R"([{"id":null,"error":-32600}])"},
      {"a batch before initialize", {"[" + request(1, "ping") + "]", init}, R"([{"id":null,"error":-32600}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Served served = serveLines(c.lines);
    nlohmann::json answers = nlohmann::json::array();
    for (const nlohmann::json& answer : served.answers) {
      // An answer outside a batch stays a plain object at the top level, so the comparison also
      // tells a single error, as for "[]", from an array holding one.
      if (!answer.is_array()) {
        if (answer["id"] != "init") answers.push_back(summary(answer));
        continue;
      }
      nlohmann::json batch = nlohmann::json::array();
      for (const nlohmann::json& member : answer) batch.push_back(summary(member));
      answers.push_back(inAnyOrder(batch));
    }
    nlohmann::json expected = nlohmann::json::parse(c.answers);
    // Only the members of a batch are sorted, on both sides alike; the order of the lines
    // themselves is still compared.
    for (nlohmann::json& answer : expected)
      if (answer.is_array()) answer = inAnyOrder(answer);
    EXPECT_EQ(answers, expected);
  }
}

TEST(McpProtocol, AnswersStayOneLineWhateverTheirText) {
  Served served = serveLines(
      {kInit, toolCall(1, "search", R"({"query":"x"})")},
      [](const mcp::CommandRun&, mcp::CallControl&) { return mcp::callResult("line\nbreak\r\u2028 \xff", false); });
  ASSERT_EQ(served.answers.size(), 2u);
  // Line breaks survive the trip because they are escaped on the wire; a raw newline would have
  // split the answer and failed the parse in serveLines. The byte \xff is not valid UTF-8 and
  // comes back as the replacement character U+FFFD, the bytes ef bf bd.
  EXPECT_EQ(served.answers[1]["result"]["content"][0]["text"], "line\nbreak\r\u2028 \xef\xbf\xbd");
}

}  // namespace
}  // namespace tarvo::testing
