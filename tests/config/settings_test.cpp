// The settings a person changes by name: which addresses count as the
// shop's, how each value is checked, what set and unset leave in the
// record, and that the sign-in tokens stay out of reach.
#include <gtest/gtest.h>

#include "common/web_address.h"
#include "config/settings.h"

namespace tarvo::config {
namespace {

TEST(WebAddress, ReadsSchemeHostAndPort) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* host;
    // Taken from the text if given there, otherwise from the scheme: 80 for http, 443 for https.
    int port;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080/api/v1/cli", "http", "127.0.0.1", 8080},
      {"https://localhost/api/v1/cli", "https", "localhost", 443},
      {"HTTP://localhost", "http", "localhost", 80},
      {"http://user:pw@127.0.0.1:9/secret?q=1#top", "http", "127.0.0.1", 9},
      {"http://localhost?x=1", "http", "localhost", 80},
      {"https://[::1]:8443/", "https", "[::1]", 8443},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto address = web::parseAddress(c.text);
    // Asserted, because the checks below dereference the result.
    ASSERT_TRUE(address);
    EXPECT_EQ(address->scheme, c.scheme);
    EXPECT_EQ(address->host, c.host);
    EXPECT_EQ(address->port, c.port);
  }
  // hostAndPort writes the port even when the text has none and the scheme supplies it.
  EXPECT_EQ(web::parseAddress("https://[::1]/x")->hostAndPort(), "[::1]:443");
}

TEST(WebAddress, RefusesWhatIsNoWebAddress) {
  // Ports must lie in 1 to 65535, so 0 and 65536 are both refused. A colon without digits is an
  // error too, though no colon at all means the default port. Blanks and control characters are
  // refused in the path as well as in the host.
  for (const char* text : {"",
                           "localhost:8080",
                           "127.0.0.1",
                           "ftp://127.0.0.1/",
                           "file:///etc/passwd",
                           "http://",
                           "http:///api",
                           "http://:80/",
                           "http://user@/",
                           "http://localhost:0/",
                           "http://localhost:65536/",
                           "http://localhost:/",
                           "http://localhost:80x/",
                           "http://[::1/",
                           "http://[]/",
                           "http://local host/",
                           "http://localhost/a b",
                           "http://loc\thost/",
                           "http://localhost/\x7f",
                           "http://ex<ample/"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(web::parseAddress(text));
  }
}

// A fresh record in which only the address and the tokens are filled in. The other settings keep
// their initial state, which getSetting must report as default.
Config signedIn() {
  return {.BaseURL = "http://127.0.0.1:9/api/v1/cli", .Token = "tok-SECRET", .RefreshToken = "ref-SECRET"};
}

// Each setting set from its text and back to its default, the tokens kept
// all along.
TEST(Settings, SetAndUnsetEachSetting) {
  struct Case {
    const char* key;
    const char* text;
    nlohmann::json value;
    // What getSetting must report once the setting is unset again. For telemetry_endpoint it
    // follows from the base address in signedIn().
    nlohmann::json default_value;
  };
  // Setting telemetry_enabled to true stores the same value as the default, yet it must count as
  // chosen: is_default does not come from comparing values there.
  const Case cases[] = {
      {"base_url", "https://localhost:8443/api", "https://localhost:8443/api", DefaultBaseURL()},
      {"telemetry_enabled", "false", false, true},
      {"telemetry_enabled", "true", true, true},
      {"telemetry_endpoint", "http://localhost:9/t.php", "http://localhost:9/t.php",
       "http://127.0.0.1:9/api/v1/cli/telemetry.php"},
      {"max_answer_bytes", "1048576", 1048576, kDefaultMaxAnswerBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.text);
    // The result is a changed record or an error. The unset below starts from this changed record,
    // so it has something to take back.
    auto changed = setSetting(signedIn(), c.key, c.text);
    ASSERT_TRUE(changed) << changed.error().text();
    auto now = getSetting(*changed, c.key);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->value, c.value);
    EXPECT_FALSE(now->is_default) << "the file now holds a choice";
    EXPECT_EQ(changed->Token, "tok-SECRET");
    EXPECT_EQ(changed->RefreshToken, "ref-SECRET");

    auto restored = unsetSetting(*changed, c.key);
    ASSERT_TRUE(restored);
    auto back = getSetting(*restored, c.key);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->value, c.default_value);
    // This holds for base_url as well, although the default address then stays written in the
    // record.
    EXPECT_TRUE(back->is_default);
    EXPECT_EQ(restored->Token, "tok-SECRET");
    EXPECT_EQ(restored->RefreshToken, "ref-SECRET");
  }
}

