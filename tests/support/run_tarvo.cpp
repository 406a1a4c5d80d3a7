/*
 * Starts the tarvo binary as a child process with its own home directory and a small, fixed
 * environment, and gathers what it prints and how it ends. A run makes three pipes, prepares
 * arguments and environment, forks, and hands the parent's pipe ends to a poll loop that feeds
 * input and collects output until both output pipes are closed. Only then is the child waited for
 * and its status turned into one number. The configuration helpers work on the same directory, so
 * a test writes the configuration before a run and reads it back after.
 */
#include "run_tarvo.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tarvo::testing {

namespace {

// Feeds `input` to the child and drains both of its output pipes together,
// so a chatty child never blocks on a full pipe.
// A run that has not finished by then is taken to hang and is killed.
constexpr int kHangMs = 60000;

// Takes over the three descriptors and closes them on every path; the process id serves only to
// kill a hung child.
void exchange(pid_t pid, int in_fd, int out_fd, int err_fd, const std::string& input, Output output,
              RunResult& result) {
  size_t written = 0;
  // Closing at once gives the child end of input instead of a wait for bytes that never come.
  if (input.empty()) {
    ::close(in_fd);
    in_fd = -1;
  }
  std::vector<pollfd> fds;
  while (out_fd >= 0 || err_fd >= 0) {
    // Rebuilt on each pass because descriptors turn to -1 once closed. poll skips negative ones,
    // so the positions 0, 1 and 2 keep their meaning.
    fds = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}};
    // The limit restarts with each poll: it bounds a stretch without any pipe activity, not the
    // length of the whole run.
    if (::poll(fds.data(), fds.size(), kHangMs) == 0) {
      ::kill(pid, SIGKILL);
      result.err += "[killed: no output for " + std::to_string(kHangMs) + " ms]";
      break;
    }
    char buf[65536];
    for (int i = 0; i < 2; ++i) {
      int& fd = i == 0 ? out_fd : err_fd;
      // A hang-up also leads to a read, since bytes may still be in the pipe; only a read of 0 or
      // an error closes it.
      if (fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) {
        ::close(fd);
        fd = -1;
      } else {
        (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
      }
      // With the reader gone, the child's next write to standard output meets a broken pipe.
      if (i == 0 && output == Output::ReadFirstLine && result.out.find('\n') != std::string::npos) {
        ::close(fd);
        fd = -1;
      }
    }
    if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = ::write(in_fd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if (n <= 0 || written == input.size()) {
        ::close(in_fd);
        in_fd = -1;
      }
    }
  }
  for (int fd : {in_fd, out_fd, err_fd})
    if (fd >= 0) ::close(fd);
}

}  // namespace

TarvoHome::TarvoHome() {
  // mkdtemp writes the chosen name over the X's, so it needs a string of its own to change.
  std::string pattern = (std::filesystem::temp_directory_path() / "tarvo-home-XXXXXX").string();
  dir_ = ::mkdtemp(pattern.data());
}

TarvoHome::~TarvoHome() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void TarvoHome::writeConfig(const std::string& text) const {
  std::filesystem::create_directories(dir_ + "/.tarvo");
  std::ofstream(configPath(), std::ios::binary) << text;
}

void TarvoHome::pointAt(const std::string& base_url, const std::string& token, const std::string& refresh_token) const {
  // The token is written even when empty; refresh_token appears only when one is given.
  std::string text = "{\"base_url\": \"" + base_url + "\", \"token\": \"" + token + "\"";
  if (!refresh_token.empty()) text += ", \"refresh_token\": \"" + refresh_token + "\"";
  writeConfig(text + "}");
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string TarvoHome::readConfig() const { return readFile(configPath()); }

RunResult TarvoHome::run(const std::vector<std::string>& args, const std::string& input,
                         const std::map<std::string, std::string>& env, const std::function<void(pid_t)>& started,
                         Output output) const {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec leaves the child just the copies dup2 makes on 0, 1 and 2. Were it to keep the
  // write end of its own input, it would never see end of input.
  if (::pipe2(in_pipe, O_CLOEXEC) || ::pipe2(out_pipe, O_CLOEXEC) || ::pipe2(err_pipe, O_CLOEXEC)) return {};
  std::map<std::string, std::string> vars{
      {"HOME", dir_}, {"TARVO_TELEMETRY", "0"}, {"PATH", "/usr/bin:/bin"}, {"LANG", "C.UTF-8"}};
  // The caller's entries replace these defaults; nothing else of the test's own environment
  // reaches the child.
  for (const auto& [k, v] : env) vars[k] = v;
  // Everything the child needs is built before fork: other threads of this
  // process (the fake shop) may hold the allocator's lock at that moment.
  std::vector<std::string> words{TARVO_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of words, which must not change or grow from here on.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_lines;
  for (const auto& [k, v] : vars) env_lines.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& line : env_lines) envp.push_back(line.data());
  envp.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in_pipe[0], 0);
    ::dup2(out_pipe[1], 1);
    if (output == Output::DeviceFull) {
      int full = ::open("/dev/full", O_WRONLY);
      // 126 marks a failed set-up in the child and 127 a failed exec. _exit skips the exit
      // handlers and stream buffers inherited from the test process.
      if (full < 0 || ::dup2(full, 1) < 0) ::_exit(126);
    }
    ::dup2(err_pipe[1], 2);
    if (::chdir(dir_.c_str()) != 0) ::_exit(126);
    ::execve(TARVO_BINARY, argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // Runs before any output is read, so the pipes are drained only after the callback returns.
  if (started) started(pid);
  RunResult result;
  exchange(pid, in_pipe[1], out_pipe[0], err_pipe[0], input, output, result);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A death by signal is reported as a shell does: SIGKILL, number 9, gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace tarvo::testing
