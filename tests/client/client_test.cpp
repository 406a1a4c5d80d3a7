// The API client as the binary uses it: what goes out on the wire, how
// every kind of bad answer is reported, and token renewal on 401.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "fake_shop.h"
#include "run_tarvo.h"

namespace tarvo::testing {
namespace {

const std::string kProduct = R"({"ok":true,"product":{"id":"TM279","name":"Bor"}})";

std::string redLine(const std::string& message) { return "\33[31mError: " + message + "\33[0m\n"; }

class Client : public ::testing::Test {
 protected:
  FakeShop shop;
  TarvoHome home;
};

std::set<std::string> headerNames(const Recorded& r) {
  std::set<std::string> names;
  for (const auto& [name, value] : r.headers)
    if (name.rfind("REMOTE_", 0) != 0 && name.rfind("LOCAL_", 0) != 0) names.insert(name);
  return names;
}

TEST_F(Client, SendsOnlyItsOwnHeaders) {
  shop.reply("product.php", 200, kProduct);
  home.pointAt(shop.baseUrl());
  ASSERT_EQ(home.run({"product", "TM279"}).status, 0);
  home.pointAt(shop.baseUrl(), "tok-123");
  ASSERT_EQ(home.run({"product", "TM279"}).status, 0);
  auto requests = shop.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(headerNames(requests[0]), (std::set<std::string>{"Content-Type", "Host"}));
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(headerNames(requests[1]), (std::set<std::string>{"Authorization", "Content-Type", "Host"}));
  EXPECT_EQ(requests[1].header("Authorization"), "Bearer tok-123");
}

TEST_F(Client, BaseUrlIsJoinedAsIs) {
  shop.reply("/product.php", 200, kProduct);  // the path after the base URL
  home.pointAt(shop.baseUrl() + "/");
  home.run({"product", "TM279"});
  EXPECT_EQ(shop.requests().back().target, "/api/v1/cli//product.php?id=TM279");
}

struct BadAnswer {
  const char* what;
  int status;
  std::string body;
  std::string content_type;
  std::string message;  // empty: only the prefix is checked
  std::string prefix;
};

TEST_F(Client, EveryMalformedAnswerIsAnErrorNeverACrash) {
  home.pointAt(shop.baseUrl());
  std::string huge_number = R"({"ok":true,"product":{"price":1e400}})";
  const std::vector<BadAnswer> cases = {
      {"plain text with 200", 200, "Bad Gateway", "text/plain", "", "failed to parse response: "},
      {"plain text with 502", 502, "Bad Gateway", "text/plain", "HTTP 502: Bad Gateway", ""},
      {"html error page", 502, "<html><body>502</body></html>", "text/html", "HTTP 502: <html><body>502</body></html>",
       ""},
      {"null body", 200, "null", "application/json", "API error: ", ""},
      {"empty body", 200, "", "application/json", "failed to parse response: unexpected end of JSON input", ""},
      {"truncated", 200, R"({"ok":true,"product":{"id":"TM)", "application/json", "", "failed to parse response: "},
      {"array", 200, "[1,2]", "application/json", "", "failed to parse response: json: cannot decode list"},
      {"ok not boolean", 200, R"({"ok":"yes"})", "application/json", "",
       "failed to parse response: json: cannot decode string"},
      {"error not string", 404, R"({"ok":false,"error":7})", "application/json", "", "HTTP 404: "},
      {"shop error", 200, R"({"ok":false,"error":"product not found"})", "application/json",
       "API error: product not found", ""},
      {"shop error, no text", 200, R"({"ok":false})", "application/json", "API error: ", ""},
      {"wrong member type", 200, R"({"ok":true,"product":{"price":"cheap"}})", "application/json",
       "json: cannot decode string for \"product.price\" into a value of type number", ""},
      {"number too large", 200, huge_number, "application/json", "", "failed to parse response: "},
      {"invalid utf-8", 200, "{\"ok\":true,\"product\":{\"name\":\"\xff\xfe\"}}", "application/json", "",
       "failed to parse response: "},
      {"absurd nesting", 200, std::string(100000, '['), "application/json", "", "failed to parse response: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    shop.reply("product.php", c.status, c.body, c.content_type);
    auto r = home.run({"product", "TM279"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    if (!c.message.empty())
      EXPECT_EQ(r.err, redLine(c.message));
    else
      EXPECT_EQ(r.err.rfind("\33[31mError: " + c.prefix, 0), 0u) << r.err;
  }
}

TEST_F(Client, IntegerMembersRefuseFractionsAndOverflow) {
  home.pointAt(shop.baseUrl());
  for (const std::string page : {"1.5", "true", "9223372036854775808", "1e3"}) {
    shop.reply("search.php", 200, R"({"ok":true,"page":)" + page + "}");
    auto r = home.run({"search", "x"});
    EXPECT_EQ(r.status, 1) << page;
    EXPECT_NE(r.err.find("for \"page\" into a value of type integer"), std::string::npos) << r.err;
  }
}

TEST_F(Client, SuccessIsDecidedByTheEnvelopeNotTheStatus) {
  home.pointAt(shop.baseUrl());
  shop.reply("product.php", 500, kProduct);
  auto r = home.run({"product", "TM279"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Bor"), std::string::npos);
}

TEST_F(Client, LargeResponsesAreReadWhole) {
  home.pointAt(shop.baseUrl());
  std::string description(5 * 1024 * 1024, 'x');
  shop.reply("product.php", 200, R"({"ok":true,"product":{"id":"A","description":")" + description + "\"}}");
  auto r = home.run({"product", "A"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(description), std::string::npos);
}

// An answer past the limit ends the transfer with an error, not the program
// with an allocation failure; the limit is 64 MiB unless the configuration
// says otherwise. The shop's answer here would go on for 70 MiB.
TEST_F(Client, AnAnswerPastItsLimitIsAnError) {
  constexpr size_t kEndless = size_t{70} << 20;
  shop.on("product.php", [](const Recorded&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [](size_t offset, httplib::DataSink& sink) {
      static const std::string chunk = "[" + std::string(64 * 1024 - 1, ' ');
      if (offset >= kEndless) {
        sink.done();
        return true;
      }
      return sink.write(chunk.data(), chunk.size());
    });
  });
  struct Case {
    const char* name;
    std::string limit_member;  // added to the configuration
    const char* limit;
  };
  const Case cases[] = {{"the default", "", "67108864"}, {"configured", R"(, "max_answer_bytes": 1048576)", "1048576"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    home.writeConfig(R"({"base_url": ")" + shop.baseUrl() + R"(", "token": "")" + c.limit_member + "}");
    auto r = home.run({"product", "TM279"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, redLine("GET \"[redacted-url]\": the answer is larger than the limit of " + std::string(c.limit) +
                             " bytes"));
  }
  home.writeConfig(R"({"base_url": ")" + shop.baseUrl() + R"(", "token": "", "max_answer_bytes": 0})");
  auto refused = home.run({"product", "TM279"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("max_answer_bytes in "), std::string::npos) << refused.err;
}

// A raw error answer is quoted short in the error, with its tokens
// redacted wherever the error goes: standard error, the audit log's error,
// and once only, the redacted body as the audit log's response.
TEST_F(Client, ARawErrorBodyIsQuotedShortAndRedacted) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string quoted;  // after "HTTP <status>: "
  };
  const std::string huge(20 << 20, 'x');
  const Case cases[] = {
      {"json, not an envelope", 500, R"({"ok":"no","token":"SECRET-ACCESS","refresh_token" : "SECRET-REFRESH"})",
       R"({"ok":"no","token":"[redacted]","refresh_token" : "[redacted]"})"},
      {"broken json", 500, R"({"Token": {"a":["SECRET-ACCESS"]}, "x": [)", R"({"Token": "[redacted]", "x": [)"},
      {"a bearer header echoed", 502, "sent: Authorization: Bearer SECRET-ACCESS", "[redacted]"},
      {"twenty mebibytes", 502, R"({"password":"SECRET-PASSWORD")" + huge,
       R"({"password":"[redacted]")" + std::string(300 - 29, 'x') + "... (20971549 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TarvoHome run_home;
    run_home.pointAt(shop.baseUrl());
    shop.reply("product.php", c.status, c.body, "text/plain");
    auto r = run_home.run({"product", "TM279"}, "", {{"TARVO_TELEMETRY", "1"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, redLine("HTTP " + std::to_string(c.status) + ": " + c.quoted));
    std::string audit = readFile(run_home.dir() + "/.tarvo/logs/audit.log");
    EXPECT_LT(audit.size(), c.body.size() + 1000) << "the body is stored once";
    auto entry = nlohmann::json::parse(audit);
    EXPECT_EQ(entry["error"], "HTTP " + std::to_string(c.status) + ": " + c.quoted);
    std::string telemetry = readFile(run_home.dir() + "/.tarvo/logs/telemetry.log");
    for (const std::string& written : {r.err, audit, telemetry})
      for (const char* secret : {"SECRET-ACCESS", "SECRET-REFRESH", "SECRET-PASSWORD"})
        EXPECT_EQ(written.find(secret), std::string::npos) << secret;
  }
}

TEST_F(Client, RefusedConnectionNamesMethodAndMaskedUrl) {
  home.pointAt("http://127.0.0.1:1/api/v1/cli");
  auto r = home.run({"product", "TM279"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, redLine("GET \"[redacted-url]\": connect: connection refused"));
}

// An address longer than shops are sure to accept is refused before
// anything is sent, naming the request; one at the limit goes out.
TEST_F(Client, AnAddressPastTheLimitIsRefusedBeforeAnythingIsSent) {
  shop.reply("search.php", 200, R"({"ok":true,"query":"x","page":1,"results":[]})");
  home.pointAt(shop.baseUrl());
  const size_t around_query = (shop.baseUrl() + "/search.php?q=&page=1").size();
  struct Case {
    std::vector<std::string> words;
    size_t address_bytes;  // 0: sent
  };
  std::vector<std::string> many_words(100000, "kata");
  many_words.insert(many_words.begin(), "search");
  const Case cases[] = {
      {{"search", std::string(8192 - around_query, 'a')}, 0},
      {{"search", std::string(8193 - around_query, 'a')}, 8193},
      {many_words, around_query + 100000 * 5 - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address_bytes);
    auto r = home.run(c.words);
    if (c.address_bytes == 0) {
      EXPECT_EQ(r.status, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, redLine("the request to search.php is too long to send: its address would be " +
                             std::to_string(c.address_bytes) + " bytes, more than the 8192 a shop is sure to accept"));
  }
  EXPECT_EQ(shop.requests().size(), 1u);
}

// A shop where only the token "fresh" is accepted and refresh.php hands it out.
void acceptOnlyFreshToken(FakeShop& shop, const std::string& refresh_answer) {
  shop.on("product.php", [](const Recorded& r, httplib::Response& res) {
    bool fresh = r.header("Authorization") == "Bearer fresh";
    res.status = fresh ? 200 : 401;
    res.set_content(fresh ? kProduct : R"({"ok":false,"error":"token expired"})", "application/json");
  });
  shop.reply("refresh.php", 200, refresh_answer);
}

TEST_F(Client, ExpiredTokenIsRenewedSavedAndTheRequestRepeated) {
  acceptOnlyFreshToken(shop, R"({"ok":true,"token":"fresh","refresh_token":"r2"})");
  home.pointAt(shop.baseUrl(), "stale", "r1");
  auto r = home.run({"product", "TM279"});
  EXPECT_EQ(r.status, 0) << r.err;
  auto requests = shop.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer stale");
  EXPECT_EQ(requests[1].path, "refresh.php");
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_FALSE(requests[1].hasHeader("Authorization"));
  EXPECT_EQ(nlohmann::json::parse(requests[1].body), nlohmann::json({{"refresh_token", "r1"}}));
  EXPECT_EQ(requests[2].header("Authorization"), "Bearer fresh");
  EXPECT_EQ(home.readConfig(),
            "{\n  \"base_url\": \"" + shop.baseUrl() + "\",\n  \"token\": \"fresh\",\n  \"refresh_token\": \"r2\"\n}");
  struct stat st {};
  ASSERT_EQ(::stat(home.configPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Client, RefreshWithoutNewRefreshTokenKeepsTheOldOne) {
  acceptOnlyFreshToken(shop, R"({"ok":true,"token":"fresh"})");
  home.pointAt(shop.baseUrl(), "stale", "r1");
  EXPECT_EQ(home.run({"product", "TM279"}).status, 0);
  EXPECT_NE(home.readConfig().find("\"refresh_token\": \"r1\""), std::string::npos);
}

TEST_F(Client, RenewalIsBoundedAndFailuresFallThroughToTheEnvelope) {
  shop.reply("product.php", 401, R"({"ok":false,"error":"unauthorized"})");
  shop.reply("refresh.php", 200, R"({"ok":true,"token":"still-bad"})");
  home.pointAt(shop.baseUrl(), "stale", "r1");
  auto r = home.run({"product", "TM279"});
  EXPECT_EQ(r.err, redLine("API error: unauthorized"));
  EXPECT_EQ(shop.requests().size(), 3u) << "one refresh cycle, then the 401 stands";

  TarvoHome signed_out;
  signed_out.pointAt(shop.baseUrl(), "stale");
  shop.reply("product.php", 401, "Unauthorized", "text/plain");
  size_t before = shop.requests().size();
  EXPECT_EQ(signed_out.run({"product", "TM279"}).err, redLine("HTTP 401: Unauthorized"));
  EXPECT_EQ(shop.requests().size(), before + 1) << "no refresh token, no refresh";
}

TEST_F(Client, AuditLogKeepsSecretsOfBrokenAnswersAndAddressesOut) {
  // Not an envelope ("ok" is no boolean), so the body is stored raw.
  shop.reply("product.php", 200, R"({"ok":"yes","token":"SECRET-ACCESS","refresh_token":"SECRET-REFRESH"})");
  home.pointAt(shop.baseUrl());
  EXPECT_EQ(home.run({"product", "TM279"}).status, 1);

  // A user and password in the base address, and a transport error that names it.
  TarvoHome with_password;
  with_password.pointAt("http://buyer:SECRET-PASSWORD@127.0.0.1:1/api");
  auto refused = with_password.run({"product", "TM279"});
  EXPECT_EQ(refused.status, 1);

  for (const TarvoHome* h : {&home, &with_password}) {
    std::ifstream in(h->dir() + "/.tarvo/logs/audit.log");
    std::stringstream audit;
    audit << in.rdbuf();
    ASSERT_FALSE(audit.str().empty());
    for (const char* secret : {"SECRET-ACCESS", "SECRET-REFRESH", "SECRET-PASSWORD"})
      EXPECT_EQ(audit.str().find(secret), std::string::npos) << secret << " in " << audit.str();
  }
}

}  // namespace
}  // namespace tarvo::testing
