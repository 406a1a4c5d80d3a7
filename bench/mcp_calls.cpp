// Usage: tarvo_bench_mcp CALLS TARVO QUERY
//
// The same search CALLS times, two ways, against whatever shop TARVO's
// configuration names: CALLS processes of `TARVO search QUERY --json`, one
// after the other, and one `TARVO mcp` session that gets CALLS tools/call
// requests, each sent once the answer to the one before has come, as an
// agent application sends them. Every run and every answer must succeed.
// Prints the total wall time of each way (the session's from its start to
// its exit) and the session's resident memory after the first and the last
// call. Both ways pass --no-audit-log; the caller turns telemetry off.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "tarvo_bench_mcp: %s\n", why.c_str());
  std::exit(1);
}

pid_t spawn(std::vector<std::string> words, const posix_spawn_file_actions_t& actions) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) fail("cannot start " + words[0]);
  return pid;
}

bool exitedCleanly(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double processes(int calls, const std::string& tarvo, const std::string& query) {
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  auto start = Clock::now();
  for (int i = 0; i < calls; ++i)
    if (!exitedCleanly(spawn({tarvo, "search", query, "--json", "--no-audit-log"}, quiet))) fail("a search failed");
  return millisSince(start);
}

// Lines from a pipe.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  std::string next() {
    for (;;) {
      if (size_t end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      char chunk[65536];
      ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n <= 0) fail("the session ended early");
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  int fd_;
  std::string buffer_;
};

long residentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

void send(int fd, const std::string& line) {
  std::string text = line + "\n";
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) fail("cannot write to the session");
}

struct Session {
  double ms = 0;
  long first_rss = 0, last_rss = 0;
};

Session session(int calls, const std::string& tarvo, const std::string& query) {
  int to_server[2], from_server[2];
  if (pipe(to_server) != 0 || pipe(from_server) != 0) fail("no pipes");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_server[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_server[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, to_server[1]);
  posix_spawn_file_actions_addclose(&actions, from_server[0]);
  Session result;
  auto start = Clock::now();
  pid_t pid = spawn({tarvo, "mcp", "--no-audit-log"}, actions);
  close(to_server[0]);
  close(from_server[1]);
  LineReader answers(from_server[0]);
  send(to_server[1], R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})");
  answers.next();
  send(to_server[1], R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  const std::string call =
      R"(,"method":"tools/call","params":{"name":"search","arguments":{"query":")" + query + "\"}}}";
  for (int i = 1; i <= calls; ++i) {
    send(to_server[1], R"({"jsonrpc":"2.0","id":)" + std::to_string(i) + call);
    std::string answer = answers.next();
    if (answer.find(R"("isError":false)") == std::string::npos) fail("call " + std::to_string(i) + ": " + answer);
    if (i == 1) result.first_rss = residentKiB(pid);
    if (i == calls) result.last_rss = residentKiB(pid);
  }
  close(to_server[1]);
  if (!exitedCleanly(pid)) fail("the session did not end cleanly");
  result.ms = millisSince(start);
  close(from_server[0]);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s CALLS TARVO QUERY\n", argv[0]);
    return 2;
  }
  int calls = std::atoi(argv[1]);
  double separate = processes(calls, argv[2], argv[3]);
  Session served = session(calls, argv[2], argv[3]);
  std::printf("processes_ms %.1f\nsession_ms %.1f\nfirst_rss_kib %ld\nlast_rss_kib %ld\n", separate, served.ms,
              served.first_rss, served.last_rss);
}
