#include "common/log_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

#include "common/files.h"

namespace tarvo::logfile {

namespace {

using Clock = std::chrono::system_clock;

// A writer that keeps finding the path rotated away under it gives up
// rather than spin; each round means another writer made progress.
constexpr int kMaxAttempts = 8;
// Rotated names tried per second before the file is left to grow.
constexpr int kMaxRotatedNames = 1000;
// The lines name people, their addresses and what they bought: what is
// created for a log is its user's alone, whoever may read the folder above.
constexpr mode_t kFileMode = 0600;
constexpr mode_t kDirectoryMode = 0700;
constexpr size_t kStampDigits = 14;

struct LocalTime {
  std::tm fields{};
  long nanos = 0;
};

LocalTime toLocal(Clock::time_point when) {
  int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
  int64_t seconds = ns / 1'000'000'000;
  int64_t nanos = ns % 1'000'000'000;
  if (nanos < 0) {
    nanos += 1'000'000'000;
    --seconds;
  }
  LocalTime local;
  std::time_t t = static_cast<std::time_t>(seconds);
  ::localtime_r(&t, &local.fields);
  local.nanos = static_cast<long>(nanos);
  return local;
}

std::string fractionText(long nanos) {
  if (nanos == 0) return {};
  char digits[32];
  std::snprintf(digits, sizeof digits, "%09ld", nanos);
  std::string fraction(digits);
  fraction.erase(fraction.find_last_not_of('0') + 1);
  return "." + fraction;
}

std::string offsetText(long offset_seconds) {
  if (offset_seconds == 0) return "Z";
  long minutes = std::labs(offset_seconds) / 60;
  char text[32];
  std::snprintf(text, sizeof text, "%c%02ld:%02ld", offset_seconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return text;
}

// One lock per path for the writers of this process; the advisory file lock
// below does the same across processes. Never destroyed, so a thread that
// logs while the process exits finds it intact.
std::mutex& pathMutex(const std::string& path) {
  struct Registry {
    std::mutex guard;
    std::map<std::string, std::mutex> by_path;
  };
  static Registry* registry = new Registry;
  std::lock_guard lock(registry->guard);
  return registry->by_path[path];
}

class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);  // also releases the advisory lock
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

void lockExclusive(int fd) {
  // Without lock support (some network file systems) the in-process lock
  // still keeps this process's lines in order.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
}

// Every command appends a few lines, so the path costs one open and the
// directories are looked at only when that open finds them missing.
int openForAppend(const std::string& path, PrepareDirectories prepare) {
  // Never blocks on a FIFO.
  constexpr int kFlags = O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC;
  int fd = ::open(path.c_str(), kFlags, kFileMode);
  if (fd >= 0 || errno != ENOENT) return fd;
  if (prepare != nullptr) prepare(path);
  if (files::makeDirs(std::filesystem::path(path).parent_path().string(), kDirectoryMode)) return -1;
  return ::open(path.c_str(), kFlags, kFileMode);
}

// False when another process rotated the file after it was opened here.
bool stillAtPath(const struct stat& opened, const std::string& path) {
  struct stat named {};
  return ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Renames unless `to` exists, in which case errno is EEXIST.
bool moveWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system lacks the flag. Every rotation happens under the
  // advisory lock, so checking first cannot race with another rotation.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// The name the file was moved to, or empty when it stays.
std::string rotate(const std::string& path) {
  std::string stamped = path + "." + rotationStamp(Clock::now());
  for (int n = 0; n < kMaxRotatedNames; ++n) {
    std::string target = n == 0 ? stamped : stamped + "." + std::to_string(n);
    if (moveWithoutReplacing(path, target)) return target;
    if (errno != EEXIST) return {};
  }
  return {};
}

// Where a rotated file stands among its log's: by its time, then its counter.
struct RotatedName {
  std::string stamp;
  unsigned counter = 0;
  std::string name;
  bool operator<(const RotatedName& other) const {
    return std::tie(stamp, counter) < std::tie(other.stamp, other.counter);
  }
};

bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// `name` read as a name rotate() gives the log `base`; nothing when it is
// some other file's.
std::optional<RotatedName> asRotated(std::string_view base, std::string_view name) {
  if (name.size() < base.size() + 1 + kStampDigits || name.substr(0, base.size()) != base || name[base.size()] != '.')
    return std::nullopt;
  std::string_view rest = name.substr(base.size() + 1);
  RotatedName rotated{.stamp = std::string(rest.substr(0, kStampDigits)), .name = std::string(name)};
  rest.remove_prefix(kStampDigits);
  if (!allDigits(rotated.stamp)) return std::nullopt;
  if (rest.empty()) return rotated;
  if (rest.front() != '.' || !allDigits(rest.substr(1))) return std::nullopt;
  auto [end, error] = std::from_chars(rest.data() + 1, rest.data() + rest.size(), rotated.counter);
  if (error != std::errc()) return std::nullopt;
  return rotated;
}

// Deletes the oldest rotated files of the log at `path`, keeping `newest`
// (just made) and `keep` - 1 others. The clock may have gone back since the
// others were made, so `newest` is kept whatever its name.
void pruneRotated(const std::string& path, const std::string& newest, size_t keep) {
  const std::filesystem::path log(path);
  const std::filesystem::path dir = log.has_parent_path() ? log.parent_path() : ".";
  const std::string base = log.filename().string();
  const std::string kept = std::filesystem::path(newest).filename().string();
  std::vector<RotatedName> others;
  std::error_code error;
  for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (name == kept) continue;
    if (std::optional<RotatedName> rotated = asRotated(base, name)) others.push_back(std::move(*rotated));
  }
  const size_t kept_others = keep > 0 ? keep - 1 : 0;
  if (others.size() <= kept_others) return;
  std::sort(others.begin(), others.end());
  for (size_t i = 0; i + kept_others < others.size(); ++i) (void)::unlink((dir / others[i].name).c_str());
}

// The log promises whole lines: a write cut short (a full disk, a file size
// limit) is taken back, so the next line does not continue a fragment. The
// caller holds the lock, so `size_before` is where this line began.
void writeWhole(int fd, const std::string& record, off_t size_before) {
  ssize_t n;
  while ((n = ::write(fd, record.data(), record.size())) < 0 && errno == EINTR) {
  }
  if (n != static_cast<ssize_t>(record.size())) (void)::ftruncate(fd, size_before);
}

}  // namespace

void appendLine(const std::string& path, std::string_view line, PrepareDirectories prepare, size_t keep_rotated) {
  if (path.empty()) return;
  std::string record(line);
  record += '\n';
  std::lock_guard in_process(pathMutex(path));
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    FileHandle file(openForAppend(path, prepare));
    if (file.get() < 0) return;
    lockExclusive(file.get());
    struct stat opened {};
    // Never writes into a FIFO or a device.
    if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return;
    if (!stillAtPath(opened, path)) continue;
    // After a rotation the line goes to the fresh file; when the move
    // fails it goes to the full one.
    std::string rotated = opened.st_size >= kRotateBytes ? rotate(path) : std::string();
    if (!rotated.empty()) {
      pruneRotated(path, rotated, keep_rotated);
      continue;
    }
    writeWhole(file.get(), record, opened.st_size);
    return;
  }
}

std::string formatTimestamp(std::chrono::system_clock::time_point when) {
  LocalTime local = toLocal(when);
  const std::tm& t = local.fields;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return text + fractionText(local.nanos) + offsetText(t.tm_gmtoff);
}

std::string rotationStamp(std::chrono::system_clock::time_point when) {
  const std::tm& t = toLocal(when).fields;
  char text[64];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
  return text;
}

}  // namespace tarvo::logfile
