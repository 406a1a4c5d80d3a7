// Walks the words of one invocation: finds the command, fills the flags
// and checks the argument rule; the runner does the rest.
#include <algorithm>

#include "cli/command.h"
#include "common/strings.h"
#include "ui/output.h"

namespace tarvo::cli {

namespace {

// Computes the number of single-character inserts, deletes and replacements that turn one word
// into the other, keeping just one row of the table. After round i, row[j] is the distance between
// the first i characters of a and the first j of b. Swapped neighbours cost two: "lits" against
// "list" gives 2.
size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // The old row[j] is saved before it is overwritten, because the next column needs it as its
      // diagonal.
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string suggestions(const Command& parent, const std::string& typed) {
  std::string lower = strings::toLower(typed);
  std::string out;
  for (const Command* c : parent.sortedChildren()) {
    std::string name = strings::toLower(c->name());
    // The prefix test catches a word broken off early, such as "cred" for "credentials", which is
    // seven edits away. The empty word is kept out of it because it is a prefix of every name.
    if (editDistance(lower, name) <= 2 || (!lower.empty() && name.rfind(lower, 0) == 0))
      out.append("\t").append(c->name()).append("\n");
  }
  return out.empty() ? "" : "\n\nDid you mean this?\n" + out;
}

std::string flagLabel(const Flag& f) {
  // A zero shorthand means the flag has none, so the label is either "-x, --name" or "--name".
  return f.shorthand ? std::string("-") + f.shorthand + ", --" + f.name : "--" + f.name;
}

}  // namespace

// State of one parse, used once: findCommand fills command and rest, parseFlags turns rest into
// flag values and positional, and run fixes that order. It refers to root and words without owning
// them.
struct Parser {
  Command& root;
  const Args& words;
  Command* command = &root;
  std::vector<std::string> rest;  // every word that is not part of the command path
  std::string unknown_word;
  // Kept apart from unknown_word, since an empty word on the command line can also be the unknown
  // one.
  bool unknown_found = false;
  Args positional;

  void findCommand() {
    size_t i = 0;
    for (; i < words.size(); ++i) {
      const std::string& w = words[i];
      // The "--" is not skipped: the copy after the loop starts at it, so parseFlags still sees it
      // and stops reading flags there.
      if (w == "--") break;
      if (w.size() > 1 && w[0] == '-') {
        rest.push_back(w);
        // The value travels with its flag, or it would be looked up as a subcommand. If no word
        // follows, the flag goes alone and the missing value is reported by parseFlags.
        if (flagSwallowsNext(w) && i + 1 < words.size()) rest.push_back(words[++i]);
        continue;
      }
      Command* next = command->child(w);
      // Not yet an error: if the command reached can run by itself, this word is its first
      // argument, so it goes into rest with all that follows. run decides.
      if (next == nullptr) {
        unknown_word = w;
        unknown_found = true;
        break;
      }
      command = next;
    }
    rest.insert(rest.end(), words.begin() + static_cast<long>(i), words.end());
  }

  // Whether a flag word, written without "=value", takes the next word as
  // its value; decides where the command path continues.
  bool flagSwallowsNext(const std::string& w) const {
    // "--id=3" already carries its value, so the next word stays free to continue the command
    // path.
    if (w.find('=') != std::string::npos) return false;
    const Flag* f =
        w[1] == '-' ? command->findFlag(w.substr(2)) : (w.size() == 2 ? command->findShorthand(w[1]) : nullptr);
    return f != nullptr && f->takesValue();
  }

  std::optional<std::string> setFlag(const Flag& f, const std::string& value) {
    // A reason returned by set means the value was refused; it is wrapped with the value and the
    // flag's label.
    if (auto why = f.set(value))
      return "invalid argument " + strings::quoted(value) + " for " + strings::quoted(flagLabel(f)) + " flag: " + *why;
    return std::nullopt;
  }

  std::optional<std::string> parseLong(const std::string& word, size_t& i) {
    std::string body = word.substr(2);
    auto eq = body.find('=');
    // Without "=", eq is npos and substr takes the whole body. Only the first "=" splits, so
    // "--label=a=b" gives the name "label" and the value "a=b".
    std::string name = body.substr(0, eq);
    const Flag* f = command->findFlag(name);
    if (f == nullptr) return "unknown flag: --" + name;
    if (eq != std::string::npos) return setFlag(*f, body.substr(eq + 1));
    // A flag without a value never consumes the next word; a value for it has to be joined with
    // "=".
    if (!f->takesValue()) return setFlag(*f, "true");
    if (i + 1 >= rest.size()) return "flag needs an argument: --" + name;
    // i is the index of parseFlags, moved on here so that the value is not read again as a word. A
    // value starting with a dash is taken as it is.
    return setFlag(*f, rest[++i]);
  }

