// A small command tree: one definition drives parsing, help and the
// completion scripts. Commands are nodes with texts, flags, an argument
// rule and an action; the parser walks the words, fills the flags and
// checks the argument rule, and hands the chosen command to the runner.
// The tree knows nothing of what its actions work on: whoever builds it
// binds that into each action.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/error.h"

namespace tarvo::ui {
class Printer;
}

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
  // The help text and, when the flag has a default, "(default X)" after it.
  std::string helpWithDefault() const;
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
  // For a write: what the dry-run report says when the write was simulated.
  // Without one, a simulated write is reported as an error.
  std::string dry_run_message;
  // When set, the command has a --version flag (its own, not passed down)
  // that prints this line.
  std::string version;
};

// A string flag without shorthand, for declaring several in one table.
struct TextFlag {
  std::string* var;
  const char* name;
  const char* help;
};

class Command {
 public:
  // An action returns its error; the runner reports it.
  using Action = std::function<Status(const Args&)>;

  // A command and the options value its flags bind into.
  template <class Options>
  struct WithOptions {
    Command& command;
    Options& options;
  };

  explicit Command(CommandSpec spec);

  Command& add(std::unique_ptr<Command> child);
  Command& addCommand(CommandSpec spec, Action action = nullptr);

  // A command that owns a fresh `Options` value for its flags to bind
  // into; `run(options, args)` receives it once parsed.
  template <class Options, class Run>
  WithOptions<Options> addCommand(CommandSpec spec, Run run) {
    auto options = std::make_shared<Options>();
    Command& child =
        addCommand(std::move(spec), [options, run](const Args& args) { return run(std::as_const(*options), args); });
    child.options_ = options;
    return {child, *options};
  }

  void boolFlag(bool& var, std::string name, char shorthand, std::string help, bool persistent = false);
  void stringFlag(std::string& var, std::string name, char shorthand, std::string help, bool persistent = false);
  void intFlag(int64_t& var, std::string name, char shorthand, std::string help, bool persistent = false);
  void textFlags(std::initializer_list<TextFlag> flags);

  void setAction(Action action) { action_ = std::move(action); }
  Status run(const Args& args) const { return action_(args); }

  const CommandSpec& spec() const { return spec_; }
  std::string name() const;
  std::string path() const;  // names from the root down, joined by spaces
  Command* parent() const { return parent_; }
  const std::vector<std::unique_ptr<Command>>& children() const { return children_; }
  std::vector<const Command*> sortedChildren() const;
  bool runnable() const { return static_cast<bool>(action_); }
  bool matches(const std::string& word) const;
  Command* child(const std::string& word) const;

  const std::vector<Flag>& ownFlags() const { return flags_; }
  // Own flags plus the persistent flags of every ancestor, nearest first.
  std::vector<const Flag*> visibleFlags() const;
  const Flag* findFlag(const std::string& name) const;
  const Flag* findShorthand(char c) const;

  std::string helpText() const;
  std::string usageText() const;
  // The parent's path, the use text and "[flags]": "tarvo cart add [product_id] [flags]".
  std::string useLine() const;

 private:
  friend struct Parser;
  void addFlag(Flag flag);

  CommandSpec spec_;
  Command* parent_ = nullptr;
  std::vector<std::unique_ptr<Command>> children_;
  std::vector<Flag> flags_;
  Action action_;
  std::shared_ptr<void> options_;  // what the flags of an options command point into
  bool help_ = false;
  bool version_ = false;
};

// A command chosen by the parser, with its positional words; or the command
// whose help or version was asked for.
struct Invocation {
  enum class Wants { Run, Help, Version };
  Command* command;
  Args args;
  Wants wants = Wants::Run;
};

// Parses `words` (without the program name) and prints nothing. An error
// of the command line is a Usage error whose hint is what to show after it:
// the usage of the command or where to find it.
Result<Invocation> parse(Command& root, const Args& words);

// The built-in `help` and `completion` commands, printing to `out`.
void addHelpCommand(Command& root, ui::Printer& out);
void addCompletionCommand(Command& root, ui::Printer& out);

}  // namespace tarvo::cli
