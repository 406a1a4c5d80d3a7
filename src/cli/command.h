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
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "common/error.h"

namespace tarvo::ui {
class Printer;
}

namespace tarvo::cli {

class Command;
using Args = std::vector<std::string>;

// One value a flag or a question accepts: the word itself and what it
// stands for (empty when the word says it).
struct Choice {
  const char* value;
  const char* label;
};

struct Flag {
  std::string name;
  char shorthand = 0;
  std::string help;
  std::variant<bool*, std::string*, int64_t*> target;
  std::string default_text;  // the value at declaration, as help shows it
  bool persistent = false;
  // The values the shop knows, when it knows a fixed set; the parser still
  // passes any word on, and the shop's answer to an unknown one stays its own.
  std::span<const Choice> choices;
  // The command asks for the value on its input when the flag leaves it
  // out, so a caller that cannot answer prompts must give it.
  bool asked = false;
  // The command refuses to run without a value, checking that itself in its
  // own order (a positional word of the same name may stand in for it);
  // declared so that whoever describes the command can require it too.
  bool required = false;
  // The command refuses to run unless at least one of its flags marked so
  // has a value (a change of nothing); declared so that whoever describes
  // the command can refuse such a call first.
  bool one_of_needed = false;
  // Only a person at a terminal has a use for it (--yes answers a question
  // only a terminal is asked): callers that never are (agent tools) leave
  // it out.
  bool terminal_only = false;

  bool takesValue() const { return !std::holds_alternative<bool*>(target); }
  // The word help prints after the name ("string", "int"; nothing for switches).
  std::string typeName() const;
  // Parses and stores `value`; the error is the message after the flag name.
  std::optional<std::string> set(const std::string& value) const;
  bool hasDefault() const;
  // The help text and, when the flag has a default, "(default X)" after it.
  std::string helpWithDefault() const;
};

// How many positional words a command takes. Kept as numbers, so that
// whoever describes the command (agent tools) can state the rule too.
struct ArgRule {
  size_t min = 0;
  size_t max = SIZE_MAX;
  // Said when the count is outside; empty: the standard wording.
  std::string message;

