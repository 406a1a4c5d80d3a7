// Helpers shared by the redaction, audit and telemetry tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvo::test_support {

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view relative) const { return path_ + "/" + std::string(relative); }

 private:
  std::string path_;
};

std::string readFile(const std::string& path);
// The lines of a file, without the empty piece after the final line feed.
std::vector<std::string> readLines(const std::string& path);
// Entry names of a directory, sorted.
std::vector<std::string> listDir(const std::string& dir);
void writeFile(const std::string& path, const std::string& content);

// A JSON line with its time-dependent values made comparable: a timestamp
// of the log form becomes "T", a duration_ms number D and a numeric run_id
// "R". A timestamp of any other form is left as it is, so comparing the
// result with an expected line also checks the form.
std::string withStableFields(const std::string& line);

}  // namespace tarvo::test_support
