/*
 * Implements the command tree's nodes: declaring flags, storing parsed values, checking argument
 * counts and looking up children and flags. Flags hold pointers to variables owned elsewhere, so
 * Flag::set writes straight into the options an action later reads. Parent links, set when a child
 * is added, let a command build its full path and inherit wait labels and persistent flags. Values
 * must be parsed before the action runs.
 */
#include "cli/command.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <sstream>

#include "common/strings.h"

namespace tarvo::cli {

// ------------------------------------------------------------------ flags

std::string Flag::typeName() const {
  if (std::holds_alternative<std::string*>(target)) return "string";
  if (std::holds_alternative<int64_t*>(target)) return "int";
  return "";
}

// Zero values do not count as defaults: false, 0 and the empty string add no "(default ...)" to
// the help.
bool Flag::hasDefault() const {
  if (std::holds_alternative<bool*>(target)) return default_text != "false";
  if (std::holds_alternative<int64_t*>(target)) return default_text != "0";
  return !default_text.empty();
}

std::string Flag::helpWithDefault() const {
  if (!hasDefault()) return help;
  return help + " (default " + (typeName() == "string" ? strings::quoted(default_text) : default_text) + ")";
}

std::optional<std::string> Flag::set(const std::string& value) const {
  if (auto* b = std::get_if<bool*>(&target)) {
    static constexpr const char* kTrue[] = {"1", "t", "T", "true", "TRUE", "True"};
    static constexpr const char* kFalse[] = {"0", "f", "F", "false", "FALSE", "False"};
    // The comma expression stores the value first and then returns no error.
    for (const char* t : kTrue)
      if (value == t) return **b = true, std::nullopt;
    for (const char* f : kFalse)
      if (value == f) return **b = false, std::nullopt;
    return "not a boolean";
  }
  if (auto* s = std::get_if<std::string*>(&target)) {
    **s = value;
    return std::nullopt;
  }
  int64_t parsed = 0;
  const char* begin = value.data();
  const char* end = begin + value.size();
  // from_chars rejects a leading plus, so it is skipped here: "+5" parses as 5.
  if (begin != end && *begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, parsed);
  if (ec == std::errc::result_out_of_range) return "value out of range";
  // A stop before the end means trailing text, so "12x" is refused although 12 was read; the
  // target keeps its old value on every error.
  if (ec != std::errc() || ptr != end || begin == end) return "not a whole number";
  *std::get<int64_t*>(target) = parsed;
  return std::nullopt;
}

// ------------------------------------------------------------- arg rules

std::optional<std::string> ArgRule::check(const Args& args) const {
  const size_t n = args.size();
  if (n >= min && n <= max) return std::nullopt;
  if (!message.empty()) return message;
  const std::string received = std::to_string(n);
  if (min == max) return "accepts " + std::to_string(min) + " arg(s), received " + received;
  // The count is known to be out of range here, so if it is not below min it must be above max.
  if (n < min) return "requires at least " + std::to_string(min) + " arg(s), only received " + received;
  return "accepts at most " + std::to_string(max) + " arg(s), received " + received;
}

ArgRule exactArgs(size_t n) { return {.min = n, .max = n}; }

ArgRule minimumArgs(size_t n) { return {.min = n}; }

ArgRule maximumArgs(size_t n) { return {.max = n}; }

ArgRule countBetween(size_t low, size_t high, std::string message) {
  return {.min = low, .max = high, .message = std::move(message)};
}

// --------------------------------------------------------------- command

Command::Command(CommandSpec&& spec) : spec_(std::move(spec)) {
  if (spec_.short_help.empty() && !spec_.alias_of.empty()) spec_.short_help = "Alias for '" + spec_.alias_of + "'";
  // These flags point at members of this object, so a Command must keep its address once built;
  // children are held by unique_ptr, so growing the list does not move them.
  boolFlag(help_, "help", 'h', "help for " + name());
  if (!spec_.version.empty()) boolFlag(version_, "version", 0, "version for " + name());
}

Command& Command::add(std::unique_ptr<Command> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  return *children_.back();
}

Command& Command::addCommand(CommandSpec&& spec, Action action) {
  auto& child = add(std::make_unique<Command>(std::move(spec)));
  child.setAction(std::move(action));
  return child;
}

Flag& Command::addFlag(Flag flag) { return flags_.emplace_back(std::move(flag)); }

Flag& Command::boolFlag(bool& var, std::string name, char shorthand, std::string help, bool persistent) {
  // The default shown in help is the variable's value at this moment, so it must be initialised
  // before the flag is declared.
  return addFlag({std::move(name), shorthand, std::move(help), &var, var ? "true" : "false", persistent});
}

Flag& Command::stringFlag(std::string& var, std::string name, char shorthand, std::string help, bool persistent) {
  return addFlag({std::move(name), shorthand, std::move(help), &var, var, persistent});
}

Flag& Command::intFlag(int64_t& var, std::string name, char shorthand, std::string help, bool persistent) {
  return addFlag({std::move(name), shorthand, std::move(help), &var, std::to_string(var), persistent});
}

void Command::textFlags(std::initializer_list<TextFlag> flags) {
  // The returned reference is used at once, before the next flag can move the list.
  for (const TextFlag& f : flags) stringFlag(*f.var, f.name, 0, f.help).asked = f.asked;
}

// Without a space, find gives npos and substr takes the whole use text.
std::string Command::name() const { return spec_.use.substr(0, spec_.use.find(' ')); }

// Splits the use text after the name at whitespace and strips the brackets. "add [product_id ...]
// [flags]" yields the words "product_id", "..." and "flags": the first makes a slot, the second
// marks it as repeating, the third is dropped.
std::vector<ArgumentSlot> Command::argumentSlots() const {
  std::vector<ArgumentSlot> slots;
  std::istringstream words(spec_.use.substr(name().size()));
  for (std::string word; words >> word;) {
    std::erase_if(word, [](char c) { return c == '[' || c == ']'; });
    if (word == "...") {
      if (!slots.empty()) slots.back().repeats = true;
    } else if (word != "flags") {
      slots.push_back({word});
    }
  }
  return slots;
}

std::string Command::path() const { return parent_ ? parent_->path() + " " + name() : name(); }

std::string_view Command::waitLabel() const {
  for (const Command* command = this; command != nullptr; command = command->parent_)
    if (!command->spec_.wait_label.empty()) return command->spec_.wait_label;
  return kAnyWait;
}

std::vector<const Command*> Command::sortedChildren() const {
  std::vector<const Command*> sorted;
  for (const auto& c : children_) sorted.push_back(c.get());
  // Sorts pointers only; the children keep their declaration order.
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->name() < b->name(); });
  return sorted;
}

bool Command::matches(const std::string& word) const {
  return word == name() || std::find(spec_.aliases.begin(), spec_.aliases.end(), word) != spec_.aliases.end();
}

Command* Command::child(const std::string& word) const {
  for (const auto& c : children_)
    if (c->matches(word)) return c.get();
  return nullptr;
}

std::vector<const Flag*> Command::visibleFlags() const {
  std::vector<const Flag*> all;
  for (const auto& f : flags_) all.push_back(&f);
  // Walking upwards puts nearer flags first, and the lookups below take the first match, so a
  // command's own flag hides an ancestor's persistent one of the same name.
  for (const Command* up = parent_; up; up = up->parent_)
    for (const auto& f : up->flags_)
      if (f.persistent) all.push_back(&f);
  return all;
}

const Flag* Command::findFlag(const std::string& name) const {
  for (const Flag* f : visibleFlags())
    if (f->name == name) return f;
  return nullptr;
}

// Flags without a shorthand store 0, so `c` must be a real character.
const Flag* Command::findShorthand(char c) const {
  for (const Flag* f : visibleFlags())
    if (f->shorthand == c) return f;
  return nullptr;
}

}  // namespace tarvo::cli
