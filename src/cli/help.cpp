// Generated help: the long (or short) text, then the usage sections.
#include <algorithm>

#include "cli/command.h"

namespace tarvo::cli {

namespace {

std::string trimTrailingSpace(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\t')) text.pop_back();
  return text;
}

// The early return also keeps `width - text.size()` from wrapping around, as both are unsigned.
std::string padRight(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// One aligned block of flag lines, sorted by name.
std::string flagUsages(std::vector<const Flag*> flags) {
  std::sort(flags.begin(), flags.end(), [](auto* a, auto* b) { return a->name < b->name; });
  std::vector<std::pair<std::string, std::string>> lines;
  size_t width = 0;
  for (const Flag* f : flags) {
    // Six blanks stand where "  -s, " would, so long names line up whether or not a flag has a
    // shorthand.
    std::string left = f->shorthand ? std::string("  -") + f->shorthand + ", --" + f->name : "      --" + f->name;
    if (!f->typeName().empty()) left += " " + f->typeName();
    std::string right = f->helpWithDefault();
    width = std::max(width, left.size());
    lines.emplace_back(std::move(left), std::move(right));
  }
  std::string out;
  for (const auto& [left, right] : lines) out += padRight(left, width) + "   " + right + "\n";
  // usageText() writes its own blank line before the next section, so the block must not end in a
  // newline.
  return trimTrailingSpace(out);
}

}  // namespace

std::string Command::useLine() const {
  std::string line = parent_ ? parent_->path() + " " + spec_.use : spec_.use;
  // A `use` that already places "[flags]" keeps it there.
  if (line.find("[flags]") == std::string::npos) line += " [flags]";
  return line;
}

std::string Command::usageText() const {
  std::string out = "Usage:";
  if (runnable()) out += "\n  " + useLine();
  if (!children_.empty()) out += "\n  " + path() + " [command]";
  if (!spec_.aliases.empty()) {
    out += "\n\nAliases:\n  " + name();
    for (const auto& a : spec_.aliases) out += ", " + a;
  }
  if (!spec_.example.empty()) out += "\n\nExamples:\n" + spec_.example;
  if (!children_.empty()) {
    // The column is 11 wide unless a child's name is longer; aliases are not measured.
    size_t pad = 11;
    for (const auto& c : children_) pad = std::max(pad, c->name().size());
    out += "\n\nAvailable Commands:";
    for (const Command* c : sortedChildren()) out += "\n  " + padRight(c->name(), pad) + " " + c->spec().short_help;
  }
  std::vector<const Flag*> local, inherited;
  // Told apart by address: a pointer into this command's own `flags_` is local. visibleFlags()
  // must therefore return pointers to the stored flags; a copy would land under Global Flags. The
  // manual pages split by `persistent` instead, so a persistent flag declared here shows under
  // Flags in help but under GLOBAL OPTIONS there.
  for (const Flag* f : visibleFlags())
    (f >= flags_.data() && f < flags_.data() + flags_.size() ? local : inherited).push_back(f);
  if (!local.empty()) out += "\n\nFlags:\n" + flagUsages(local);
  if (!inherited.empty()) out += "\n\nGlobal Flags:\n" + flagUsages(inherited);
  if (!children_.empty()) out += "\n\nUse \"" + path() + " [command] --help\" for more information about a command.";
  return out + "\n";
}

std::string Command::helpText() const {
  const std::string& text = spec_.long_help.empty() ? spec_.short_help : spec_.long_help;
  std::string out;
  // Trimmed first, so exactly one blank line precedes the usage however the text ends.
  if (!text.empty()) out = trimTrailingSpace(text) + "\n\n";
  return out + usageText();
}

}  // namespace tarvo::cli
