/*
 * Reads input line by line, each read going through awaitLine.
 */
#include "cmd/input.h"

#include "telemetry/telemetry.h"

namespace tarvo::cmd {

std::istream& awaitLine(std::istream& input, std::string& line) {
  telemetry::WriteHeldEvents();
  return std::getline(input, line);
}

std::optional<std::string> readLine(std::istream& input) {
  std::string line;
  if (!awaitLine(input, line)) return std::nullopt;
  // getline drops only the newline; a CRLF line keeps its carriage return.
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

}  // namespace tarvo::cmd
