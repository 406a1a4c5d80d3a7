/*
 * Shows and changes settings by name, working on the JSON form of the configuration. A change
 * turns the record into a document, sets or erases one key and decodes the result into a new
 * record, so the caller's own record stays as it was. One table drives the lookup, the check of a
 * value and the listing. Changing a setting writes nothing to disk: the caller passes the returned
 * record to saveKeepingMode for that.
 */
#include "config/settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>

#include "common/files.h"
#include "common/strings.h"
#include "common/web_address.h"
#include "json/parse.h"

namespace tarvo::config {

namespace {

// Each key doubles as the name in the stored document, so it must match the one in
// Config::fields(). The defaults quoted in the texts are written by hand: 67108864 is
// kDefaultMaxAnswerBytes, 64 << 20, and has to change with it.
constexpr Setting kSettings[] = {
    {"base_url", SettingKind::Address,
     "the shop's API address; unset puts back the default, since the file always holds one",
     [](const Config& c) -> nlohmann::json { return c.BaseURL; }},
    {"telemetry_enabled", SettingKind::Switch, "whether usage events are recorded and sent; unset: true",
     [](const Config& c) -> nlohmann::json { return c.TelemetryEnabled.value_or(true); }},
    {"telemetry_endpoint", SettingKind::Address, "where usage events are sent; unset: base_url/telemetry.php",
     [](const Config& c) -> nlohmann::json { return GetTelemetryEndpoint(c); }},
    {"max_answer_bytes", SettingKind::Count, "the largest answer accepted from the shop; unset: 67108864",
     [](const Config& c) -> nlohmann::json { return maxAnswerBytes(c); }},
};

std::string settingNames() {
  std::vector<std::string> names;
  for (const Setting& s : kSettings) names.emplace_back(s.key);
  return strings::join(names, ", ");
}

Result<const Setting*> findSetting(std::string_view key) {
  // The match is exact, case included. The pointer returned leads into the static table, so it
  // stays valid for the whole run.
  for (const Setting& s : kSettings)
    if (key == s.key) return &s;
  // The file's other keys are the sign-in: named, but never shown or set here.
  if (key == "token" || key == "refresh_token")
    return Error(
        "the sign-in tokens are not settings: 'tarvo login' and 'tarvo logout' manage them; the settings "
        "are " +
            settingNames(),
        ErrorKind::BadInput);
  return Error("unknown setting " + strings::quoted(key) + "; the settings are " + settingNames(), ErrorKind::BadInput);
}

// The value `text` spells for a setting of `kind`, as the file holds it.
std::optional<nlohmann::json> parseValue(SettingKind kind, std::string_view text) {
  switch (kind) {
    case SettingKind::Address:
      // Parsing serves as a check here; the file gets the text exactly as typed.
      if (web::parseAddress(text)) return nlohmann::json(std::string(text));
      return std::nullopt;
    case SettingKind::Switch:
      // Stricter than TARVO_TELEMETRY: "yes", "1" or "True" is refused here.
      if (text == "true" || text == "false") return nlohmann::json(text == "true");
      return std::nullopt;
    case SettingKind::Count: {
      int64_t number = 0;
      auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
      // Requiring the end of the text refuses "10MB", which from_chars would read as 10. Empty
      // text and numbers beyond 64 bits come back as errors, and "0" and "-5" fail the lower
      // bound.
      if (error != std::errc() || end != text.data() + text.size() || number < 1) return std::nullopt;
      return nlohmann::json(number);
    }
  }
  return std::nullopt;
}

std::string expected(SettingKind kind) {
  switch (kind) {
    case SettingKind::Address: return "an http:// or https:// address with a host";
    case SettingKind::Switch: return "true or false";
    case SettingKind::Count: return "a whole number of at least 1";
  }
  return "";
}

// The record as the file would hold it.
nlohmann::json stored(const Config& config) {
  nlohmann::json document;
  (void)json::parse(json::toJson(config), document);  // the writer's own output always parses
  return document;
}

// A record from the file's form: what the document leaves out takes the
// default, as when the file is loaded.
Result<Config> fromStored(const nlohmann::json& document) {
  // After base_url has been erased, this is what puts the default address back.
  Config changed{.BaseURL = DefaultBaseURL()};
  if (auto error = json::decode(document, changed)) return error->as(ErrorKind::Configuration);
  return changed;
}

SettingValue valueOf(const Setting& setting, const Config& config) {
  static const nlohmann::json defaults = stored(Config{.BaseURL = DefaultBaseURL()});
  nlohmann::json file = stored(config);
  // A key missing from the file is at its default. base_url is present even when untouched, so its
  // value is compared. An optional setting has no entry in the defaults and is compared with null:
  // a max_answer_bytes of 67108864 written out counts as set, though it equals the limit used
  // without it.
  bool is_default = !file.contains(setting.key) || file[setting.key] == defaults.value(setting.key, nlohmann::json());
  return {setting.key, setting.current(config), is_default};
}

}  // namespace

std::span<const Setting> settings() { return kSettings; }

Result<SettingValue> getSetting(const Config& config, std::string_view key) {
  auto setting = findSetting(key);
  if (!setting) return setting.error();
  return valueOf(**setting, config);
}

std::vector<SettingValue> listSettings(const Config& config) {
  std::vector<SettingValue> values;
  for (const Setting& s : kSettings) values.push_back(valueOf(s, config));
  return values;
}

Result<Config> setSetting(const Config& config, std::string_view key, std::string_view text) {
  auto setting = findSetting(key);
  if (!setting) return setting.error();
  std::optional<nlohmann::json> value = parseValue((*setting)->kind, text);
  if (!value)
    return Error(std::string(key) + " must be " + expected((*setting)->kind) + ", not " + strings::quoted(text),
                 ErrorKind::BadInput);
  // The document carries the whole record, tokens included, so they survive a change to another
  // key.
  nlohmann::json document = stored(config);
  document[std::string(key)] = *value;
  return fromStored(document);
}

Result<Config> unsetSetting(const Config& config, std::string_view key) {
  auto setting = findSetting(key);
  if (!setting) return setting.error();
  nlohmann::json document = stored(config);
  // Erasing a key that is not there does nothing, so unsetting a setting twice succeeds.
  document.erase(std::string(key));
  return fromStored(document);
}

Status saveKeepingMode(const Config& config) {
  if (auto error = MakeConfigDir()) return error;
  struct stat info {};
  // The mode is read before the replacement, because the rename puts a new file in place of the
  // old one. The mask drops the file type and keeps the permission bits: a file at 0640 stays
  // 0640, where Config::Save would make it 0600.
  mode_t mode = ::stat(ConfigFile().c_str(), &info) == 0 ? info.st_mode & 07777 : 0600;
  return files::replaceAtomically(ConfigFile(), json::toJson(config), mode);
}

}  // namespace tarvo::config
