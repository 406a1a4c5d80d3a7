// Completion scripts for bash, zsh and fish, generated from the command
// tree, so they always offer exactly the commands, aliases and flags the
// parser accepts.
#include <map>

#include "cli/command.h"
#include "ui/output.h"

namespace tarvo::cli {

namespace {

struct Node {
  std::string path;
  const Command* command;
};

void collect(const Command& c, std::vector<Node>& out) {
  out.push_back({c.path(), &c});
  for (const Command* child : c.sortedChildren()) collect(*child, out);
}

std::string singleQuoted(const std::string& text) {
  std::string out = "'";
  for (char ch : text) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return out + "'";
}

std::string words(const Command& c) {
  std::string out;
  for (const Command* child : c.sortedChildren()) {
    out += (out.empty() ? "" : " ") + child->name();
    for (const auto& a : child->spec().aliases) out += " " + a;
  }
  return out;
}

std::string flagWords(const Command& c, bool value_only) {
  std::string out;
  for (const Flag* f : c.visibleFlags()) {
    if (value_only && !f->takesValue()) continue;
    out += (out.empty() ? "" : " ") + std::string("--") + f->name;
    if (f->shorthand) out += std::string(" -") + f->shorthand;
  }
  return out;
}

// Each flag with a fixed set of values, under each name it is typed by
// ("--status", "-s"), with the node it is seen at.
struct ValuedFlag {
  std::string node;
  std::string typed;
  const Flag* flag;
};

std::vector<ValuedFlag> flagsWithChoices(const std::vector<Node>& nodes) {
  std::vector<ValuedFlag> out;
  for (const auto& n : nodes)
    for (const Flag* f : n.command->visibleFlags()) {
      if (f->choices.empty()) continue;
      out.push_back({n.path, "--" + f->name, f});
      if (f->shorthand) out.push_back({n.path, std::string("-") + f->shorthand, f});
    }
  return out;
}

std::string choiceWords(std::span<const Choice> choices) {
  std::string out;
  for (const Choice& choice : choices) out += (out.empty() ? "" : " ") + std::string(choice.value);
  return out;
}

// The data functions shared by bash and zsh: the child a word leads to,
// the words and flags offered at a node, the flags that take a value, the
// values a flag at a node takes when the tree knows them, and the words a
// positional argument takes ("node|index").
std::string posixData(const std::string& fn, const std::vector<Node>& nodes) {
  std::string child = fn + "_child() {\n  case \"$1|$2\" in\n";
  std::string offer = fn + "_words() {\n  case \"$1\" in\n";
  std::string flags = fn + "_flags() {\n  case \"$1\" in\n";
  std::string valued = fn + "_valued() {\n  case \"$1\" in\n";
  std::string values = fn + "_values() {\n  case \"$1|$2\" in\n";
  std::string args = fn + "_args() {\n  case \"$1|$2\" in\n";
  for (const ValuedFlag& v : flagsWithChoices(nodes))
    values += "    " + singleQuoted(v.node + "|" + v.typed) + ") echo " + singleQuoted(choiceWords(v.flag->choices)) +
              " ;;\n";
  for (const auto& n : nodes) {
    for (const Command* c : n.command->sortedChildren()) {
      child += "    " + singleQuoted(n.path + "|" + c->name());
      for (const auto& a : c->spec().aliases) child += "|" + singleQuoted(n.path + "|" + a);
      child += ") echo " + singleQuoted(c->path()) + " ;;\n";
    }
    std::string key = "    " + singleQuoted(n.path) + ") echo ";
    offer += key + singleQuoted(words(*n.command)) + " ;;\n";
    flags += key + singleQuoted(flagWords(*n.command, false)) + " ;;\n";
    valued += key + singleQuoted(flagWords(*n.command, true)) + " ;;\n";
    const auto& arg_choices = n.command->spec().arg_choices;
    for (size_t i = 0; i < arg_choices.size(); ++i)
      args += "    " + singleQuoted(n.path + "|" + std::to_string(i)) + ") echo " +
              singleQuoted(choiceWords(arg_choices[i])) + " ;;\n";
  }
  std::string end = "  esac\n}\n\n";
  return child + end + offer + end + flags + end + valued + end + values + end + args + end;
}

// clang-format off: the scripts below keep the shape of the shell code they write
// Walks the words before the cursor the way the parser does and leaves
// `node` at the command reached. The first word that names no subcommand is
// a positional argument: the command path ends there (`settled`), though
// flags still apply, and `npos` counts the positional words. After "--"
// nothing applies, so `node` is emptied; and `skip` is left set when the
// cursor sits on a flag's value, `flag` the flag's word.
std::string posixWalk(const std::string& fn, const std::string& root, const std::string& first_index) {
  return "  local node=" + singleQuoted(root) +
         " skip=0 settled=0 npos=0 flag='' i w next\n"
         "  for ((i = " +
         first_index +
         "; i < cword; i++)); do\n"
         "    w=${cwords[i]}\n"
         "    if ((skip)); then skip=0; continue; fi\n"
         "    case \"$w\" in\n"
         "      --) node=''; break ;;\n"
         "      -*=*) ;;\n"
         "      -*) [[ \" $(" +
         fn +
         "_valued \"$node\") \" == *\" $w \"* ]] && skip=1 flag=$w ;;\n"
         "      *)\n"
         "        if ((settled)); then npos=$((npos + 1)); continue; fi\n"
         "        next=$(" +
         fn +
         "_child \"$node\" \"$w\")\n"
         "        if [[ -n $next ]]; then node=$next; else settled=1; npos=1; fi ;;\n"
         "    esac\n"
         "  done\n";
}

std::string bashScript(const Command& root) {
  std::vector<Node> nodes;
  collect(root, nodes);
  std::string name = root.name();
  std::string fn = "__" + name;
  // Readline splits words at "=" and ":", which would cut "--flag=value"
  // and web addresses apart; bash-completion puts them together again, and
  // without it the typed line is split at white space only.
  return "# bash completion for " + name + "\n\n" + posixData(fn, nodes) + "_" + name +
         "() {\n"
         "  local cur cword\n"
         "  local -a cwords\n"
         "  if declare -F _get_comp_words_by_ref >/dev/null; then\n"
         "    _get_comp_words_by_ref -n =: -c cur -w cwords -i cword\n"
         "  else\n"
         "    local typed=${COMP_LINE:0:COMP_POINT}\n"
         "    read -ra cwords <<< \"$typed\"\n"
         "    [[ -z $typed || $typed == *[[:space:]] ]] && cwords+=('')\n"
         "    cword=$((${#cwords[@]} - 1))\n"
         "    cur=${cwords[cword]}\n"
         "  fi\n" +
         posixWalk(fn, name, "1") +
         "  COMPREPLY=()\n"
         // A value typed after "=" is a word of its own to readline, with
         // or without bash-completion: the values alone replace it.
         "  if ((skip)); then\n"
         "    COMPREPLY=($(compgen -W \"$(" +
         fn +
         "_values \"$node\" \"$flag\")\" -- \"$cur\"))\n"
         "  elif [[ $cur == -*=* ]]; then\n"
         "    COMPREPLY=($(compgen -W \"$(" +
         fn +
         "_values \"$node\" \"${cur%%=*}\")\" -- \"${cur#*=}\"))\n"
         "  elif [[ $cur == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W \"$(" +
         fn +
         "_flags \"$node\")\" -- \"$cur\"))\n"
         "  else\n"
         "    local offer=$(" +
         fn +
         "_args \"$node\" $npos)\n"
         "    ((settled)) || offer+=\" $(" +
         fn +
         "_words \"$node\")\"\n"
         "    COMPREPLY=($(compgen -W \"$offer\" -- \"$cur\"))\n"
         "  fi\n"
         "}\n\n"
         "complete -F _" +
         name + " " + name + "\n";
}

std::string zshScript(const Command& root) {
  std::vector<Node> nodes;
  collect(root, nodes);
  std::string name = root.name();
  std::string fn = "__" + name;
  return "#compdef " + name + "\n\n" + posixData(fn, nodes) + "_" + name +
         "() {\n"
         "  local cword=$CURRENT cur=${words[CURRENT]}\n"
         "  local -a cwords=(\"${words[@]}\")\n" +
         posixWalk(fn, name, "2") +
         "  local -a offer\n"
         "  if ((skip)); then\n"
         "    offer=(${=$(" +
         fn +
         "_values \"$node\" \"$flag\")})\n"
         // zsh completes the whole word: "--sort=" stays before each value.
         "  elif [[ $cur == -*=* ]]; then\n"
         "    offer=(${=$(" +
         fn +
         "_values \"$node\" \"${cur%%=*}\")})\n"
         "    offer=(\"${cur%%=*}=\"${^offer})\n"
         "  elif [[ $cur == -* ]]; then\n"
         "    offer=(${=$(" +
         fn +
         "_flags \"$node\")})\n"
         "  else\n"
         "    offer=(${=$(" +
         fn +
         "_args \"$node\" $npos)})\n"
         "    ((settled)) || offer+=(${=$(" +
         fn +
         "_words \"$node\")})\n"
         "  fi\n"
         "  compadd -- \"${offer[@]}\"\n"
         "}\n\n"
         "if [[ \"${funcstack[1]}\" == \"_" +
         name +
         "\" ]]; then\n"
         "  _" +
         name +
         " \"$@\"\n"
         "else\n"
         "  compdef _" +
         name + " " + name +
         "\n"
         "fi\n";
}

// Fish asks each completion line's condition whether it applies: the walk
// (the same as above) prints "node|settled|skip|flag|npos" (skip: the
// cursor sits on the value of `flag`; npos: the positional words before
// it), or nothing after "--". Fish itself offers
// a flag's values there, or after "--flag=", from the flag's own line.
std::string fishScript(const Command& root) {
  std::vector<Node> nodes;
  collect(root, nodes);
  std::string name = root.name();
  std::string fn = "__" + name;
  std::string out = "# fish completion for " + name + "\n\n";
  out += "function " + fn + "_child\n    switch \"$argv[1]|$argv[2]\"\n";
  for (const auto& n : nodes)
    for (const Command* c : n.command->sortedChildren()) {
      out += "        case " + singleQuoted(n.path + "|" + c->name());
      for (const auto& a : c->spec().aliases) out += " " + singleQuoted(n.path + "|" + a);
      out += "\n            echo " + singleQuoted(c->path()) + "\n";
    }
  out += "    end\nend\n\n";
  out += "function " + fn + "_valued\n    switch \"$argv[1]\"\n";
  for (const auto& n : nodes)
    out += "        case " + singleQuoted(n.path) + "\n            echo " + singleQuoted(flagWords(*n.command, true)) +
           "\n";
  out += "    end\nend\n\n";
  out += "function " + fn + "_values\n    switch \"$argv[1]|$argv[2]\"\n";
  for (const ValuedFlag& v : flagsWithChoices(nodes)) {
    if (v.typed.rfind("--", 0) != 0) continue;  // fish finds a flag by its long name
    out += "        case " + singleQuoted(v.node + "|" + v.typed) + "\n";
    for (const Choice& choice : v.flag->choices) {
      std::string label = choice.label != nullptr ? choice.label : "";
      out += "            printf '%s\\t%s\\n' " + singleQuoted(choice.value) + " " + singleQuoted(label) + "\n";
    }
  }
  out += "    end\nend\n\n";
  out +=
      "function " + fn +
      "_node\n"
      "    set -l node " +
      singleQuoted(name) +
      "\n"
      "    set -l skip 0\n"
      "    set -l settled 0\n"
      "    set -l flag ''\n"
      "    set -l npos 0\n"
      "    for w in (commandline -opc)[2..-1]\n"
      "        if test $skip = 1\n            set skip 0\n            set flag ''\n            continue\n        end\n"
      "        switch $w\n"
      "            case '--'\n                return\n"
      "            case '-*=*'\n"
      "            case '-*'\n"
      "                contains -- $w (string split ' ' -- (" +
      fn +
      "_valued $node)); and set skip 1; and set flag $w\n"
      "            case '*'\n"
      "                if test $settled = 1\n                    set npos (math $npos + 1)\n"
      "                    continue\n                end\n"
      "                set -l next (" +
      fn +
      "_child $node $w)\n"
      "                if test -n \"$next\"\n                    set node $next\n"
      "                else\n                    set settled 1\n                    set npos 1\n"
      "                end\n"
      "        end\n"
      "    end\n"
      "    echo \"$node|$settled|$skip|$flag|$npos\"\n"
      "end\n\n"
      "# Flags of the command at the cursor, unless it sits on a flag's value.\n"
      "function " +
      fn + "_in\n    set -l here (" + fn +
      "_node)\n    string match -q -- \"$argv[1]|*|0||*\" \"$here\"\nend\n\n"
      "# A flag with values (named by the rest of the arguments): as above, and\n"
      "# also on its own value.\n"
      "function " +
      fn + "_takes\n    set -l here (string split '|' -- (" + fn +
      "_node))\n    test \"$here[1]\" = \"$argv[1]\"; or return 1\n"
      "    test \"$here[3]\" = 0; or contains -- \"$here[4]\" $argv[2..-1]\nend\n\n"
      "# Subcommands: only while no positional word has ended the path.\n"
      "function " +
      fn + "_under\n    set -l here (" + fn +
      "_node)\n    test \"$here\" = \"$argv[1]|0|0||0\"\nend\n\n"
      "# The words of the positional argument at the cursor.\n"
      "function " +
      fn + "_arg\n    set -l here (" + fn +
      "_node)\n    string match -q -- \"$argv[1]|*|0||$argv[2]\" \"$here\"\nend\n\n"
      "complete -c " +
      name + " -f\n";
  for (const auto& n : nodes) {
    std::string in = " -n " + singleQuoted(fn + "_in " + singleQuoted(n.path));
    std::string under = " -n " + singleQuoted(fn + "_under " + singleQuoted(n.path));
    for (const Command* c : n.command->sortedChildren()) {
      std::vector<std::string> names{c->name()};
      names.insert(names.end(), c->spec().aliases.begin(), c->spec().aliases.end());
      for (const auto& word : names)
        out += "complete -c " + name + under + " -a " + singleQuoted(word) + " -d " +
               singleQuoted(c->spec().short_help) + "\n";
    }
    const auto& arg_choices = n.command->spec().arg_choices;
    for (size_t i = 0; i < arg_choices.size(); ++i)
      for (const Choice& choice : arg_choices[i])
        out += "complete -c " + name + " -n " +
               singleQuoted(fn + "_arg " + singleQuoted(n.path) + " " + std::to_string(i)) + " -a " +
               singleQuoted(choice.value) + " -d " + singleQuoted(choice.label) + "\n";
    for (const Flag* f : n.command->visibleFlags()) {
      std::string takes = fn + "_takes " + singleQuoted(n.path) + " --" + f->name;
      if (f->shorthand) takes += std::string(" -") + f->shorthand;
      out += "complete -c " + name + (f->choices.empty() ? in : " -n " + singleQuoted(takes)) + " -l " + f->name;
      if (f->shorthand) out += std::string(" -s ") + f->shorthand;
      // Offer nothing else for a flag's value, as bash and zsh do: the tree
      // does not say which values are files, and a subcommand never fits there.
      if (f->takesValue()) out += " -x";
      if (!f->choices.empty())
        out += " -a " + singleQuoted("(" + fn + "_values " + singleQuoted(n.path) + " --" + f->name + ")");
      out += " -d " + singleQuoted(f->help) + "\n";
    }
  }
  return out;
}
// clang-format on

}  // namespace

void addCompletionCommand(Command& root, ui::Printer& out) {
  auto& completion = root.addCommand(
      {.use = "completion",
       .short_help = "Generate the autocompletion script for the specified shell",
       .long_help =
           "Generate the autocompletion script for " + root.name() +
           " for the specified shell.\nSee each sub-command's help for details on how to use the generated script.",
       .agent_tool = false});
  struct Shell {
    const char* name;
    const char* how;
    std::string (*script)(const Command&);
  };
  static constexpr Shell kShells[] = {
      {"bash", "To load completions in your current shell session:\n\n\tsource <(%s completion bash)\n", bashScript},
      {"zsh", "To load completions in your current shell session:\n\n\tsource <(%s completion zsh)\n", zshScript},
      {"fish", "To load completions in your current shell session:\n\n\t%s completion fish | source\n", fishScript},
  };
  for (const Shell& shell : kShells) {
    std::string how = shell.how;
    how.replace(how.find("%s"), 2, root.name());
    completion.addCommand(
        {.use = shell.name,
         .short_help = std::string("Generate the autocompletion script for ") + shell.name,
         .long_help = std::string("Generate the autocompletion script for the ") + shell.name + " shell.\n\n" + how,
         .example = "  " + root.name() + " completion " + shell.name,
         .args = exactArgs(0)},
        [&root, &shell, &out](const Args&) {
          out.Print(shell.script(root));
          return ok();
        });
  }
}

}  // namespace tarvo::cli
