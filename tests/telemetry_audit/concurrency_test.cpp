// Many writers on one log file at once: threads of this process and of
// forked children. Kept apart from the other tests so that it can run under
// ThreadSanitizer; the forking test comes first so that it forks before any
// test has started a thread.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <thread>
#include <vector>

#include "audit/audit_log.h"
#include "common/log_file.h"
#include "json/parse.h"
#include "support.h"
#include "telemetry/telemetry.h"

namespace tarvo {
namespace {

using test_support::listDir;
using test_support::readFile;
using test_support::readLines;
using test_support::TempDir;

// Every line has the same length, so how the lines split into files is
// known in advance whatever order the writers take.
std::string fixedLine(int writer, int seq) {
  // A line takes 981 characters, which leaves room for the terminating null. The length stays
  // fixed only while the writer number fits three digits and the sequence number six.
  char line[1024];
  std::snprintf(line, sizeof line, R"({"writer":"w%03d","seq":"%06d","pad":"%0940d"})", writer, seq, 0);
  return line;
}

void writeLines(const std::string& path, int first_writer, int threads, int per_thread) {
  // Each thread gets its own copy of its writer number, because t moves on while the threads run.
  // The other captures can be references, since every thread is joined before this function
  // returns.
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, writer = first_writer + t] {
      for (int seq = 0; seq < per_thread; ++seq) logfile::appendLine(path, fixedLine(writer, seq));
    });
  for (std::thread& worker : workers) worker.join();
}

// Since the lines have one length, the test can work out how many files there must be and how many
// lines each holds, then compare that with what is on disk. A line that is lost, torn or written
// twice, or a file rotated too early, upsets one of the checks.
TEST(LogFileConcurrency, ThreadsAndProcessesKeepLinesWholeAndRotateEachFileOnce) {
  constexpr int kProcesses = 3;  // this one and two children
  constexpr int kThreads = 4;
  constexpr int kPrefillWriter = 999;
  // This must not exceed the number of rotated files that appendLine keeps by default, which is
  // five, or old lines would be deleted and the totals would fall short.
  constexpr int kRotations = 4;  // each one a chance for two writers to rotate the same file
  const int64_t line_bytes = static_cast<int64_t>(fixedLine(0, 0).size()) + 1;
  const int64_t lines_per_file = (logfile::kRotateBytes + line_bytes - 1) / line_bytes;
  const int64_t prefill = lines_per_file - 100;  // the first rotation comes after 100 new lines
  // Enough for the full files after the first and half a last one.
  const int per_thread =
      static_cast<int>((100 + lines_per_file * (kRotations - 1) + lines_per_file / 2) / (kProcesses * kThreads));
  const int64_t written = int64_t{kProcesses} * kThreads * per_thread;
  // With 5339 lines a file, the prefill is 5239 and each of the 12 threads writes 18786 / 12 =
  // 1565 lines, 18780 in all. That leaves 5239 + 18780 - 4 * 5339 = 2663 lines for the last file.
  const int64_t last_file = prefill + written - kRotations * lines_per_file;
  // A last file that was empty or full would mean another number of rotations than kRotations, so
  // changed constants are caught here.
  ASSERT_GT(last_file, 0);
  ASSERT_LT(last_file, lines_per_file);

  TempDir dir;
  std::string path = dir.file("audit.log");
  std::string content;
  // Writer 999 is none of the numbers 0 to 11 that the threads use, so these lines cannot pass for
  // duplicates of theirs.
  for (int64_t seq = 0; seq < prefill; ++seq) content += fixedLine(kPrefillWriter, static_cast<int>(seq)) + "\n";
  test_support::writeFile(path, content);

  std::vector<pid_t> children;
  // Process 0 is the parent, with writers 0 to 3; the children take 4 to 7 and 8 to 11.
  for (int p = 1; p < kProcesses; ++p) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child starts its threads after the fork and leaves through _exit, so it never reaches
    // the checks below or runs the parent's exit handlers.
    if (child == 0) {
      writeLines(path, p * kThreads, kThreads, per_thread);
      ::_exit(0);
    }
    children.push_back(child);
  }
  // The parent writes before it waits, so that its threads compete with those of the children.
  writeLines(path, 0, kThreads, per_thread);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  std::vector<std::string> names = listDir(dir.path());
  ASSERT_EQ(names.size(), size_t{kRotations} + 1) << "expected the file and one rotated file per rotation";
  std::multiset<int64_t> sizes;
  std::set<std::pair<int, int>> seen;
  int64_t total = 0;
  for (const std::string& name : names) {
    EXPECT_TRUE(name == "audit.log" || name.rfind("audit.log.", 0) == 0) << name;
    std::vector<std::string> lines = readLines(dir.file(name));
    // The byte count must match the line count exactly, which shows up a fragment or a missing
    // newline even where the number of lines looks right.
    EXPECT_EQ(static_cast<int64_t>(readFile(dir.file(name)).size()), static_cast<int64_t>(lines.size()) * line_bytes);
    sizes.insert(static_cast<int64_t>(lines.size()));
    for (const std::string& line : lines) {
      nlohmann::json record;
      ASSERT_FALSE(json::parse(line, record)) << name << ": " << line;
      // Skips the leading w, so that "w007" gives 7.
      int writer = std::stoi(record["writer"].get<std::string>().substr(1));
      int seq = std::stoi(record["seq"].get<std::string>());
      EXPECT_TRUE(seen.emplace(writer, seq).second) << "duplicate " << line;
      ++total;
    }
  }
  // Together with the set of pairs, which refuses duplicates, the right total means that no line
  // was lost.
  EXPECT_EQ(total, prefill + written);
  EXPECT_EQ(static_cast<int64_t>(seen.size()), prefill + written);
  // The sizes are compared as a multiset because the order of the names does not matter. Had two
  // writers rotated for the same full file, a short extra file would appear here.
  std::multiset<int64_t> expected_sizes = {last_file};
  for (int r = 0; r < kRotations; ++r) expected_sizes.insert(lines_per_file);
  EXPECT_EQ(sizes, expected_sizes);
  EXPECT_EQ(static_cast<int64_t>(readLines(path).size()), last_file);
}

