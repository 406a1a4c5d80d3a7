#include "telemetry/telemetry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <istream>
#include <streambuf>
#include <thread>

#include "cmd/context.h"
#include "collector.h"
#include "http/http.h"
#include "json/parse.h"
#include "support.h"
#include "telemetry/classify.h"
#include "telemetry/event.h"

namespace tarvo::telemetry {
namespace {

using namespace std::chrono_literals;
using test_support::readFile;
using test_support::readLines;
using test_support::TempDir;
using test_support::withStableFields;

// The global delivery thread must not be inside a transfer when the test
// program returns from main.
class StopDeliveryAtEnd : public ::testing::Environment {
 public:
  void TearDown() override { StopDelivery(); }
};
[[maybe_unused]] const auto* const stop_delivery_at_end = ::testing::AddGlobalTestEnvironment(new StopDeliveryAtEnd);

constexpr std::string_view kToken = "secret-t0ken-value";

TEST(Event, JsonFormKeepsFieldOrderSortsDataAndOmitsEmptyMembers) {
  Event full;
  full.EventName = "api_request";
  full.Timestamp = "2025-03-01T14:05:09.5+07:00";
  full.RunID = "1740812709500000000";
  full.SubjectHash = "ab12";
  full.AppVersion = "tarvo-dev";
  full.OS = "linux";
  full.Arch = "amd64";
  full.Data = {{"status_code", 200}, {"route", "orders/:id"}, {"action", "compare"}, {"interactive", false}};
  EXPECT_EQ(
      json::toJson(full, json::Layout::Compact),
      R"({"schema_version":"v1","event_name":"api_request","timestamp":"2025-03-01T14:05:09.5+07:00",)"
      R"("run_id":"1740812709500000000","subject_hash":"ab12","app_version":"tarvo-dev","os":"linux",)"
      R"("arch":"amd64","data":{"action":"compare","interactive":false,"route":"orders/:id","status_code":200}})");

  Event bare;
  bare.EventName = "error";
  bare.Timestamp = "2025-03-01T14:05:09Z";
  bare.OS = "linux";
  bare.Arch = "amd64";
  Batch batch;
  batch.events.push_back(bare);
  EXPECT_EQ(json::toJson(batch, json::Layout::Compact),
            R"({"events":[{"schema_version":"v1","event_name":"error","timestamp":"2025-03-01T14:05:09Z",)"
            R"("os":"linux","arch":"amd64"}]})");
}

class TelemetryTest : public ::testing::Test {
 protected:
  void configure(std::string_view url = "", std::string_view subject = kToken, bool enabled = true) {
    recorder_ = std::make_unique<Recorder>(Settings{.enabled = enabled,
                                                    .collector_url = std::string(url),
                                                    .token = std::string(kToken),
                                                    .version = " tarvo-dev ",
                                                    .local_path = "  " + path_ + "  ",
                                                    .subject = std::string(subject)});
  }
  Recorder& recorder() { return *recorder_; }

  // The event lines, made comparable.
  std::vector<std::string> stableLines() {
    std::vector<std::string> lines;
    for (const std::string& line : readLines(path_)) lines.push_back(withStableFields(line));
    return lines;
  }

  // What every event of a signed-in user starts with.
  static std::string head(std::string_view name, bool in_run = true) {
    return R"({"schema_version":"v1","event_name":")" + std::string(name) + R"(","timestamp":"T",)" +
           (in_run ? R"("run_id":"R",)" : "") + R"("subject_hash":")" + hashSubject(kToken) +
           R"(","app_version":"tarvo-dev","os":")" + std::string(buildOS()) + R"(","arch":")" +
           std::string(buildArch()) + R"(","data":)";
  }

  static RequestPass pass(std::string method, std::string endpoint, int status, std::optional<std::string> error) {
    RequestPass p;
    p.method = std::move(method);
    p.endpoint = std::move(endpoint);
    p.status_code = status;
    if (error) p.error = Error(*error);
    return p;
  }

  TempDir dir_;
  std::string path_ = dir_.file("logs/telemetry.log");
  std::unique_ptr<Recorder> recorder_;
};

