// Manual pages from the command tree. Every piece of text goes through
// roffLine, so nothing a help text says can become a roff request.
#include "cli/manpage.h"

#include <algorithm>
#include <cstdio>

#include "common/strings.h"
#include "common/utf8.h"

namespace tarvo::cli {

namespace {

struct Escape {
  char plain;
  const char* roff;
};
// Written as themselves these would be taken as roff escapes or typeset as
// a dash and curly quotes, which cannot be typed back in.
constexpr Escape kEscapes[] = {{'\\', "\\e"}, {'-', "\\-"}, {'\'', "\\(aq"}, {'`', "\\(ga"}};

// At least four hex digits, more when needed: U+00E9 gives \[u00E9], U+1F600 gives \[u1F600]. Even
// eight digits fit the buffer (3 + 8 + 1 and the terminator).
std::string codePoint(char32_t c) {
  char out[16];
  std::snprintf(out, sizeof out, "\\[u%04X]", static_cast<unsigned>(c));
  return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Strips "\r" too, so CRLF text works. A line of blanks alone becomes empty, which makes roffText
// treat it as a paragraph break and not as an indented line.
std::string trimEnd(std::string text) {
  while (!text.empty() && (isBlank(text.back()) || text.back() == '\r')) text.pop_back();
  return text;
}

// The text is escaped before the font changes are added; the other way round their backslashes
// would be printed. It ends in roman, not in the font that was set before.
std::string bold(std::string_view text) { return "\\fB" + roffLine(text) + "\\fR"; }

// The quotes keep text with spaces as one argument, and keep an empty one in place: without them
// an empty date would shift the later .TH arguments. Inner quotes are replaced after roffLine,
// which would otherwise escape the backslash of \(dq.
std::string macroArgument(std::string_view text) {
  std::string out;
  for (char c : roffLine(text)) out += c == '"' ? std::string("\\(dq") : std::string(1, c);
  return "\"" + out + "\"";
}

// Indented lines, shown as written less the indentation they share.
std::string literalBlock(std::vector<std::string> lines) {
  size_t shared = std::string::npos;
  // Lines come from roffText trimmed and not empty, so each has a character to find. Indents of 2
  // and 4 share 2, leaving the second line indented by 2. A tab counts as one character.
  for (const auto& line : lines) shared = std::min(shared, line.find_first_not_of(" \t"));
  std::string out = ".RS 4\n.nf\n";
  for (const auto& line : lines) out += roffLine(line.substr(shared)) + "\n";
  return out + ".fi\n.RE\n";
}

// Plain text as roff: a blank line starts a paragraph, a run of indented
// lines becomes a block shown as written, other lines are filled.
std::string roffText(std::string_view text) {
  std::string out;
  std::vector<std::string> indented;
  bool paragraph = false;
  // .PP is held back until there is text to follow it, so several blank lines give one break, and
  // blank lines at the start or end give none.
  auto start_part = [&] {
    if (paragraph && !out.empty()) out += ".PP\n";
    paragraph = false;
  };
  // Ends the current run of indented lines, if there is one. A blank line between two runs makes
  // them separate blocks, each with its own shared indentation.
  auto flush_indented = [&] {
    if (indented.empty()) return;
    start_part();
    out += literalBlock(std::move(indented));
    indented.clear();
  };
  for (const std::string& raw : strings::splitLines(text)) {
    std::string line = trimEnd(raw);
    if (!line.empty() && isBlank(line[0])) {
      indented.push_back(line);
      continue;
    }
    // Must come before `paragraph` is set below: the flush uses up a break pending from before the
    // block, and the blank line after the block then asks for a new one.
    flush_indented();
    if (line.empty()) {
      paragraph = true;
      continue;
    }
    start_part();
    out += roffLine(line) + "\n";
  }
  // The text may end inside an indented run, with no later line to flush it.
  flush_indented();
  return out;
}

std::string pageName(const Command& command) {
  std::string name = command.path();
  std::replace(name.begin(), name.end(), ' ', '-');
  return name;
}

std::string reference(const Command& command) { return bold(pageName(command)) + "(1)"; }

// Parents come before their children, and `command` itself is left out. The walk also descends
// into commands that are not runnable, so a runnable command inside a mere group is still found.
void collectRunnable(const Command& command, std::vector<const Command*>& out) {
  for (const Command* child : command.sortedChildren()) {
    if (child->runnable()) out.push_back(child);
    collectRunnable(*child, out);
  }
}

std::vector<const Command*> runnableBelow(const Command& command) {
  std::vector<const Command*> out;
  collectRunnable(command, out);
  return out;
}

std::string section(const std::string& title) { return ".SH " + macroArgument(title) + "\n"; }

// `term_roff` is already roff and must be a single line, since .TP takes the next line as its tag;
// `text` is plain and is escaped here.
std::string entry(const std::string& term_roff, const std::string& text) {
  return ".TP\n" + term_roff + "\n" + roffText(text);
}

std::string flagTerm(const Flag& flag) {
  std::string term = bold(std::string("--") + flag.name);
  if (flag.shorthand) term = bold(std::string("-") + flag.shorthand) + ", " + term;
  if (flag.takesValue()) term += " \\fI" + roffLine(flag.typeName()) + "\\fR";
  return term;
}

std::string flagSection(const std::string& title, std::vector<const Flag*> flags) {
  // No flags, no heading: callers can join sections without checking.
  if (flags.empty()) return "";
  std::sort(flags.begin(), flags.end(), [](auto* a, auto* b) { return a->name < b->name; });
  std::string out = section(title);
  for (const Flag* flag : flags) out += entry(flagTerm(*flag), flag->helpWithDefault());
  return out;
}

// The flags given on this command alone, and those that work anywhere
// below the command that declares them.
std::string optionSections(const Command& command) {
  std::vector<const Flag*> own, global;
  // Goes by the flag's own `persistent`, so a persistent flag is global even on the page of the
  // command that declares it.
  for (const Flag* flag : command.visibleFlags()) (flag->persistent ? global : own).push_back(flag);
  return flagSection("OPTIONS", own) + flagSection("GLOBAL OPTIONS", global);
}

std::string synopsis(const Command& command) {
  std::vector<std::string> lines;
  // useLine() is expected to start with path(), which is cut off so that only the path is bold:
  // for "tarvo cart add <id> [flags]" the rest is " <id> [flags]".
  if (command.runnable())
    lines.push_back(bold(command.path()) + roffLine(command.useLine().substr(command.path().size())));
  if (!command.children().empty()) lines.push_back(bold(command.path()) + " [command]");
  std::string out = section("SYNOPSIS");
  // Without .br, filling would run the two forms together on one line.
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? ".br\n" : "") + lines[i] + "\n";
  return out;
}

std::string description(const Command& command) {
  const CommandSpec& spec = command.spec();
  std::string out = section("DESCRIPTION") + roffText(spec.long_help.empty() ? spec.short_help : spec.long_help);
  if (spec.aliases.empty()) return out;
  // An alias replaces only the last word of the path, so it is shown after the parent's path; the
  // root has no parent and shows it alone.
  std::string prefix = command.parent() ? command.parent()->path() + " " : "";
  out += ".PP\nAlso run as ";
  for (size_t i = 0; i < spec.aliases.size(); ++i) out += (i ? ", " : "") + bold(prefix + spec.aliases[i]);
  return out + ".\n";
}

std::string commandList(const std::vector<const Command*>& commands) {
  if (commands.empty()) return "";
  std::string out = section("COMMANDS");
  // The full path, since the list mixes commands of every depth below this one.
  for (const Command* c : commands) out += entry(bold(c->path()), c->spec().short_help);
  return out;
}

std::string manualSections(const std::vector<ManualSection>& sections) {
  std::string out;
  for (const ManualSection& s : sections) {
    out += section(s.title) + roffText(s.text);
    for (const ManualEntry& e : s.entries) out += entry(bold(e.term), e.text);
  }
  return out;
}

std::string seeAlso(const std::vector<const Command*>& related) {
  std::string out = section("SEE ALSO");
  for (size_t i = 0; i < related.size(); ++i) out += reference(*related[i]) + (i + 1 < related.size() ? ",\n" : "\n");
  return out;
}

// The program's page lists the command pages; a command's page points back
// to it and to the commands beside it.
std::vector<const Command*> relatedPages(const Command& command, const Command& root) {
  // Compared by address, so `root` must be the very object the tree starts from. Any other command
  // here lies below it and has a parent.
  if (&command == &root) return runnableBelow(root);
  std::vector<const Command*> related{&root};
  // Siblings that are not runnable have no page to refer to.
  for (const Command* sibling : command.parent()->sortedChildren())
    if (sibling != &command && sibling->runnable()) related.push_back(sibling);
  return related;
}

std::string page(const Command& command, const Command& root, const Manual& manual) {
  const CommandSpec& spec = command.spec();
  std::string out = ".TH " + macroArgument(strings::toUpper(pageName(command))) + " 1 " + macroArgument(manual.date) +
                    " " + macroArgument(root.name() + " " + manual.version) + " " + macroArgument(manual.title) + "\n";
  // Command paths and flag names are long words: broken at a hyphen or
  // spread across a justified line, they would read as something else.
  out += ".nh\n.ad l\n";
  // Kept in the one-line form "name \- summary", which whatis and apropos read to index pages.
  out += section("NAME") + roffLine(pageName(command)) + " \\- " + roffLine(spec.short_help) + "\n";
  out += synopsis(command) + description(command) + commandList(runnableBelow(command)) + optionSections(command);
  if (&command == &root) out += manualSections(manual.sections);
  if (!spec.example.empty()) out += section("EXAMPLES") + roffText(spec.example);
  return out + seeAlso(relatedPages(command, root));
}

}  // namespace

std::string roffLine(std::string_view text) {
  // A leading "." would make the line a request; \& prints nothing and stops that. A leading
  // apostrophe is a control character as well, but the table already turns it into \(aq.
  std::string out = !text.empty() && text[0] == '.' ? "\\&" : "";
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      char32_t decoded = 0;
      size_t length = utf8::decode(text.substr(i), decoded);
      // A length of 0 means the bytes did not decode: one "?" is written and one byte skipped, so
      // the loop moves on and can pick up at the next valid character.
      out += length ? codePoint(decoded) : "?";
      i += length ? length : 1;
      continue;
    }
    ++i;
    // Characters in the table are replaced, tabs and printable ASCII pass through, and other
    // control characters are dropped.
    auto escape = std::find_if(std::begin(kEscapes), std::end(kEscapes), [c](const Escape& e) { return e.plain == c; });
    if (escape != std::end(kEscapes))
      out += escape->roff;
    else if (c == '\t' || (c >= 0x20 && c != 0x7f))
      out += static_cast<char>(c);
  }
  return out;
}

std::vector<ManPage> manPages(const Command& root, const Manual& manual) {
  // The root gets its page even when it is not runnable itself; runnableBelow() does not return
  // it, so it is not written twice.
  std::vector<ManPage> pages{{pageName(root) + ".1", page(root, root, manual)}};
  for (const Command* command : runnableBelow(root))
    pages.push_back({pageName(*command) + ".1", page(*command, root, manual)});
  return pages;
}

}  // namespace tarvo::cli
