// Whole runs in one process at once, as tarvo mcp runs its calls: each
// with audit and telemetry on, each keeping its own audit line and its own
// telemetry events, while they renew one expired sign-in between them.
#include <gtest/gtest.h>

#include <barrier>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "cmd/root.h"
#include "config/config.h"
#include "fake_shop.h"
#include "json/parse.h"
#include "memory_stream.h"
#include "rotating_tokens.h"
#include "scratch_home.h"
#include "support.h"
#include "telemetry/telemetry.h"

namespace tarvo::testing {
namespace {

using test_support::readLines;
using test_support::TempDir;

// A command a run makes, the request it sends and what the shop answers.
struct Errand {
  std::vector<std::string> words;
  std::string command;   // its path, as the audit log and telemetry name it
  std::string endpoint;  // its request's path, without the query
  std::string answer;
  std::string mark;  // what of the answer its printed document shows, compact
};

const Errand kErrands[] = {
    {{"search", "drill"},
     "tarvo search",
     "search.php",
     R"({"ok":true,"query":"drill","page":1,"results":[]})",
     R"("query":"drill")"},
    {{"product", "TM279"},
     "tarvo product",
     "product.php",
     R"({"ok":true,"product":{"id":"TM279","name":"Bor"}})",
     R"("name":"Bor")"},
    {{"categories"},
     "tarvo categories",
     "categories.php",
     R"({"ok":true,"scope":"all","items":[]})",
     R"("scope":"all")"},
    {{"cart", "view"}, "tarvo cart view", "cart/index.php", R"({"ok":true,"items":[],"total":7})", R"("total":7)"},
};

// A shop that accepts only the current access token and, on a renewal,
// hands out the next pair, each refresh token taken once. The saved
// access-0 has expired and refresh-0 no longer renews: the runs start at
// generation 1.
struct RenewingShop {
  RenewingShop() {
    for (const Errand& errand : kErrands) shop.on(errand.endpoint, tokens.answering(errand.answer));
    tokens.serveRenewals(shop);
    shop.replyIfAsked("telemetry.php", 200, R"({"ok":true})");
  }

  RotatingTokens tokens{1};
  FakeShop shop;
};

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

RunResult runOnce(const std::vector<std::string>& words) {
  MemoryStream out, err;
  ui::Printer printer(out.file(), err.file(), ui::Style{.color = false});
  std::istringstream no_answers;
  ui::Input input(no_answers, -1);
  int status = cmd::RunWith(cmd::kFamilies, words, printer, input, config::Load).exit_status;
  return {status, out.text(), err.text()};
}

std::string pathOf(const std::string& endpoint) { return endpoint.substr(0, endpoint.find('?')); }

TEST(RunsSideBySide, EachKeepsItsOwnAuditLineAndTelemetryEvents) {
  RenewingShop renewing;
  TempDir dir;
  const std::string audit_path = dir.file("audit.log");
  const std::string telemetry_path = telemetry::DefaultLocalPath();
  std::filesystem::remove(telemetry_path);
  // The saved session: its access token expired, its refresh token current.
  config::Config saved{.BaseURL = renewing.shop.baseUrl(),
                       .Token = "access-0",
                       .RefreshToken = renewing.tokens.token("refresh-"),
                       .TelemetryEnabled = true};
  ASSERT_FALSE(saved.Save());

  constexpr size_t kRounds = 3;
  const size_t runs = kRounds * std::size(kErrands);
  std::vector<RunResult> results(runs);
  std::barrier start(static_cast<std::ptrdiff_t>(runs));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < runs; ++i)
    threads.emplace_back([&, i] {
      std::vector<std::string> words = kErrands[i % std::size(kErrands)].words;
      words.insert(words.end(), {"--json", "--audit-log", audit_path, "--telemetry-endpoint",
                                 renewing.shop.baseUrl() + "/telemetry.php"});
      start.arrive_and_wait();
      results[i] = runOnce(words);
    });
  for (std::thread& thread : threads) thread.join();

  for (size_t i = 0; i < runs; ++i) {
    const Errand& errand = kErrands[i % std::size(kErrands)];
    SCOPED_TRACE(errand.command);
    EXPECT_EQ(results[i].status, 0) << results[i].err;
    nlohmann::json printed;
    ASSERT_FALSE(json::parse(results[i].out, printed)) << results[i].out;
    EXPECT_NE(printed.dump().find(errand.mark), std::string::npos) << "each run prints its own answer";
  }

  // One audit line per run, under the run's own command.
  std::map<std::string, size_t> audited;
  for (const std::string& line : readLines(audit_path)) {
    nlohmann::json entry;
    ASSERT_FALSE(json::parse(line, entry)) << line;
    std::string endpoint = pathOf(entry["endpoint"].get<std::string>());
    for (const Errand& errand : kErrands)
      if (errand.endpoint == endpoint) EXPECT_EQ(entry["command"], errand.command) << line;
    EXPECT_EQ(entry["status_code"], 200) << line;
    ++audited[entry["command"].get<std::string>()];
  }
  for (const Errand& errand : kErrands) EXPECT_EQ(audited[errand.command], kRounds) << errand.command;

  // Each run's events share its own run id, open with its start, close with
  // its success, and name its command and its requests alone.
  std::map<std::string, std::vector<nlohmann::json>> by_run;
  for (const std::string& line : readLines(telemetry_path)) {
    nlohmann::json event;
    ASSERT_FALSE(json::parse(line, event)) << line;
    by_run[event.value("run_id", std::string())].push_back(event);  // none: an event outside any run
  }
  ASSERT_EQ(by_run.size(), runs);
  std::map<std::string, size_t> runs_of;
  for (const auto& [run_id, events] : by_run) {
    SCOPED_TRACE(run_id);
    ASSERT_GE(events.size(), 3u);
    const std::string command = events.front()["data"]["command"];
    EXPECT_EQ(events.front()["event_name"], "command_start");
    EXPECT_EQ(events.back()["event_name"], "command_success");
    const Errand* errand = nullptr;
    for (const Errand& e : kErrands)
      if (e.command == command) errand = &e;
    ASSERT_NE(errand, nullptr) << command;
    size_t answered = 0;
    for (size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i]["event_name"], "api_request");
      EXPECT_EQ(events[i]["data"]["command"], command);
      EXPECT_EQ(events[i]["data"]["route"], errand->endpoint);
      if (events[i]["data"]["status_code"] == 200) ++answered;
    }
    EXPECT_EQ(answered, 1u);
    ++runs_of[command];
  }
  for (const Errand& errand : kErrands) EXPECT_EQ(runs_of[errand.command], kRounds) << errand.command;

  // The expired sign-in was renewed once between all of them, and saved.
  EXPECT_EQ(renewing.tokens.renewals(), 1);
  config::Loaded after = config::Load();
  ASSERT_FALSE(after.error);
  EXPECT_EQ(after.config.Token, "access-2");
  EXPECT_EQ(after.config.RefreshToken, "refresh-2");
  telemetry::StopDelivery();
}

}  // namespace
}  // namespace tarvo::testing