TEST_F(TelemetryTest, SuccessfulRunRecordsStartRequestAndSuccess) {
  configure();
  recorder().startCommand("tarvo product", {"TM279"});
  recorder().trackApiRequest(pass("get", "product.php?id=TM279", 200, std::nullopt));
  recorder().endCommand();
  std::string interactive = isTTY() ? "true" : "false";
  EXPECT_EQ(
      stableLines(),
      (std::vector<std::string>{
          head("command_start") + R"({"arg_count":1,"command":"tarvo product","interactive":)" + interactive + "}}",
          head("api_request") + R"({"action":"product_view","channel":"cli","command":"tarvo product",)"
                                R"("duration_ms":D,"method":"GET","route":"product.php","status_code":200}})",
          head("command_success") + R"({"command":"tarvo product","duration_ms":D}})"}));

  std::vector<std::string> lines = readLines(path_);
  ASSERT_EQ(lines.size(), 3u);
  std::vector<std::string> run_ids;
  for (const std::string& line : lines) {
    nlohmann::json event;
    ASSERT_FALSE(json::parse(line, event));
    run_ids.push_back(event["run_id"].get<std::string>());
  }
  EXPECT_EQ(run_ids[0], run_ids[1]);
  EXPECT_EQ(run_ids[0], run_ids[2]);
  EXPECT_EQ(readFile(path_).find(kToken), std::string::npos);
}

TEST_F(TelemetryTest, FailedRunIsMarkedAndEndsWithCommandError) {
  configure();
  recorder().startCommand("tarvo cart add", {"TM279", "2"});
  recorder().trackApiRequest(pass("POST", "/cart/add.php", 200, "API error: stok habis"));
  recorder().markCommandError(Error("API error: stok habis"));
  recorder().endCommand();
  std::vector<std::string> lines = stableLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], head("api_request") + R"({"action":"add_to_cart","channel":"cli","command":"tarvo cart add",)"
                                            R"("duration_ms":D,"error_class":"api_error","method":"POST",)"
                                            R"("route":"cart/add.php","status_code":200}})");
  EXPECT_EQ(lines[2], head("error") + R"({"command":"tarvo cart add","error_class":"api_error"}})");
  EXPECT_EQ(lines[3], head("command_error") + R"({"command":"tarvo cart add","duration_ms":D}})");
}

TEST_F(TelemetryTest, EventsOutsideARunCarryNoRunAndTheUiAndAgentToolsReportTheirChannel) {
  configure();
  recorder().trackApiRequest(pass("GET", "orders/12345/items", 401, std::nullopt));  // a refreshed pass
  recorder().trackApiRequest(pass("GET", "cart.php", 0, "context deadline exceeded (Client.Timeout exceeded)"));
  recorder().markCommandError(Error("dry-run: POST cart/add.php"));
  recorder().endCommand();  // no run open: nothing
  recorder().startCommand("tarvo tui", {});
  recorder().trackApiRequest(pass("GET", "compare.php?ids=a,b", 200, std::nullopt));
  EXPECT_EQ(stableLines(),
            (std::vector<std::string>{
                head("api_request", false) + R"({"channel":"cli","command":"","duration_ms":D,"method":"GET",)"
                                             R"("route":"orders/:id/items","status_code":401}})",
                head("api_request", false) + R"({"channel":"cli","command":"","duration_ms":D,"error_class":"timeout",)"
                                             R"("method":"GET","route":"cart.php","status_code":0}})",
                head("error", false) + R"({"command":"","error_class":"general_error"}})",
                head("command_start") + R"({"arg_count":0,"command":"tarvo tui","interactive":)" +
                    (isTTY() ? "true" : "false") + "}}",
                head("api_request") + R"({"action":"compare","channel":"tui","command":"tarvo tui","duration_ms":D,)"
                                      R"("method":"GET","route":"compare.php","status_code":200}})"}));
  recorder().endCommand();
  // A run started for an agent's tool call says so, whatever its command.
  recorder().startCommand("tarvo search", {"drill"}, "mcp");
  recorder().trackApiRequest(pass("GET", "search.php?q=drill", 200, std::nullopt));
  recorder().endCommand();
  std::vector<std::string> lines = stableLines();
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[7], head("api_request") + R"({"channel":"mcp","command":"tarvo search","duration_ms":D,)"
                                            R"("method":"GET","route":"search.php","status_code":200}})");
}

