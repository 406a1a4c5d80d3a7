// The agent tools, made from the command tree: one per runnable command
// offered to agents (aliases are not tools of their own). Each tool is
// described by its command's help, positional words, flags and questions,
// checks a call's arguments against that description, and turns them into
// the command line and input lines that run the command.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/command.h"
#include "common/error.h"

namespace tarvo::mcp {

// A tool call as the command line runs it.
struct CommandRun {
  // Without the program name: the command path, the flags, then "--" and
  // the positional words. Neither --json nor the global flags: the runner
  // of calls adds those.
  std::vector<std::string> words;
  // The lines its questions read, in the order it asks them.
  std::string answers;
  bool write = false;
};

class Tool {
 public:
  // A tool for `command`, which must outlive it.
  explicit Tool(const cli::Command& command);

  // The command path below the root, joined by "_": "cart_add".
  const std::string& name() const { return name_; }
  // Whether the command changes what the shop keeps.
  bool writes() const { return !command_.spec().dry_run_message.empty(); }
  // The tools/list entry: name, title, description, inputSchema,
  // outputSchema (when the command declares its answer), annotations.
  nlohmann::json describe() const;
  // The run of the command with `arguments` (an object); a BadInput error
  // naming the argument when they do not fit the input schema.
  Result<CommandRun> prepare(const nlohmann::json& arguments) const;

 private:
  // Where the value of one property goes on the command line.
  struct Parameter {
    enum class Source { Positional, Flag, Answer, DryRun };
    std::string name;
    Source source;
    const cli::Flag* flag = nullptr;          // Source::Flag
    const cli::Question* question = nullptr;  // Source::Answer
    bool required = false;
    bool one_of_needed = false;  // see cli::Flag::one_of_needed
    nlohmann::json schema;
  };

  void addPositionals();
  void addFlags();
  void addQuestions();
  bool has(std::string_view property) const;
  nlohmann::json inputSchema() const;
  nlohmann::json outputSchema() const;
  Status checkOneGiven(const nlohmann::json& arguments) const;
  std::string answerLines(const nlohmann::json& arguments) const;

  const cli::Command& command_;
  std::string name_;
  std::vector<Parameter> parameters_;
};

// Which of the tools a server offers.
struct Selection {
  bool read_only = false;           // only the tools that change nothing
  std::vector<std::string> only;    // these alone; empty: every tool
  std::vector<std::string> except;  // never these
};

// The tools of a tree, in the tree's order.
class Toolbox {
 public:
  // The tools of `root`'s commands; the tree must outlive the toolbox.
  explicit Toolbox(const cli::Command& root);

  // Keeps the tools `selection` names; a BadInput error, and the tools
  // kept as they were, when it names a tool there is none of, or a write
  // under read_only.
  Status select(const Selection& selection);

  const std::vector<Tool>& tools() const { return tools_; }
  // The tool named `name`, or none.
  const Tool* find(std::string_view name) const;
  // The tools/list result.
  nlohmann::json listing() const;

 private:
  void collect(const cli::Command& command);
  // Every tool's name, comma-separated.
  std::string nameList() const;
  std::vector<Tool> tools_;
};

// The result of tools/call: `text` as its one text content, and
// `structured` as the structured content when it is an object.
nlohmann::json callResult(const std::string& text, bool is_error, const nlohmann::json& structured = nullptr);

}  // namespace tarvo::mcp
