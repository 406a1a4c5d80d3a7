/*
 * Loads and saves the JSON configuration and lets processes take turns at renewing tokens through
 * a lock file beside it. The directory and file paths are computed on first use and then kept, so
 * loading, saving and locking agree on them for the whole run. Loading starts from a record
 * holding the default base URL and decodes the file over it. The functions at the end turn absent
 * or blank values into the ones the program uses.
 */
#include "config/config.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "common/files.h"
#include "common/strings.h"
#include "json/parse.h"

#ifndef TARVO_SHOP_HOST
// A build may define another host; it must be a bare name, since DefaultBaseURL puts the scheme
// before it and the path after it.
#define TARVO_SHOP_HOST "www.lumendra.co.id"
#endif

namespace tarvo::config {

namespace {

// Far above any real configuration; keeps a hostile file from filling memory.
constexpr size_t kMaxConfigBytes = 1024 * 1024;

std::string homeConfigDir() {
  const char* home = std::getenv("HOME");
  // Without HOME the path is relative, so it depends on the working directory.
  if (home == nullptr || *home == '\0') return ".tarvo";
  return (std::filesystem::path(home) / ".tarvo").string();
}

}  // namespace

const std::string& ConfigDir() {
  static const std::string dir = homeConfigDir();
  return dir;
}

const std::string& ConfigFile() {
  static const std::string file = (std::filesystem::path(ConfigDir()) / "config.json").string();
  return file;
}

std::string shownConfigFile() {
  const char* home = std::getenv("HOME");
  // HOME is read again and compared with the kept directory: had it changed since, the short form
  // would name a different file.
  bool under_home = home != nullptr && *home != '\0' && ConfigDir() == homeConfigDir();
  return under_home ? "~/.tarvo/config.json" : ConfigFile();
}

std::string DefaultBaseURL() { return std::string("https://") + TARVO_SHOP_HOST + "/api/v1/cli"; }

Loaded Load() {
  Loaded result;
  result.config.BaseURL = DefaultBaseURL();
  files::FileText file = files::readRegularFile(ConfigFile(), kMaxConfigBytes);
  if (file.missing) return result;
  if (file.error) {
    result.error = file.error->as(ErrorKind::Configuration);
    return result;
  }
  nlohmann::json document;
  if (auto parse_error = json::parse(file.text, document)) {
    result.error = parse_error->as(ErrorKind::Configuration);
    return result;
  }
  // An absent limit counts as 1 here and passes, while a written 0 is refused.
  if (auto decode_error = json::decode(document, result.config))
    result.error = decode_error->as(ErrorKind::Configuration);
  else if (result.config.MaxAnswerBytes.value_or(1) < 1)
    result.error = Error("max_answer_bytes in " + ConfigFile() + " must be a number of bytes of at least 1",
                         ErrorKind::Configuration);
  return result;
}

int64_t maxAnswerBytes(const Config& config) { return config.MaxAnswerBytes.value_or(kDefaultMaxAnswerBytes); }

Status MakeConfigDir() { return files::makeDirs(ConfigDir(), 0700); }

void MakeConfigDirFor(const std::string& path) {
  const std::filesystem::path dir = ConfigDir(), file = path;
  // Compares whole path components, not characters: "/h/.tarvo/run.log" runs through all of
  // "/h/.tarvo", while "/h/.tarvo2/run.log" differs at the last one.
  if (std::mismatch(dir.begin(), dir.end(), file.begin(), file.end()).first == dir.end()) (void)MakeConfigDir();
}

Status Config::Save() const {
  if (auto err = MakeConfigDir()) return err;
  return files::replaceAtomically(ConfigFile(), json::toJson(*this), 0600);
}

RenewalLock::RenewalLock(std::chrono::steady_clock::time_point deadline, const std::atomic<bool>* abandon) {
  // flock has no timeout of its own: asked without blocking, again and
  // again, until the holder lets go, the deadline passes or the wait is
  // abandoned.
  constexpr std::chrono::milliseconds kRetry{10};
  if (files::makeDirs(ConfigDir(), 0700)) return;
  std::string path = (std::filesystem::path(ConfigDir()) / "config.lock").string();
  // O_CLOEXEC matters for the lock: a program started meanwhile would inherit the descriptor and
  // keep the lock after it is closed here.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd_ < 0) return;
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    bool held_elsewhere = errno == EWOULDBLOCK || errno == EINTR;
    bool abandoned = abandon != nullptr && abandon->load();
    // Checked after a try, so even a deadline already past gets one attempt. Any other flock error
    // ends the wait without the lock and with gaveUp() false.
    gave_up_ = held_elsewhere && (abandoned || std::chrono::steady_clock::now() >= deadline);
    if (!held_elsewhere || gave_up_) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    std::this_thread::sleep_for(kRetry);
  }
}

RenewalLock::~RenewalLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

bool IsTelemetryEnabled(const Config& config) {
  const char* raw = std::getenv("TARVO_TELEMETRY");
  std::string choice = strings::toLower(strings::trimSpace(raw ? raw : ""));
  // A non-blank variable overrides the file: " ON " enables, while "0", "off" or a misspelt word
  // disables.
  if (!choice.empty()) return choice == "1" || choice == "true" || choice == "yes" || choice == "on";
  return config.TelemetryEnabled.value_or(true);
}

std::string GetTelemetryEndpoint(const Config& config) {
  std::string configured = strings::trimSpace(config.TelemetryEndpoint);
  if (!configured.empty()) return configured;
  std::string base = config.BaseURL;
  // Drops one slash, so a base ending in "/cli/" gives "/cli/telemetry.php" rather than a double
  // slash.
  if (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/telemetry.php";
}

}  // namespace tarvo::config
