#include "redact/redact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/parse.h"

namespace tarvo::redact {
namespace {

std::string compact(const nlohmann::json& value) { return json::toJson(value, json::Layout::Compact); }

nlohmann::json parsed(std::string_view text) {
  nlohmann::json value;
  EXPECT_FALSE(json::parse(text, value)) << text;
  return value;
}

TEST(SanitizeString, TrimsAndHidesBearerCredentials) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"  plain text \n", "plain text"},
      {"   ", "   "},  // white space alone is kept as it is
      {"", ""},
      {"Bearer abc.def", "[redacted]"},
      {"header was Authorization: BEARER xyz", "[redacted]"},
      {"  bEaReR  token ", "[redacted]"},
      {"bearer", "bearer"},            // no space after the word
      {"bearer\tabc", "bearer\tabc"},  // only a space counts
      {"the bearers", "the bearers"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitizeString(c.in), c.out) << '"' << c.in << '"';
}

TEST(IsSensitiveKey, MatchesWholeNamesAfterTrimmingAndLowerCasing) {
  for (std::string_view key : {"token", "refresh_token", "authorization", "password", "current_password",
                               "new_password", "Password", " token ", "AUTHORIZATION\t"})
    EXPECT_TRUE(isSensitiveKey(key)) << key;
  for (std::string_view key : {"access_token", "tokens", "password_hint", "tok en", "", "user"})
    EXPECT_FALSE(isSensitiveKey(key)) << key;
}

TEST(SanitizeValue, RedactsGenericValues) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {R"({"email":"a@b.c","password":"hunter2"})", R"({"email":"a@b.c","password":"[redacted]"})"},
      {R"({"Password":"x"," token ":"y","note":" keep "})",
       R"({" token ":"[redacted]","Password":"[redacted]","note":"keep"})"},
      // Inside a kept object only the sensitive member goes; a sensitive
      // member holding an object or array is replaced whole.
      {R"({"user":{"name":"Ani","token":"t0k"}})", R"({"user":{"name":"Ani","token":"[redacted]"}})"},
      {R"({"token":{"value":"t0k"},"refresh_token":["r1"]})", R"({"refresh_token":"[redacted]","token":"[redacted]"})"},
      {R"({"access_token":"kept","items":[{"new_password":"p"}," x ","Bearer q",7,true,null]})",
       R"({"access_token":"kept","items":[{"new_password":"[redacted]"},"x","[redacted]",7,true,null]})"},
      // Numbers pass through double precision.
      {R"({"big":9007199254740993,"price":5000.0,"tiny":1e-7})",
       R"({"big":9007199254740992,"price":5000,"tiny":1e-7})"},
      {R"("  plain string ")", R"("plain string")"},
      {"null", "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(compact(SanitizeValue(parsed(c.in))), c.out) << c.in;
}

TEST(SanitizeValue, IsStableWhenAppliedTwice) {
  nlohmann::json once = SanitizeValue(parsed(R"({"password":"p","list":[" a ",1.5],"auth":"Bearer x"})"));
  EXPECT_EQ(SanitizeValue(once), once);
}

struct Login {
  std::string password;
  std::string email;
  double amount = 0;
  static constexpr auto fields() {
    return std::tuple{json::field("password", &Login::password), json::field("email", &Login::email),
                      json::field("amount", &Login::amount)};
  }
};

TEST(SanitizeValue, TakesRecordsAndPlainValuesByTheirJsonForm) {
  EXPECT_EQ(compact(SanitizeValue(Login{"hunter2", " a@b.c ", 12.5})),
            R"({"amount":12.5,"email":"a@b.c","password":"[redacted]"})");
  EXPECT_EQ(SanitizeValue(std::string(" Bearer abc ")), nlohmann::json("[redacted]"));
  EXPECT_TRUE(SanitizeValue(std::optional<Login>()).is_null());
}

TEST(SanitizeValue, ValueWithoutJsonFormBecomesRedactedText) {
  nlohmann::json body = {{"password", "hunter2"}, {"ratio", std::numeric_limits<double>::quiet_NaN()}};
  EXPECT_EQ(SanitizeValue(body), nlohmann::json(R"({"password":"[redacted]","ratio":null})"));
}

TEST(MaskUserInfo, HidesUserAndPasswordOfEveryAddress) {
  const std::pair<std::string, std::string> cases[] = {
      {R"(GET "http://u:pw@127.0.0.1:1/api/x": refused)", R"(GET "http://[redacted]@127.0.0.1:1/api/x": refused)"},
      {"https://a@h/x and http://b:c@h2?q=@", "https://[redacted]@h/x and http://[redacted]@h2?q=@"},
      {"http://host/path@not-user", "http://host/path@not-user"},
      {"mail me@example and no address", "mail me@example and no address"},
      {"http://", "http://"},
  };
  for (const auto& [text, masked] : cases) EXPECT_EQ(maskUserInfo(text), masked) << text;
}

}  // namespace
}  // namespace tarvo::redact
