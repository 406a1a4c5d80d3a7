/*
 * Reads, creates and replaces files, turning a failed system call into an error with the
 * operation, path and errno text. Reading goes through openRegular, which checks the file type on
 * the descriptor it already holds, so the path cannot change meaning between check and use.
 * Replacing resolves symbolic links first, then fills a temporary file completely before renaming
 * it over the target.
 */
#include "common/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include <filesystem>

namespace tarvo::files {

namespace {
Error sysError(const std::string& op, const std::string& path, int err) {
  return Error(op + " " + path + ": " + std::strerror(err));
}

bool writeFully(int fd, const std::string& content) {
  size_t done = 0;
  // A write may take only part of the content, so each round continues after the bytes already
  // accepted.
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Where a chain of symbolic links ends (the path itself when it is none),
// even when that target does not exist yet.
std::string finalTarget(std::filesystem::path path) {
  constexpr int kMaxLinks = 40;  // the kernel's own limit
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(path, ec)) break;
    std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    if (ec) break;
    // A relative link target counts from the link's own directory: /a/x pointing to y gives /a/y.
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path.string();
}
}  // namespace

int openRegular(const std::string& path, int flags, mode_t mode) {
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat st {};
  int err = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
  if (err == 0) return fd;
  ::close(fd);
  // close() may change errno, and readRegularFile tells a missing file from a non-regular one by
  // it.
  errno = err;
  return -1;
}

FileText readRegularFile(const std::string& path, size_t max_bytes) {
  FileText result;
  int fd = openRegular(path, O_RDONLY);
  if (fd < 0) {
    result.missing = errno == ENOENT;
    result.error = errno == EINVAL ? Error("read " + path + ": not a regular file") : sysError("open", path, errno);
    return result;
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.error = sysError("read", path, errno);
      break;
    }
    if (n == 0) break;
    // Checked before appending, so the text never outgrows the limit; a file of exactly
    // `max_bytes` passes.
    if (result.text.size() + static_cast<size_t>(n) > max_bytes) {
      result.error = Error("read " + path + ": larger than " + std::to_string(max_bytes) + " bytes");
      break;
    }
    result.text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (result.error) result.text.clear();
  return result;
}

Status makeDirs(const std::string& path, mode_t mode) {
  if (path.empty()) return ok();
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return ok();
    return sysError("mkdir", path, ENOTDIR);
  }
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // The root is its own parent, so the comparison ends the recursion there.
  if (!parent.empty() && parent != path)
    if (auto err = makeDirs(parent.string(), mode)) return err;
  // Another process may create the directory after the stat above, hence EEXIST counts as success.
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return sysError("mkdir", path, errno);
  return ok();
}

Status replaceAtomically(const std::string& link_or_path, const std::string& content, mode_t mode) {
  const std::string path = finalTarget(link_or_path);
  // Kept in the target's directory because rename cannot cross file systems.
  std::string temp = path + ".tmp-XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return sysError("open", temp, errno);
  // mkostemp creates the file with 0600; fchmod sets `mode` exactly, without the umask.
  bool written = ::fchmod(fd, mode) == 0 && writeFully(fd, content) && ::fsync(fd) == 0;
  int err = errno;
  // A close error is reported only when the earlier steps succeeded, so the first cause is kept.
  if (::close(fd) != 0 && written) {
    written = false;
    err = errno;
  }
  if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
    if (written) err = errno;
    ::unlink(temp.c_str());
    return sysError("write", path, err);
  }
  return ok();
}

}  // namespace tarvo::files
