// tarvo config: the settings of the configuration file read and changed by
// name, each value checked before the file is replaced. The sign-in tokens
// stay out of reach: only signing in and out writes them.
#include <algorithm>

#include "cmd/context.h"
#include "cmd/families.h"
#include "config/settings.h"

namespace tarvo::cmd {

namespace {

// Wraps the list in a record so that --json prints an object with a "settings" key instead of a
// bare array.
struct SettingList {
  std::vector<config::SettingValue> settings;
  static constexpr auto fields() { return std::tuple{json::field("settings", &SettingList::settings)}; }
};

// What a set or unset did: the setting as it now stands, and whether the
// change was only simulated (--dry-run).
struct SettingChange {
  bool dry_run = false;
  config::SettingValue setting;
  // Pairs each JSON name with the member it stands for. The names are what readers of the --json
  // output rely on, so renaming one changes that output.
  static constexpr auto fields() {
    return std::tuple{json::field("dry_run", &SettingChange::dry_run), json::field("setting", &SettingChange::setting)};
  }
};

// A value as a person reads it: strings bare, the rest as JSON spells them.
std::string shown(const nlohmann::json& value) {
  // dump() would put quotes around a string, so strings are taken out with get(): the string abc
  // shows as abc, while true and 1048576 show as JSON writes them. Both ways go through ui::safe()
  // before they reach the terminal.
  return ui::safe(value.is_string() ? value.get<std::string>() : value.dump());
}

std::string renderValue(const config::SettingValue& setting, const ui::Style&) { return shown(setting.value) + "\n"; }

// The first pass finds the longest key, the second pads each key to that width plus two spaces.
// With base_url (8) and telemetry_enabled (17), the first gets 17 - 8 + 2 = 11 spaces and the
// second gets 2. The subtraction cannot wrap below zero, as width is the maximum over the same
// list.
std::string renderList(const SettingList& list, const ui::Style&) {
  size_t width = 0;
  for (const auto& s : list.settings) width = std::max(width, s.key.size());
  std::string out;
  for (const auto& s : list.settings)
    out += s.key + std::string(width - s.key.size() + 2, ' ') + shown(s.value) + (s.is_default ? "  (default)" : "") +
           "\n";
  return out;
}

std::string renderChange(const SettingChange& change, const ui::Style& style) {
  const config::SettingValue& s = change.setting;
  // Reads, for example, "telemetry_enabled is false." for a value that was set, and has "is at its
  // default, " before the value when the default applies.
  std::string now = s.key + (s.is_default ? " is at its default, " : " is ") + shown(s.value) + ".";
  if (change.dry_run) return style.successLine("[dry-run] " + now + " The configuration was not changed.");
  return style.successLine(now);
}

Status runList(const cli::Args&, Context& context) {
  // Checked before config() is used: after a failed load that record is empty, and listing it
  // would pass off defaults as the customer's settings.
  if (const Status& error = context.configError()) return error;
  return present(context, SettingList{config::listSettings(context.config())}, renderList);
}

Status runGet(const cli::Args& args, Context& context) {
  if (const Status& error = context.configError()) return error;
  // args[0] is there because the command is registered with exactArgs(1); runSet and runUnset
  // index their arguments on the same ground.
  auto setting = config::getSetting(context.config(), args[0]);
  if (!setting) return setting.error();
  return present(context, *setting, renderValue);
}

// Saves the changed configuration (unless the run only simulates) and
// shows the setting as it now stands.
Status saveChange(Result<config::Config> changed, const std::string& key, Context& context) {
  // The order matters: a refused change returns before *changed is read, and a failed save returns
  // before the success line is shown.
  if (!changed) return changed.error();
  bool dry_run = context.global.dry_run;
  if (!dry_run)
    if (auto error = config::saveKeepingMode(*changed)) return error;
  // Reads the setting back from the changed record, not from context.config(), which still holds
  // the old one. So unset shows the default now in force, and a dry run shows the same value a
  // real change would.
  auto now = config::getSetting(*changed, key);
  if (!now) return now.error();
  return present(context, SettingChange{dry_run, *now}, renderChange);
}

Status runSet(const cli::Args& args, Context& context) {
  if (const Status& error = context.configError()) return error;
  // The change is made in a separate record: context.config() is const and stays as loaded for the
  // rest of the run.
  return saveChange(config::setSetting(context.config(), args[0], args[1]), args[0], context);
}

Status runUnset(const cli::Args& args, Context& context) {
  if (const Status& error = context.configError()) return error;
  return saveChange(config::unsetSetting(context.config(), args[0]), args[0], context);
}

// The keys as completion offers them, with what each sets.
std::span<const cli::Choice> keyChoices() {
  // Static because the returned span only points at the vector, which must outlive the command
  // tree that keeps the span. It is filled on the first call and shared by get, set and unset.
  static const std::vector<cli::Choice> choices = [] {
    std::vector<cli::Choice> keys;
    for (const config::Setting& s : config::settings()) keys.push_back({s.key, s.about});
    return keys;
  }();
  return choices;
}

std::string settingsHelp() {
  std::string out = "Settings:";
  // Goes through the same config::settings() table as keyChoices(), so a setting added there
  // appears in both the help and the completion.
  for (const config::Setting& s : config::settings()) out += "\n  " + std::string(s.key) + ": " + s.about;
  return out;
}

}  // namespace

void addConfigCommands(cli::Command& root, Context& context) {
  // Held by reference so that the subcommands below are added to the command in the tree and not
  // to a copy of it.
  auto& configCmd =
      root.addCommand({.use = "config",
                       .short_help = "Show and change the settings of the configuration file",
                       .long_help = "Show and change the settings of ~/.tarvo/config.json by name. Each value is "
                                    "checked before the file is replaced; the sign-in tokens are not "
                                    "settings and are never shown here.\n\n" +
                                    settingsHelp(),
                       // Where the shop and the tokens go is the customer's choice, never an agent's.
                       .agent_tool = false});
  configCmd.addCommand({.use = "list",
                        .short_help = "Show every setting, with the defaults in use",
                        .example = "  tarvo config list\n  tarvo config list --json",
                        .args = cli::exactArgs(0)},
                       boundTo(context, runList));
  configCmd.addCommand({.use = "get [key]",
                        .short_help = "Show the value of one setting",
                        .example = "  tarvo config get base_url\n  tarvo config get telemetry_enabled --json",
                        .args = cli::exactArgs(1),
                        .arg_choices = {keyChoices()}},
                       boundTo(context, runGet));
  // Two arguments but one list of choices: completion offers the keys for the first, and the value
  // is left to the user.
  configCmd.addCommand(
      {.use = "set [key] [value]",
       .short_help = "Change one setting",
       .long_help = "Change one setting. Addresses must be http:// or https:// with a host, telemetry_enabled true "
                    "or false, max_answer_bytes a whole number of at least 1.",
       .example = "  tarvo config set base_url http://127.0.0.1:8080/api/v1/cli\n  tarvo config set telemetry_enabled "
                  "false\n  tarvo config set max_answer_bytes 1048576",
       .args = cli::exactArgs(2),
       .arg_choices = {keyChoices()}},
      boundTo(context, runSet));
  configCmd.addCommand({.use = "unset [key]",
                        .short_help = "Put one setting back to its default",
                        .long_help = "Put one setting back to its default. The file always holds base_url: unset "
                                     "writes the default address there.",
                        .example = "  tarvo config unset telemetry_endpoint\n  tarvo config unset base_url",
                        .args = cli::exactArgs(1),
                        .arg_choices = {keyChoices()}},
                       boundTo(context, runUnset));
}

}  // namespace tarvo::cmd
