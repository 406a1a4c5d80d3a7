// Runs the real tarvo binary in a throw-away home directory.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tarvo::testing {

// The whole of a file, empty when it cannot be read: what the binary wrote.
std::string readFile(const std::string& path);

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Where a run's standard output goes: the pipe read into RunResult::out;
// that pipe, whose reader leaves (closes it) once the first line is in, as
// `| head -1` does; or /dev/full, where every write fails for want of space.
enum class Output { Read, ReadFirstLine, DeviceFull };

class TarvoHome {
 public:
  TarvoHome();
  ~TarvoHome();
  TarvoHome(const TarvoHome&) = delete;
  TarvoHome& operator=(const TarvoHome&) = delete;

  const std::string& dir() const { return dir_; }
  std::string configPath() const { return dir_ + "/.tarvo/config.json"; }
  // Writes .tarvo/config.json with exactly `text`.
  void writeConfig(const std::string& text) const;
  // A signed-out configuration pointing at `base_url`.
  void pointAt(const std::string& base_url, const std::string& token = "", const std::string& refresh_token = "") const;
  std::string readConfig() const;

  // Runs tarvo with HOME set here and telemetry off unless `env` says
  // otherwise; `started`, when given, learns the process id as it starts
  // (to signal it while it runs).
  RunResult run(const std::vector<std::string>& args, const std::string& input = "",
                const std::map<std::string, std::string>& env = {}, const std::function<void(pid_t)>& started = {},
                Output output = Output::Read) const;

 private:
  std::string dir_;
};

}  // namespace tarvo::testing
