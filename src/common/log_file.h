// The JSON-lines files of the audit log and of telemetry: one whole line per
// append, rotation at 5 MiB with the newest rotated files kept, local
// timestamps.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo::logfile {

// A file this large or larger is moved aside before the next line.
inline constexpr int64_t kRotateBytes = 5 * 1024 * 1024;

// Rotated files kept beside a log: with the live file, a log never takes
// more than this many files plus one.
inline constexpr size_t kKeptRotations = 5;

// Called with the log's path before missing directories are created, for a
// caller whose directories follow rules of their own (the configuration
// directory's).
using PrepareDirectories = void (*)(const std::string& path);

// Appends `line` and a line feed in one write, creating the file (0600) and,
// when missing, the directories (0700; `prepare` runs first): the lines
// name people and what they bought. What exists keeps its mode. Before the
// write a file of kRotateBytes or more is renamed to its path + "." +
// fourteen digits of local time (and, when that name is taken, + "." + a
// counter: a rotated file is never replaced); then, of the files so named,
// the one just made and the newest others (by time, then counter) up to
// `keep_rotated` in all are kept and the rest deleted. Safe from several
// threads and several processes at once: lines stay whole and each full
// file is rotated exactly once; a write cut short (a full disk) is taken
// back whole. Anything but a regular file at `path` (a FIFO, a device) is
// left alone. Failures are silent and drop the line.
void appendLine(const std::string& path, std::string_view line, PrepareDirectories prepare = nullptr,
                size_t keep_rotated = kKeptRotations);

// "2025-03-01T14:05:09.5+07:00": local date and time, the fraction with up
// to nine digits and no trailing zeros (no "." when zero), then "Z" for UTC
// or the offset as a sign, hours and minutes.
std::string formatTimestamp(std::chrono::system_clock::time_point when);

// "20250301140509": local time as year, month, day, hour, minute, second.
std::string rotationStamp(std::chrono::system_clock::time_point when);

}  // namespace tarvo::logfile
