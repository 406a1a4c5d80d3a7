#pragma once

#include <string>
#include <sys/types.h>

#include "common/error.h"

namespace tarvo::files {

// Reads the whole file; returns 0 or the errno of the failure.
int readAll(const std::string& path, std::string& out);

// Creates `path` and any missing parents with `mode`; existing ones are left
// as they are.
Status makeDirs(const std::string& path, mode_t mode);

// Writes `content` to a temporary file beside `path` with `mode`, flushes it
// and renames it over `path`, so readers see the old or the new file whole.
Status replaceAtomically(const std::string& path, const std::string& content, mode_t mode);

}  // namespace tarvo::files
