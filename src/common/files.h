#pragma once

#include <sys/types.h>
#include <string>

#include "common/error.h"

namespace tarvo::files {

struct FileText {
  std::string text;
  bool missing = false;  // the path names nothing; `error` is set too
  Status error;
};

// Reads the whole of a regular file of at most `max_bytes`. Never blocks and
// never reads without end: a FIFO, a device or a directory (also behind a
// symbolic link) is refused without reading, and so is a larger file.
FileText readRegularFile(const std::string& path, size_t max_bytes);

// Opens `path` with `flags` (plus O_NONBLOCK and O_CLOEXEC) and returns the
// descriptor when it is a regular file; -1 otherwise, with errno set (EINVAL
// for anything that is not a regular file). Opening a FIFO never blocks.
int openRegular(const std::string& path, int flags, mode_t mode = 0);

// Creates `path` and any missing parents with `mode`; existing ones are left
// as they are.
Status makeDirs(const std::string& path, mode_t mode);

// Writes `content` to a temporary file beside `path` with `mode`, flushes it
// and renames it over `path`, so readers see the old or the new file whole.
// When `path` is a symbolic link, its final target is replaced and the link
// stays.
Status replaceAtomically(const std::string& path, const std::string& content, mode_t mode);

}  // namespace tarvo::files
