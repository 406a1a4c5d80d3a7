/*
 * Presents the commands of a command-line program as agent tools and turns a call's JSON arguments
 * back into command-line words. A Toolbox walks the command tree and builds one Tool per eligible
 * command; select may then narrow that list. Each Tool derives its parameter list once, at
 * construction, from the command's positional words, flags and questions. That one list feeds both
 * the published input schema and prepare, so what a client is told and what a call is checked
 * against stay the same. prepare yields a CommandRun: the words to run and the input lines that
 * answer the command's questions.
 */
#include "mcp/tools.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "json/schema.h"
#include "mcp/error_result.h"
#include "records/dry_run.h"

namespace tarvo::mcp {

namespace {

// The longest word a command line can carry (MAX_ARG_STRLEN on Linux): no
// string argument of a command needs more.
constexpr size_t kLongestWord = 131072;

constexpr const char* kDryRunHelp =
    "simulate the write: the answer shows the request that would be sent, and nothing changes";

// A command path as a tool name: "cart view" is "cart_view".
std::string toolName(std::string_view path) {
  std::string name(path);
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

// Flag names as property names: "per-page" is "per_page".
std::string propertyName(std::string_view flag_name) {
  // The change is one way: prepare writes a flag from the stored Flag's own name, so "per_page"
  // goes out as "--per-page" without turning underscores back.
  std::string name(flag_name);
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

nlohmann::json valuesOf(std::span<const cli::Choice> choices) {
  nlohmann::json values = nlohmann::json::array();
  for (const cli::Choice& choice : choices) values.push_back(choice.value);
  return values;
}

// " Values: O (awaiting payment), B (...)." for choices with labels.
std::string labelled(std::span<const cli::Choice> choices) {
  std::string out;
  for (const cli::Choice& choice : choices) {
    // One choice without a label drops the whole sentence, not just that choice; the values still
    // reach the client through the schema's enum.
    if (choice.label == nullptr || *choice.label == '\0') return "";
    out += (out.empty() ? " Values: " : ", ") + std::string(choice.value) + " (" + choice.label + ")";
  }
  return out.empty() ? out : out + ".";
}

// The value as an int64_t when it is a whole number in range (2.0 is one).
std::optional<int64_t> wholeNumber(const nlohmann::json& value) {
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_number_unsigned()) {
    auto n = value.get<uint64_t>();
    if (n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(n);
  }
  if (!value.is_number_float()) return std::nullopt;
  double d = value.get<double>();
  // 2^63 is the first double past the range.
  if (!std::isfinite(d) || d != std::trunc(d) || d < -9.223372036854775808e18 || d >= 9.223372036854775808e18)
    return std::nullopt;
  // The range test has to come before this cast, since casting a double that int64_t can't hold is
  // undefined behaviour. The lower bound is itself allowed because -2^63 is exactly the smallest
  // int64_t; 2.5 fails the trunc comparison.
  return static_cast<int64_t>(d);
}

// Characters, as a schema's maxLength counts them: bytes that start one.
size_t characters(const std::string& text) {
  // In UTF-8 each byte after a character's first has the form 10xxxxxx, which the mask finds: "é"
  // takes two bytes and counts as one.
  return std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

nlohmann::json stringSchema() { return {{"type", "string"}, {"maxLength", kLongestWord}}; }

Error badArgument(std::string_view name, std::string_view why) {
  return Error("invalid argument \"" + std::string(name) + "\": " + std::string(why), ErrorKind::BadInput);
}

// Checks `value` against the part of JSON Schema the tools' schemas use.
Status check(std::string_view name, const nlohmann::json& schema, const nlohmann::json& value) {
  // The first broken rule ends the check and names the argument. The type tests come before the
  // keywords that depend on them, so later lines may read the value as a string or number without
  // testing again.
  const std::string& type = schema.at("type").get_ref<const std::string&>();
  if (type == "string" && !value.is_string()) return badArgument(name, "must be a string");
  // This looks at the keyword alone, not at the type, so maxLength and minLength may stand only in
  // schemas of type string; on another type get_ref would throw.
  if (auto most = schema.find("maxLength");
      most != schema.end() && characters(value.get_ref<const std::string&>()) > most->get<size_t>())
    return badArgument(name, "takes at most " + std::to_string(most->get<size_t>()) + " characters");
  if (schema.contains("minLength") && value.get_ref<const std::string&>().empty())
    return badArgument(name, "must not be empty");
  if (type == "boolean" && !value.is_boolean()) return badArgument(name, "must be true or false");
  if (type == "integer" && !wholeNumber(value)) return badArgument(name, "must be an integer");
  // Dereferencing wholeNumber is sound because the integer test above has passed, which holds as
  // long as minimum is put only on integer schemas, as givenSchema does.
  if (auto least = schema.find("minimum"); least != schema.end() && *wholeNumber(value) < least->get<int64_t>())
    return badArgument(name, "must be at least " + std::to_string(least->get<int64_t>()));
  if (type == "array") {
    if (!value.is_array()) return badArgument(name, "must be an array");
    if (value.size() < schema.value("minItems", size_t{0}))
      return badArgument(name, "needs at least " + std::to_string(schema["minItems"].get<size_t>()) + " items");
    if (schema.contains("maxItems") && value.size() > schema["maxItems"].get<size_t>())
      return badArgument(name, "takes at most " + std::to_string(schema["maxItems"].get<size_t>()) + " items");
    // Items are checked by the same function under the array's own name, so an error about an item
    // names the argument and not the position. A Status is true when it holds an error.
    for (const nlohmann::json& item : value)
      if (Status bad = check(name, schema["items"], item)) return bad;
  }
  if (auto allowed = schema.find("enum"); allowed != schema.end()) {
    if (std::find(allowed->begin(), allowed->end(), value) == allowed->end()) {
      std::string list;
      // Listing the allowed values needs them to be strings, which is how valuesOf fills an enum
      // from the choices.
      for (const auto& v : *allowed) list += (list.empty() ? "" : ", ") + v.get<std::string>();
      return badArgument(name, "must be one of " + list);
    }
  }
  return ok();
}

// A checked value as the command line writes it.
std::string word(const nlohmann::json& value) {
  // Must run after check: the last line dereferences wholeNumber, which is empty for anything but
  // a whole number. Going through wholeNumber also makes 2.0 come out as "2", not "2.0".
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  return std::to_string(*wholeNumber(value));
}

nlohmann::json flagSchema(const cli::Flag& flag) {
  static constexpr const char* kTypes[] = {"boolean", "string", "integer"};  // in the order of Flag::target
  // The variant's index picks the type name, so reordering the alternatives of Flag::target
  // without reordering kTypes would publish wrong types.
  nlohmann::json schema{{"type", kTypes[flag.target.index()]}, {"description", flag.help + labelled(flag.choices)}};
  if (std::holds_alternative<std::string*>(flag.target)) schema["maxLength"] = kLongestWord;
  if (!flag.choices.empty()) schema["enum"] = valuesOf(flag.choices);
  if (!flag.hasDefault()) return schema;
  // The default is kept as text, so it is turned into the flag's own JSON type here; std::stoll
  // throws if an integer flag's default text doesn't start with a number.
  if (std::holds_alternative<bool*>(flag.target))
    schema["default"] = flag.default_text == "true";
  else if (std::holds_alternative<int64_t*>(flag.target))
    schema["default"] = std::stoll(flag.default_text);
  else
    schema["default"] = flag.default_text;
  return schema;
}

// A command tells a required or asked flag's value from none by its being
// set: an empty text or an integer below 1 (ids, amounts) is none, so the
// schema refuses it as the command would, but in the tool's own words.
nlohmann::json givenSchema(nlohmann::json schema) {
  // The schema came by value, so the caller's copy stays as it was. An array schema passes through
  // unchanged; its lower limit is minItems.
  if (schema["type"] == "string") schema["minLength"] = 1;
  if (schema["type"] == "integer") schema["minimum"] = 1;
  return schema;
}

nlohmann::json questionSchema(const cli::Question& question) {
  const cli::Choice& fallback = question.options[question.default_index];
  std::string help = std::string(question.text) + labelled(question.options);
  // Only a question that can be skipped gets a default. The others have none because addQuestions
  // makes them required.
  if (question.skipped_if_answer != nullptr)
    help += std::string(" Not asked when ") + question.skipped_if_answer + " is " + question.skipped_if_value +
            "; left out, " + fallback.value + " is taken.";
  nlohmann::json schema{{"type", "string"}, {"enum", valuesOf(question.options)}, {"description", help}};
  if (question.skipped_if_answer != nullptr) schema["default"] = fallback.value;
  return schema;
}

}  // namespace

Tool::Tool(const cli::Command& command) : command_(command) {
  // Walks from the command up to the root, putting each name in front: "view" becomes "cart_view".
  // The root has no parent and ends the loop, so its name is left out.
  for (const cli::Command* c = &command; c->parent() != nullptr; c = c->parent())
    name_ = c->name() + (name_.empty() ? "" : "_" + name_);
  // Positionals go first because addFlags looks for a parameter of the same name among those
  // already added. The order of the list is also the order in which prepare writes the words and
  // answerLines the answers.
  addPositionals();
  addFlags();
  addQuestions();
  if (writes())
    parameters_.push_back({.name = "dry_run",
                           .source = Parameter::Source::DryRun,
                           .schema = {{"type", "boolean"}, {"default", false}, {"description", kDryRunHelp}}});
}

void Tool::addPositionals() {
  const cli::ArgRule& rule = command_.spec().args;
  std::vector<cli::ArgumentSlot> slots = command_.argumentSlots();
  for (size_t i = 0; i < slots.size(); ++i) {
    Parameter p{.name = slots[i].name, .source = Parameter::Source::Positional, .required = i < rule.min};
    if (!slots[i].repeats) {
      p.schema = stringSchema();
    } else {
      // Each earlier slot takes one word, so the limits shrink by i: with min 2 and max 5, a
      // repeating slot at index 1 takes 1 to 4 items. The comparison keeps the unsigned
      // subtraction from wrapping when i is past min.
      p.schema = {{"type", "array"}, {"items", stringSchema()}, {"minItems", rule.min > i ? rule.min - i : 0}};
      // SIZE_MAX stands for no upper limit, so no maxItems is published.
      if (rule.max != SIZE_MAX) p.schema["maxItems"] = rule.max - i;
    }
    parameters_.push_back(std::move(p));
  }
}

// The command's own flags, but those only a person at a terminal uses
// (--yes); a flag named like a positional word is another way to give that
// word, left to the positional, which the command then requires as it
// requires the flag.
void Tool::addFlags() {
  for (const cli::Flag& flag : command_.ownFlags()) {
    std::string name = propertyName(flag.name);
    if (flag.name == "help" || flag.terminal_only) continue;
    auto same =
        std::find_if(parameters_.begin(), parameters_.end(), [&](const Parameter& p) { return p.name == name; });
    const bool needed = flag.asked || flag.required;
    if (same != parameters_.end()) {
      // The flag can only tighten the positional: one already required stays so, and an optional
      // flag leaves its schema alone. No second parameter is added, so the value goes out as a
      // positional word.
      same->required = same->required || needed;
      if (needed) same->schema = givenSchema(same->schema);
      continue;
    }
    // The parameter keeps a pointer to the flag, and prepare reads the name through it, so the
    // flag must live as long as the tool and its copies.
    parameters_.push_back({.name = std::move(name),
                           .source = Parameter::Source::Flag,
                           .flag = &flag,
                           .required = needed,
                           .one_of_needed = flag.one_of_needed,
                           .schema = needed ? givenSchema(flagSchema(flag)) : flagSchema(flag)});
  }
}

void Tool::addQuestions() {
  // A question with a skip condition is optional, since another answer may make it moot and its
  // default covers the rest. As with flags, only a pointer to the question is kept.
  for (const cli::Question& question : command_.spec().questions)
    parameters_.push_back({.name = question.name,
                           .source = Parameter::Source::Answer,
                           .question = &question,
                           .required = question.skipped_if_answer == nullptr,
                           .schema = questionSchema(question)});
}

bool Tool::has(std::string_view property) const {
  return std::any_of(parameters_.begin(), parameters_.end(), [&](const Parameter& p) { return p.name == property; });
}

nlohmann::json Tool::inputSchema() const {
  nlohmann::json properties = nlohmann::json::object();
  nlohmann::json required = nlohmann::json::array();
  for (const Parameter& p : parameters_) {
    properties[p.name] = p.schema;
    if (p.required) required.push_back(p.name);
  }
  // Refusing additional properties matches prepare, which turns away any name that has no
  // parameter.
  nlohmann::json schema{{"type", "object"}, {"properties", properties}, {"additionalProperties", false}};
  if (!required.empty()) schema["required"] = required;
  return schema;
}

// What a call answers: the command's document, for a write also the
// report of its simulation under dry_run, and a failed call's error.
nlohmann::json Tool::outputSchema() const {
  nlohmann::json answers = {command_.spec().answer(), errorSchema()};
  if (writes()) answers.push_back(json::schemaOf<api::DryRunReport>());
  return {{"type", "object"}, {"anyOf", std::move(answers)}};
}

nlohmann::json Tool::describe() const {
  const cli::CommandSpec& spec = command_.spec();
  std::string description = spec.agent_help;
  // The path in shown_by goes through toolName so that the text names the tool as the client sees
  // it; it must be written without the root's name to match.
  if (!spec.shown_by.empty())
    description += "\n\nA call that was cancelled may still have been applied at the shop: " + toolName(spec.shown_by) +
                   " shows whether it was.";
  nlohmann::json annotations{{"title", spec.short_help}, {"readOnlyHint", !writes()}, {"openWorldHint", true}};
  // These two hints mean something only for a tool that isn't read-only. Adding counts as not
  // destructive, and only a command whose effect is Settles is declared safe to repeat.
  if (writes()) {
    annotations["destructiveHint"] = spec.effect != cli::Effect::Adds;
    annotations["idempotentHint"] = spec.effect == cli::Effect::Settles;
  }
  nlohmann::json entry{{"name", name_},
                       {"title", spec.short_help},
                       {"description", description},
                       {"inputSchema", inputSchema()},
                       {"annotations", annotations}};
  // outputSchema calls spec.answer, so it may be used only when there is one.
  if (spec.answer != nullptr) entry["outputSchema"] = outputSchema();
  return entry;
}

Result<CommandRun> Tool::prepare(const nlohmann::json& arguments) const {
  // Unknown names are refused first, since the loop below goes by parameter and would pass over
  // them silently.
  for (const auto& [key, value] : arguments.items())
    if (!has(key)) return badArgument(key, "is not an argument of " + name_);
  // The write mark describes the command, not this call: it stays true under dry_run, which shows
  // only as "--dry-run" among the words.
  CommandRun run{.write = writes()};
  for (const cli::Command* c = &command_; c->parent() != nullptr; c = c->parent())
    run.words.insert(run.words.begin(), c->name());
  std::vector<std::string> positionals;
  for (const Parameter& p : parameters_) {
    auto given = arguments.find(p.name);
    // An explicit null counts as left out, so it is refused for a required argument and ignored
    // for an optional one, before check could complain about its type.
    if (given == arguments.end() || given->is_null()) {
      if (p.required) return badArgument(p.name, "is required");
      continue;
    }
    if (Status bad = check(p.name, p.schema, *given)) return *bad;
    switch (p.source) {
      case Parameter::Source::Positional:
        // Positional words are held back until all flags are written, because everything after
        // "--" is read as a plain word. An array adds one word per item, in order.
        if (given->is_array())
          for (const auto& item : *given) positionals.push_back(word(item));
        else
          positionals.push_back(word(*given));
        break;
      // Name and value share one word, as in "--per-page=20", so a value that starts with "-"
      // can't be taken for another flag.
      case Parameter::Source::Flag: run.words.push_back("--" + p.flag->name + "=" + word(*given)); break;
      case Parameter::Source::DryRun:
        if (given->get<bool>()) run.words.push_back("--dry-run");
        break;
      // Answers aren't words of the command line; answerLines writes them once all arguments have
      // passed their checks.
      case Parameter::Source::Answer: break;
    }
  }
  if (Status none = checkOneGiven(arguments)) return *none;
  if (!positionals.empty()) {
    // After "--", a word that starts with "-" stays a word.
    run.words.push_back("--");
    run.words.insert(run.words.end(), positionals.begin(), positionals.end());
  }
  run.answers = answerLines(arguments);
  return run;
}

// A change of nothing is refused before it runs, naming what it takes.
Status Tool::checkOneGiven(const nlohmann::json& arguments) const {
  std::string names;
  for (const Parameter& p : parameters_) {
    if (!p.one_of_needed) continue;
    // Any value but null is enough, false included. A command with no such flags leaves names
    // empty and passes below.
    if (arguments.contains(p.name) && !arguments[p.name].is_null()) return ok();
    names += (names.empty() ? "" : ", ") + p.name;
  }
  if (names.empty()) return ok();
  return Error("nothing to change: give at least one of the arguments " + names, ErrorKind::BadInput);
}

// An answer is its option's number; an empty line takes the question's
// default.
std::string Tool::answerLines(const nlohmann::json& arguments) const {
  std::string lines;
  for (const Parameter& p : parameters_) {
    if (p.source != Parameter::Source::Answer) continue;
    const cli::Question& q = *p.question;
    // A skipped question gets no line at all, even if the call answered it: an extra line would be
    // read as the answer to the next question.
    if (q.skipped_if_answer != nullptr && arguments.value(q.skipped_if_answer, nlohmann::json()) == q.skipped_if_value)
      continue;
    auto given = arguments.find(p.name);
    if (given != arguments.end() && given->is_string()) {
      auto chosen =
          std::find_if(q.options.begin(), q.options.end(), [&](const cli::Choice& c) { return *given == c.value; });
      // Options are numbered from 1, so choosing the third writes "3". The enum check in prepare
      // has already made sure the search finds one.
      lines += std::to_string(chosen - q.options.begin() + 1);
    }
    lines += "\n";
  }
  return lines;
}

Toolbox::Toolbox(const cli::Command& root) { collect(root); }

void Toolbox::collect(const cli::Command& command) {
  const cli::CommandSpec& spec = command.spec();
  // Returning here leaves out the whole subtree, so a command below one that isn't an agent tool,
  // or below an alias, is not offered either.
  if (!spec.agent_tool || !spec.alias_of.empty()) return;
  // The root is passed over even if it can run, as its tool name would be empty.
  if (command.runnable() && command.parent() != nullptr) tools_.emplace_back(command);
  for (const cli::Command* child : command.sortedChildren()) collect(*child);
}

Status Toolbox::select(const Selection& selection) {
  // All names are checked before anything is dropped, so an error leaves the list as it was. Names
  // are looked up among the tools still kept, so a second call can only narrow further.
  for (const auto* names : {&selection.only, &selection.except})
    for (const std::string& name : *names) {
      const Tool* tool = find(name);
      if (tool == nullptr)
        return Error("no tool is named \"" + name + "\"; the tools are " + nameList(), ErrorKind::BadInput);
      // Only the names to keep are held to this; excluding a writing tool under read_only is
      // merely redundant.
      if (selection.read_only && tool->writes() && names == &selection.only)
        return Error("\"" + name + "\" changes what the shop keeps, and --read-only serves no such tool",
                     ErrorKind::BadInput);
    }
  auto named = [](const std::vector<std::string>& names, const Tool& tool) {
    return std::find(names.begin(), names.end(), tool.name()) != names.end();
  };
  std::vector<Tool> kept;
  // An empty only list means every tool, and except wins over only: with only a and b and except
  // b, a remains. Looping over the tools keeps their order and makes repeated names harmless.
  for (const Tool& tool : tools_)
    if (!(selection.read_only && tool.writes()) && (selection.only.empty() || named(selection.only, tool)) &&
        !named(selection.except, tool))
      kept.push_back(tool);
  // The old tools are destroyed on return, so pointers got from find before this call must not be
  // used after it.
  tools_.swap(kept);
  return ok();
}

std::string Toolbox::nameList() const {
  std::string list;
  for (const Tool& tool : tools_) list += (list.empty() ? "" : ", ") + tool.name();
  return list;
}

const Tool* Toolbox::find(std::string_view name) const {
  auto found = std::find_if(tools_.begin(), tools_.end(), [&](const Tool& t) { return t.name() == name; });
  return found == tools_.end() ? nullptr : &*found;
}

nlohmann::json Toolbox::listing() const {
  nlohmann::json tools = nlohmann::json::array();
  for (const Tool& tool : tools_) tools.push_back(tool.describe());
  return {{"tools", std::move(tools)}};
}

nlohmann::json callResult(const std::string& text, bool is_error, const nlohmann::json& structured) {
  // The extra pair of braces makes content an array holding one text object; without it, content
  // would be the bare object.
  nlohmann::json result{{"content", {{{"type", "text"}, {"text", text}}}}, {"isError", is_error}};
  // The protocol takes only an object as structured content, so a null or any other value is left
  // out and the text stands alone.
  if (structured.is_object()) result["structuredContent"] = structured;
  return result;
}

}  // namespace tarvo::mcp