TEST(AuditLogConcurrency, EntriesFromManyThreadsStayWhole) {
  TempDir dir;
  std::string path = dir.file("logs/audit.log");
  // One const log is shared by all the threads, with no locking in the test itself.
  const audit::AuditLog log(true, path, "tarvo tui");
  constexpr int kThreads = 8;
  constexpr int kPerThread = 200;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([&log] {
      for (int i = 0; i < kPerThread; ++i) {
        RequestPass pass;
        pass.method = "POST";
        pass.endpoint = "login.php";
        pass.outcome = PassOutcome::ShopError;
        pass.status_code = 401;
        pass.request_body = {{"email", "a@b.c"}, {"password", "hunter2"}};
        pass.response_value = {{"ok", false}, {"error", "wrong password"}};
        pass.error = Error("API error: wrong password");
        log.logRequestPass(pass);
      }
    });
  for (std::thread& worker : workers) worker.join();

  std::vector<std::string> lines = readLines(path);
  EXPECT_EQ(lines.size(), size_t{kThreads} * kPerThread);
  for (const std::string& line : lines) {
    nlohmann::json entry;
    ASSERT_FALSE(json::parse(line, entry)) << line;
    EXPECT_EQ(entry["command"], "tarvo tui");
    // The redaction is checked on each entry, as it must also hold when many threads log at once.
    EXPECT_EQ(entry["request_body"]["password"], "[redacted]");
  }
}

TEST(TelemetryConcurrency, EventsFromManyThreadsShareTheRunAndStayWhole) {
  TempDir dir;
  std::string path = dir.file("logs/telemetry.log");
  // No collector URL: the delivery thread runs but drops every event. A
  // first run, logged elsewhere, starts it as it ends.
  auto settings = [](std::string local_path) {
    return telemetry::Settings{
        .enabled = true, .token = "t0k", .version = "tarvo-dev", .local_path = std::move(local_path), .subject = "t0k"};
  };
  telemetry::Recorder first(settings(dir.file("logs/first.log")));
  first.startCommand("tarvo whoami", {});
  first.endCommand();
  telemetry::Recorder recorder(settings(path));
  recorder.startCommand("tarvo tui", {});
  constexpr int kThreads = 8;
  constexpr int kPerThread = 100;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([&recorder] {
      for (int i = 0; i < kPerThread; ++i) {
        RequestPass pass;
        pass.method = "GET";
        pass.endpoint = "orders/" + std::to_string(i) + ".php";
        pass.status_code = 200;
        recorder.trackApiRequest(pass);
        recorder.markCommandError(Error("API error: x"));
      }
    });
  for (std::thread& worker : workers) worker.join();
  recorder.endCommand();

  std::vector<std::string> lines = readLines(path);
  // The run's start and end give one line each and every pass through the loop gives two: 2 + 2 *
  // 8 * 100 = 1602.
  ASSERT_EQ(lines.size(), size_t{2} + 2 * kThreads * kPerThread);
  std::set<std::string> run_ids;
  for (const std::string& line : lines) {
    nlohmann::json event;
    ASSERT_FALSE(json::parse(line, event)) << line;
    run_ids.insert(event["run_id"].get<std::string>());
  }
  EXPECT_EQ(run_ids.size(), 1u);
  nlohmann::json last;
  ASSERT_FALSE(json::parse(lines.back(), last));
  // endCommand runs after the joins, so its event is the last line, and the errors marked by the
  // threads decide its name.
  EXPECT_EQ(last["event_name"], "command_error");
}

}  // namespace
}  // namespace tarvo