  std::optional<std::string> parseShort(const std::string& word, size_t& i) {
    std::string cluster = word.substr(1);
    for (size_t k = 0; k < cluster.size(); ++k) {
      const Flag* f = command->findShorthand(cluster[k]);
      if (f == nullptr) return std::string("unknown shorthand flag: '") + cluster[k] + "' in " + word;
      // Tested before takesValue, so "-p=5" hands over "5" rather than "=5", and a switch can be
      // given an explicit value too.
      if (k + 1 < cluster.size() && cluster[k + 1] == '=') return setFlag(*f, cluster.substr(k + 2));
      if (!f->takesValue()) {
        if (auto err = setFlag(*f, "true")) return err;
        continue;
      }
      // What is left of the cluster is the value, as in "-p5", so no later letter is read as a
      // flag.
      if (k + 1 < cluster.size()) return setFlag(*f, cluster.substr(k + 1));
      if (i + 1 >= rest.size()) return std::string("flag needs an argument: '") + cluster[k] + "' in " + word;
      return setFlag(*f, rest[++i]);
    }
    return std::nullopt;
  }

  std::optional<std::string> parseFlags() {
    for (size_t i = 0; i < rest.size(); ++i) {
      const std::string& w = rest[i];
      // Everything after "--" is an argument, even words that start with a dash.
      if (w == "--") {
        positional.insert(positional.end(), rest.begin() + static_cast<long>(i) + 1, rest.end());
        break;
      }
      std::optional<std::string> err;
      if (w.rfind("--", 0) == 0)
        err = parseLong(w, i);
      else if (w.size() > 1 && w[0] == '-')
        err = parseShort(w, i);
      else
        positional.push_back(w);
      if (err) return err;
    }
    return std::nullopt;
  }

  Error usageError(const std::string& message) const {
    return Error(message, ErrorKind::Usage).withHint(command->usageText() + "\n");
  }

  Error unknownCommand() const {
    std::string message = std::string("unknown command ") + strings::quoted(unknown_word) + " for " +
                          strings::quoted(command->path()) + suggestions(*command, unknown_word);
    return Error(message, ErrorKind::Usage).withHint("Run '" + command->path() + " --help' for usage.\n");
  }

  Result<Invocation> run() {
    findCommand();
    // Checked before the flags, so a mistyped command is reported as such and not as an unknown
    // flag of its parent.
    if (unknown_found && !command->runnable()) return unknownCommand();
    if (auto err = parseFlags()) return usageError(*err);
    // Help wins when both are asked for. Both come before the argument check, so "--help" works
    // without the arguments a command requires.
    if (command->version_ && !command->help_) return Invocation{command, {}, Invocation::Wants::Version};
    if (command->help_ || !command->runnable()) return Invocation{command, {}, Invocation::Wants::Help};
    if (auto err = command->spec().args.check(positional)) return usageError(*err);
    return Invocation{command, std::move(positional)};
  }
};

Result<Invocation> parse(Command& root, const Args& words) { return Parser{root, words}.run(); }

// ------------------------------------------------------------ help command

void addHelpCommand(Command& root, ui::Printer& out) {
  root.addCommand({.use = "help [command]",
                   .short_help = "Help about any command",
                   .long_help = "Help provides help for any command in the application.\nSimply type " + root.name() +
                                " help [path to command] for full details.",
                   .example = "  " + root.name() + " help\n  " + root.name() + " help completion bash",
                   .agent_tool = false},
                  [&root, &out](const Args& args) -> Status {
                    // Starts at the root, so `help` with no words prints the help of the whole
                    // program. The handler keeps references to root and out, which must outlive
                    // the command.
                    const Command* target = &root;
                    for (const auto& word : args) {
                      target = target->child(word);
                      if (target == nullptr) {
                        std::string topic;
                        for (const auto& a : args) topic += (topic.empty() ? "" : " ") + a;
                        out.Print("Unknown help topic [" + topic + "]\n" + root.usageText());
                        return ok();
                      }
                    }
                    out.Print(target->helpText());
                    return ok();
                  });
}

}  // namespace tarvo::cli