TEST_F(TelemetryTest, SignedOutEventsHaveNoSubjectHash) {
  configure("", "   ");
  recorder().startCommand("tarvo search", {"drill"});
  recorder().endCommand();
  std::vector<std::string> lines = readLines(path_);
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines) EXPECT_EQ(line.find("subject_hash"), std::string::npos) << line;
}

TEST_F(TelemetryTest, DisabledBuildsWritesAndSendsNothing) {
  test_support::Collector collector;
  configure(collector.url(), kToken, false);
  recorder().startCommand("tarvo product", {"TM279"});
  recorder().trackApiRequest(pass("GET", "product.php?id=TM279", 200, std::nullopt));
  recorder().markCommandError(Error("API error: x"));
  recorder().endCommand();
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("logs")));
  EXPECT_TRUE(collector.received().empty());
}

TEST_F(TelemetryTest, PostsEveryEventAsWrittenLocallyWithTheBearerToken) {
  test_support::Collector collector;
  configure(collector.url());
  recorder().startCommand("tarvo whoami", {});
  recorder().endCommand();
  std::vector<test_support::Received> got = collector.waitFor(2);
  std::vector<std::string> lines = readLines(path_);
  ASSERT_EQ(got.size(), 2u);
  ASSERT_EQ(lines.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(got[i].body, R"({"events":[)" + lines[i] + "]}");
    auto authorization = got[i].headers.find("Authorization");
    ASSERT_NE(authorization, got[i].headers.end());
    EXPECT_EQ(authorization->second, "Bearer " + std::string(kToken));
    EXPECT_EQ(got[i].body.find(kToken), std::string::npos);
  }
}

// The sender starts late, once a first request is out, but the command's
// first event must still go out while that request is in flight: a command
// that makes one request to a distant shop would otherwise deliver nothing.
TEST_F(TelemetryTest, FirstEventIsPostedWhileTheFirstRequestIsInFlight) {
  test_support::Collector collector;
  test_support::Collector slow_shop(test_support::Collector::Answer::Hang);
  configure(collector.url());
  recorder().startCommand("tarvo search", {"drill"});
  EXPECT_FALSE(std::filesystem::exists(path_)) << "held until the command first waits";
  std::thread request([&] {
    // As the run's client factory builds every request of a command.
    http::Request post{.method = "POST",
                       .url = slow_shop.url("/cart/add.php"),
                       .body = "{}",
                       .time_limit = 10s,
                       .on_request_out = [this] { recorder().requestIsOut(); }};
    http::Response response;
    EXPECT_FALSE(http::send(post, response));
  });
  // The shop holds the request until released.
  std::vector<test_support::Received> got = collector.waitFor(1, 5s);
  // Interrupted now, the command would still leave its start in the file.
  std::vector<std::string> written = readLines(path_);
  slow_shop.release();
  request.join();
  recorder().endCommand();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].body.find("\"command_start\""), std::string::npos) << got[0].body;
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(got[0].body, R"({"events":[)" + written[0] + "]}");
}

// A prompt waits for as long as the person takes, so what the command has
// recorded is in the file before the answer is read.
TEST_F(TelemetryTest, HeldEventsAreWrittenBeforeAPromptWaits) {
  // Hands out its line only when the program first asks for input.
  struct Answer : std::streambuf {
    explicit Answer(std::string path) : path(std::move(path)) {}
    int_type underflow() override {
      if (gptr() == egptr()) {
        if (asked) return traits_type::eof();
        asked = true;
        written = readLines(path);
        setg(line.data(), line.data(), line.data() + line.size());
      }
      return traits_type::to_int_type(*gptr());
    }
    std::string path;
    std::string line = "secret\n";
    bool asked = false;
    std::vector<std::string> written;
  };
  configure();
  recorder().startCommand("tarvo login", {});
  Answer answer(path_);
  std::istream in(&answer);
  ui::Printer printer(stdout, stderr, ui::Style{});
  ui::Input input(in, -1);
  cmd::Context context(printer, input, [] { return config::Loaded{}; });
  context.account(audit::AuditLog(), std::move(recorder_));
  EXPECT_EQ(context.readLine(), "secret");
  ASSERT_EQ(answer.written.size(), 1u);
  EXPECT_NE(answer.written[0].find("\"command_start\""), std::string::npos) << answer.written[0];
  context.telemetry().endCommand();
  EXPECT_EQ(readLines(path_).size(), 2u);
}

}  // namespace
}  // namespace tarvo::telemetry
