// Usage: tarvo_bench_interleave RUNS WARMUP COMMAND...
//
// Runs each COMMAND (one argument each, split at spaces) RUNS times, one run
// of each in turn in an order shuffled anew every pass, after WARMUP such
// passes, with standard output and error on /dev/null. Prints one line per
// command, all in ms: median wall time, mean CPU time (user + system), and
// the median of its wall time minus the first command's in the same pass.
//
// hyperfine times all runs of one command back to back, so a slow minute of
// a shared machine lands on one command only; goals a few percent wide need
// every command to meet the same minutes. A fixed order, even reversed every
// other pass, still favoured some places: five copies of one command came
// out up to 1.5 % apart, averaged over eight runs. Shuffling spreads
// whatever the order does over all commands.
//
// The times of one command spread widely here (the middle fifth of them over
// 7 %), so its median moves by a percent or more from run to run. The runs
// of one pass are close in time and share whatever slowed the machine then:
// for copies of one command, the median difference within passes moved half
// as much as the difference of medians (standard deviation 0.7 % against
// 1.4 %, largest 2.2 % against 4.6 %, over 24 comparisons).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Command {
  std::string text;  // as given, for messages
  std::vector<std::string> words;
  std::vector<double> wall_ms;
  double cpu_ms = 0;
};

double millis(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }

// One run; false when the command could not start or did not exit 0.
bool runOnce(Command& command, const posix_spawn_file_actions_t& quiet, bool record) {
  std::vector<char*> argv;
  for (std::string& word : command.words) argv.push_back(word.data());
  argv.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - start;
  if (record) {
    command.wall_ms.push_back(wall.count());
    command.cpu_ms += millis(usage.ru_utime) + millis(usage.ru_stime);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s RUNS WARMUP COMMAND...\n", argv[0]);
    return 2;
  }
  int runs = std::atoi(argv[1]), warmup = std::atoi(argv[2]);
  std::vector<Command> commands;
  for (int i = 3; i < argc; ++i) {
    std::istringstream words(argv[i]);
    Command command;
    command.text = argv[i];
    for (std::string word; words >> word;) command.words.push_back(word);
    commands.push_back(std::move(command));
  }
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  std::vector<size_t> order(commands.size());
  std::iota(order.begin(), order.end(), 0);
  std::mt19937 shuffler(1);  // the same orders every run of the benchmark
  for (int pass = -warmup; pass < runs; ++pass) {
    std::shuffle(order.begin(), order.end(), shuffler);
    for (size_t i : order) {
      Command& command = commands[i];
      if (!runOnce(command, quiet, pass >= 0)) {
        std::fprintf(stderr, "failed: %s\n", command.text.c_str());
        return 1;
      }
    }
  }
  for (const Command& command : commands) {
    std::vector<double> added;
    for (size_t pass = 0; pass < command.wall_ms.size(); ++pass)
      added.push_back(command.wall_ms[pass] - commands.front().wall_ms[pass]);
    std::printf("%.3f %.3f %.3f\n", median(command.wall_ms), command.cpu_ms / runs, median(added));
  }
}
