#include "cmd/input.h"

namespace tarvo::cmd {

std::optional<std::string> readLine(std::istream& input) {
  std::string line;
  if (!std::getline(input, line)) return std::nullopt;
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

}  // namespace tarvo::cmd
