// The settings of the configuration file that a person reads and changes
// by name (tarvo config): where the shop is, the telemetry choice and the
// limit on an answer. The sign-in tokens are none of them: only signing in
// and out writes those, and nothing here shows them.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "config/config.h"
#include "json/record.h"

namespace tarvo::config {

// What a setting's value must be.
enum class SettingKind {
  Address,  // an http or https address with a host
  Switch,   // true or false
  Count,    // a whole number of at least 1
};

struct Setting {
  const char* key;
  SettingKind kind;
  const char* about;  // what it sets and what it is when unset
  // Its value in `config`: what the program uses, the default included.
  nlohmann::json (*current)(const Config& config);
};

// Every setting, in the order a listing shows them.
std::span<const Setting> settings();

// A setting's value as tarvo config shows it.
struct SettingValue {
  std::string key;
  nlohmann::json value;
  // Whether the file leaves it at its default.
  bool is_default = false;

  static constexpr auto fields() {
    return std::tuple{json::field("key", &SettingValue::key), json::field("value", &SettingValue::value),
                      json::field("default", &SettingValue::is_default)};
  }
};

// The value of `key`; an unknown key (a token's among them) is refused
// with the list of settings.
Result<SettingValue> getSetting(const Config& config, std::string_view key);
std::vector<SettingValue> listSettings(const Config& config);

// `config` with `key` set to the value `text` spells, checked first.
Result<Config> setSetting(const Config& config, std::string_view key, std::string_view text);
// `config` with `key` back to its default: left out of the file, except
// base_url, which the file always holds and gets the default address.
Result<Config> unsetSetting(const Config& config, std::string_view key);

// Replaces the configuration file atomically, keeping the mode it had
// (0600 for a new one).
Status saveKeepingMode(const Config& config);

}  // namespace tarvo::config