  // The message on a violation, none when `args` fits.
  std::optional<std::string> check(const Args& args) const;
};
ArgRule exactArgs(size_t n);
ArgRule minimumArgs(size_t n);
ArgRule maximumArgs(size_t n);
ArgRule countBetween(size_t low, size_t high, std::string message);

// What a write does to what the shop keeps, for callers that weigh a call
// before making it (the hints of agent tools).
enum class Effect {
  Changes,  // may overwrite or remove, and a repeat may change more: the cautious default
  Adds,     // only adds: nothing kept is overwritten or removed
  Settles,  // sets or removes what it names: a repeat changes nothing more
};

// A question a command asks on its input, answered with the number of an
// option (an empty line takes the default). Declared so that a caller who
// cannot answer prompts can give the answers ahead (agent tools).
struct Question {
  const char* name;  // the answer's name: the key the shop receives it under
  const char* text;
  std::span<const Choice> options;
  size_t default_index;
  // Not asked when the answer named `skipped_if_answer` is `skipped_if_value`.
  const char* skipped_if_answer = nullptr;
  const char* skipped_if_value = nullptr;
};

// A positional word of a command's use text: "[product_id]" is one,
// "[product_id ...]" any number.
struct ArgumentSlot {
  std::string name;
  bool repeats = false;
};

// The wait label of a command that names none, nor does any group above it.
inline constexpr std::string_view kAnyWait = "Waiting for the shop";

struct CommandSpec {
  std::string use;
  std::string short_help;
  std::string long_help;
  // For agents, the tool's description (tarvo mcp): what the command does,
  // what must hold first, what the answer holds and how to page, and
  // examples as tool arguments in JSON. No command line: the one command
  // it may name is `tarvo login`, which only the person runs.
  std::string agent_help;
  // The JSON Schema of the document the command prints with --json: the
  // json::schemaOf of the record it shows. Whoever describes a write adds
  // its dry-run report.
  nlohmann::json (*answer)() = nullptr;
  std::string example;
  std::vector<std::string> aliases;
  ArgRule args;  // by default any number of words
  // For a write: what the dry-run report says when the write was simulated.
  // Without one, a simulated write is reported as an error.
  std::string dry_run_message;
  // For a write: what it does to what the shop keeps.
  Effect effect = Effect::Changes;
  // For a write: the path of the read that shows whether it took effect
  // ("cart view"), for a caller who never got its answer.
  std::string shown_by;
  // When set, the command has a --version flag (its own, not passed down)
  // that prints this line.
  std::string version;
  // The path of the command this one repeats under another name ("account
  // show"); its short help says so when it has none of its own.
  std::string alias_of;
  // Whether agents get the command as a tool (tarvo mcp): not those that
  // need a terminal or the customer's password, nor those about the
  // program itself. Applies to the commands below it too.
  bool agent_tool = true;
  // What the command asks on its input, in the order it asks.
  std::vector<Question> questions;
  // The words each positional argument takes, by position, where they are
  // a fixed set (the keys of tarvo config): completion offers them.
  std::vector<std::span<const Choice>> arg_choices;
  // What the command waits for while the shop answers, as the spinner says
  // it ("Loading your cart"). Empty: its group's, else a general one.
  std::string wait_label;
  // Whether a failure is reported as a command line that cannot run is:
  // the message, the usage, the message again on standard output, and the
  // run not closed in telemetry. For a command that fails only when it
  // cannot start or go on (the full-screen UI); an interruption still ends
  // it as any other.
  bool usage_on_failure = false;
  // Whether output taller than the screen may go through a pager: not for
  // a command that talks with its caller on standard output (the agent
  // server) or draws on the terminal itself (the full-screen UI).
  bool paged = true;
};

// A string flag without shorthand, for declaring several in one table.
struct TextFlag {
  std::string* var;
  const char* name;
  const char* help;
  bool asked = false;  // see Flag::asked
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

  explicit Command(CommandSpec&& spec);

  Command& add(std::unique_ptr<Command> child);
  Command& addCommand(CommandSpec&& spec, Action action = nullptr);

  // A command that owns a fresh `Options` value for its flags to bind
  // into; `run(options, args)` receives it once parsed.
  template <class Options, class Run>
  WithOptions<Options> addCommand(CommandSpec&& spec, Run run) {
    auto options = std::make_shared<Options>();
    Command& child =
        addCommand(std::move(spec), [options, run](const Args& args) { return run(std::as_const(*options), args); });
    child.options_ = options;
    return {child, *options};
  }

  // Each adds a flag and returns it, for the settings beyond these
  // (choices, asked); the reference holds until the next flag is added.
  Flag& boolFlag(bool& var, std::string name, char shorthand, std::string help, bool persistent = false);
  Flag& stringFlag(std::string& var, std::string name, char shorthand, std::string help, bool persistent = false);
  Flag& intFlag(int64_t& var, std::string name, char shorthand, std::string help, bool persistent = false);
  void textFlags(std::initializer_list<TextFlag> flags);

  void setAction(Action action) { action_ = std::move(action); }
  Status run(const Args& args) const { return action_(args); }

  const CommandSpec& spec() const { return spec_; }
  std::string name() const;
  std::string path() const;  // names from the root down, joined by spaces
  // What the spinner says while the command waits on the shop: its own
  // wait label, else the nearest group's, else kAnyWait.
  std::string_view waitLabel() const;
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

  // The positional words its use text names, in order.
  std::vector<ArgumentSlot> argumentSlots() const;

  std::string helpText() const;
  std::string usageText() const;
  // The parent's path, the use text and "[flags]": "tarvo cart add [product_id] [flags]".
  std::string useLine() const;

 private:
  friend struct Parser;
  Flag& addFlag(Flag flag);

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
