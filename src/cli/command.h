// A small command tree: one definition drives parsing, help and the
// completion scripts. Commands are nodes with texts, flags, an argument
// rule and an action; the parser walks the words, fills the flag variables,
// checks the argument rule and runs the hooks around the action.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/error.h"

namespace tarvo::cli {

class Command;
using Args = std::vector<std::string>;

struct Flag {
  std::string name;
  char shorthand = 0;
  std::string help;
  std::variant<bool*, std::string*, int64_t*> target;
  std::string default_text;  // the value at declaration, as help shows it
  bool persistent = false;

  bool takesValue() const { return !std::holds_alternative<bool*>(target); }
  // The word help prints after the name ("string", "int"; nothing for switches).
  std::string typeName() const;
  // Parses and stores `value`; the error is the message after the flag name.
  std::optional<std::string> set(const std::string& value) const;
  bool hasDefault() const;
};

// Checks the number of positional words; returns the message on a violation.
using ArgRule = std::function<std::optional<std::string>(const Args&)>;
ArgRule anyArgs();
ArgRule exactArgs(size_t n);
ArgRule minimumArgs(size_t n);
ArgRule maximumArgs(size_t n);
ArgRule countBetween(size_t low, size_t high, std::string message);

struct CommandSpec {
  std::string use;
  std::string short_help;
  std::string long_help;
  std::string example;
  std::vector<std::string> aliases;
  ArgRule args;  // empty: any number of words
};

// A string flag without shorthand, for declaring several in one table.
struct TextFlag {
  std::string* var;
  const char* name;
  const char* help;
};

class Command {
 public:
  using Action = std::function<void(Command&, const Args&)>;
  // Only the full-screen UI fails through the parser; everything else
  // reports its own errors.
  using FallibleAction = std::function<Status(Command&, const Args&)>;

  explicit Command(CommandSpec spec);

  Command& add(std::unique_ptr<Command> child);
  Command& addCommand(CommandSpec spec, Action action = nullptr);

  void boolFlag(bool& var, std::string name, char shorthand, std::string help, bool persistent = false);
  void stringFlag(std::string& var, std::string name, char shorthand, std::string help, bool persistent = false);
  void intFlag(int64_t& var, std::string name, char shorthand, std::string help, bool persistent = false);
  void textFlags(std::initializer_list<TextFlag> flags);

  void setAction(Action action) { action_ = std::move(action); }
  void setFallibleAction(FallibleAction action) { fallible_action_ = std::move(action); }
  void setHooks(Action pre_run, Action post_run) {
    pre_run_ = std::move(pre_run);
    post_run_ = std::move(post_run);
  }

  const CommandSpec& spec() const { return spec_; }
  std::string name() const;
  std::string path() const;  // names from the root down, joined by spaces
  Command* parent() const { return parent_; }
  const std::vector<std::unique_ptr<Command>>& children() const { return children_; }
  std::vector<const Command*> sortedChildren() const;
  bool runnable() const { return action_ || fallible_action_; }
  bool matches(const std::string& word) const;
  Command* child(const std::string& word) const;

  const std::vector<Flag>& ownFlags() const { return flags_; }
  // Own flags plus the persistent flags of every ancestor, nearest first.
  std::vector<const Flag*> visibleFlags() const;
  const Flag* findFlag(const std::string& name) const;
  const Flag* findShorthand(char c) const;

  std::string helpText() const;
  std::string usageText() const;

 private:
  friend struct Runner;
  void addFlag(Flag flag);

  CommandSpec spec_;
  Command* parent_ = nullptr;
  std::vector<std::unique_ptr<Command>> children_;
  std::vector<Flag> flags_;
  Action action_;
  FallibleAction fallible_action_;
  Action pre_run_, post_run_;
  bool help_ = false;
};

// Parses `words` (without the program name), runs the command and returns
// the process exit status: 1 for parser errors and a failed fallible action,
// otherwise what `exit_status` (if set) says once the command has finished.
int execute(Command& root, const Args& words, std::function<int()> exit_status = nullptr);

// The built-in `help` and `completion` commands.
void addHelpCommand(Command& root);
void addCompletionCommand(Command& root);

}  // namespace tarvo::cli