// The file always holds base_url: unset writes the default address, while
// the other settings leave the file.
TEST(Settings, UnsetLeavesOnlyBaseUrlInTheFile) {
  Config everything = signedIn();
  everything.TelemetryEnabled = false;
  everything.TelemetryEndpoint = "http://localhost:9/t.php";
  everything.MaxAnswerBytes = 10;
  // Each result feeds the next call, so the loop ends with all settings unset in one record. The
  // dereference relies on unset accepting every key that settings() lists.
  for (const Setting& s : settings()) everything = *unsetSetting(everything, s.key);
  // The tokens are no settings, so they remain next to the default base_url.
  EXPECT_EQ(json::toJson(everything, json::Layout::Compact),
            R"({"base_url":")" + DefaultBaseURL() + R"(","token":"tok-SECRET","refresh_token":"ref-SECRET"})");
}

TEST(Settings, RefusalsSayWhatIsExpected) {
  const std::string names = "the settings are base_url, telemetry_enabled, telemetry_endpoint, max_answer_bytes";
  const std::string tokens =
      "the sign-in tokens are not settings: 'tarvo login' and 'tarvo logout' manage them; " + names;
  struct Case {
    const char* key;
    const char* text;
    std::string message;
  };
  // Keys match by exact case, so BASE_URL is unknown. The values yes and 1 are refused here,
  // although the TARVO_TELEMETRY variable accepts them. The messages quote the address unmasked;
  // masking shows only in the command's error lines, as config_command_test.cpp expects.
  const Case cases[] = {
      {"colour", "red", "unknown setting \"colour\"; " + names},
      {"BASE_URL", "http://localhost/", "unknown setting \"BASE_URL\"; " + names},
      {"token", "t", tokens},
      {"refresh_token", "r", tokens},
      {"base_url", "ftp://127.0.0.1/",
       "base_url must be an http:// or https:// address with a host, not \"ftp://127.0.0.1/\""},
      {"base_url", "", "base_url must be an http:// or https:// address with a host, not \"\""},
      {"telemetry_endpoint", "127.0.0.1:9",
       "telemetry_endpoint must be an http:// or https:// address with a host, not \"127.0.0.1:9\""},
      {"telemetry_enabled", "yes", "telemetry_enabled must be true or false, not \"yes\""},
      {"telemetry_enabled", "True", "telemetry_enabled must be true or false, not \"True\""},
      {"telemetry_enabled", "1", "telemetry_enabled must be true or false, not \"1\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.text);
    auto refused = setSetting(signedIn(), c.key, c.text);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), c.message);
    // The kind is the same for an unknown key, a token and a bad value, so callers can treat them
    // alike.
    EXPECT_EQ(refused.error().kind(), ErrorKind::BadInput);
  }
  // The whole text must be digits, so a plus sign, an exponent or trailing letters are refused.
  // The last number exceeds the largest 64-bit value, 18446744073709551615, and must be refused
  // instead of wrapping round or being cut down.
  for (const char* count : {"0", "-1", "+5", "1e6", "12abc", "", "99999999999999999999"}) {
    SCOPED_TRACE(count);
    auto refused = setSetting(signedIn(), "max_answer_bytes", count);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(),
              std::string("max_answer_bytes must be a whole number of at least 1, not \"") + count + "\"");
  }
  // Reading and unsetting must refuse the same keys that setSetting refuses above.
  for (const char* key : {"token", "refresh_token", "colour"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(getSetting(signedIn(), key));
    EXPECT_FALSE(unsetSetting(signedIn(), key));
  }
}

TEST(Settings, TheListHoldsEverySettingAndNoToken) {
  std::vector<SettingValue> listed = listSettings(signedIn());
  std::vector<std::string> keys;
  for (const SettingValue& value : listed) keys.push_back(value.key);
  // The order is part of the expectation; the command's listing shows the same one.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"base_url", "telemetry_enabled", "telemetry_endpoint", "max_answer_bytes"}));
  // Searches the serialised list as a whole, so a token would be found in any field that is
  // written out, not just in the values.
  EXPECT_EQ(json::toJson(listed).find("SECRET"), std::string::npos);
}

}  // namespace
}  // namespace tarvo::config
