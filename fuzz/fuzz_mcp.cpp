// The agent server's message handling: the input is what a client sends on
// standard input, lines of any bytes, read by the server's bounded line
// reader and served with the program's own tools. A call reaches a
// stand-in for the command runner (nothing is sent, no file is written),
// which checks that the command line its tool made is one the parser
// accepts for that very command. Every answer is one line holding a
// JSON-RPC 2.0 answer (an id, and a result or an error), or a batch's
// answers as a non-empty array of them.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cmd/root.h"
#include "mcp/server.h"
#include "ui/input.h"
#include "ui/memory_stream.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

// The command path the words start with: those before the first flag.
std::string commandPathOf(const std::vector<std::string>& words) {
  std::string path = "tarvo";
  for (const std::string& word : words) {
    if (word.starts_with("-")) break;
    path += " " + word;
  }
  return path;
}

nlohmann::json runStandIn(const tarvo::mcp::CommandRun& run, tarvo::mcp::CallControl&) {
  // A tree of its own for each call: parsing fills the flags it binds.
  tarvo::cmd::ReadOnlyTree tree;
  auto parsed = tarvo::cli::parse(tree.root(), run.words);
  check(static_cast<bool>(parsed));
  check(parsed->wants == tarvo::cli::Invocation::Wants::Run);
  check(parsed->command->path() == commandPathOf(run.words));
  return tarvo::mcp::callResult(commandPathOf(run.words), false);
}

void checkAnswer(const nlohmann::json& answer) {
  check(answer.is_object() && answer.value("jsonrpc", "") == "2.0");
  const auto id = answer.find("id");
  check(id != answer.end() && (id->is_null() || id->is_string() || id->is_number_integer()));
  check(answer.contains("result") != answer.contains("error"));
}

void checkLine(std::string_view line) {
  nlohmann::json answer = nlohmann::json::parse(line, nullptr, false);
  if (!answer.is_array()) return checkAnswer(answer);
  check(!answer.empty());
  for (const nlohmann::json& member : answer) checkAnswer(member);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tarvo::cmd::ReadOnlyTree tree;
  static const tarvo::mcp::Toolbox toolbox(tree.root());
  std::istringstream wire(std::string(reinterpret_cast<const char*>(data), size));
  tarvo::ui::Input input(wire, -1);
  tarvo::ui::MemoryStream out, err;
  tarvo::ui::Printer printer(out.file(), err.file(), tarvo::ui::Style{.color = false});
  tarvo::mcp::serve([&input] { return input.readBoundedLine(tarvo::mcp::kMessageLimit); }, printer, toolbox, runStandIn,
                    {.name = "tarvo", .version = "fuzz", .instructions = ""});
  const std::string answers = out.text();
  check(answers.empty() || answers.back() == '\n');
  for (size_t start = 0, end; (end = answers.find('\n', start)) != std::string::npos; start = end + 1)
    checkLine(std::string_view(answers).substr(start, end - start));
  return 0;
}
