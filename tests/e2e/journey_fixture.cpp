/*
 * Connects three parties for a test: the shop inside the test process, the tarvo program run from
 * a home directory, and the test's own HTTP client. startShop has to come first, since the client
 * needs the server's port and signIn its address. signIn then stores tokens in a home, each run
 * adds its output to `printed`, and the search for secrets reads that text together with the logs
 * and the collector's events.
 */
#include "journey_fixture.h"

namespace tarvo::testing {

using nlohmann::json;

void JourneyTest::startShop(shop::ServerOptions options) {
  // Replaces whatever count the caller's options carry.
  options.password_iterations = 1000;
  std::string error;
  server = shop::Server::start(options, error);
  ASSERT_TRUE(server) << error;
  home.pointAt(server->base_url());
}

std::optional<Tokens> JourneyTest::logIn(const std::string& email, const std::string& password) const {
  auto client = http();
  const std::string api = shop::kApiPath;
  auto session = client.Get((api + "/session.php").c_str());
  if (!session) return std::nullopt;
  // The access token comes from this first call; the login then signs in that same session and
  // adds only the refresh token.
  Tokens tokens{json::parse(session->body, nullptr, false).value("token", "")};
  json credentials = {{"email", email}, {"password", password}};
  auto login = client.Post((api + "/login.php").c_str(), {{"Authorization", "Bearer " + tokens.token}},
                           credentials.dump(), "application/json");
  if (!login || login->status != 200) return std::nullopt;
  json answer = json::parse(login->body, nullptr, false);
  // Status 200 is not enough, the body must also say ok. is_object goes first because value()
  // throws on anything else.
  if (!answer.is_object() || !answer.value("ok", false)) return std::nullopt;
  tokens.refresh_token = answer.value("refresh_token", "");
  return tokens;
}

Tokens JourneyTest::signIn(const TarvoHome& where, const std::string& email, const std::string& password) {
  std::optional<Tokens> tokens = logIn(email, password);
  EXPECT_TRUE(tokens) << "the shop did not sign " << email << " in";
  // The failed EXPECT does not stop the test, so callers may go on with empty tokens.
  if (!tokens) return {};
  where.pointAt(server->base_url(), tokens->token, tokens->refresh_token);
  return *tokens;
}

RunResult JourneyTest::runIn(const TarvoHome& where, const std::vector<std::string>& args, const std::string& input) {
  RunResult r = where.run(args, input, run_environment);
  // Only runs made through here are searched later; calling home.run directly keeps nothing.
  printed += r.out + r.err;
  return r;
}

json JourneyTest::runJsonIn(const TarvoHome& where, std::vector<std::string> args, const std::string& input) {
  args.push_back("--json");
  RunResult r = runIn(where, args, input);
  EXPECT_EQ(r.status, 0) << r.err;
  // Skips wizard questions, which may stand on the same line as the opening brace; with no match
  // the whole output is parsed.
  size_t start = r.out.find("{\n");
  return json::parse(start == std::string::npos ? r.out : r.out.substr(start), nullptr, false);
}

Written JourneyTest::everythingWritten() const {
  Written written{printed, log("audit.log"), log("telemetry.log"), ""};
  if (!server) return written;
  auto collected = http().Get("/__admin/telemetry");
  if (collected && collected->status == 200) written.collected = collected->body;
  return written;
}

void JourneyTest::expectNoSecrets(const std::set<std::string>& secrets) const {
  const Written written = everythingWritten();
  const std::map<std::string, const std::string*> places = {{"standard output or error", &written.output},
                                                            {"audit log", &written.audit},
                                                            {"telemetry file", &written.telemetry},
                                                            {"collector", &written.collected}};
  for (const std::string& secret : secrets) {
    // Names the secret by four characters, so a failure does not print it.
    SCOPED_TRACE(secret.substr(0, 4) + "...");
    for (const auto& [place, text] : places) EXPECT_EQ(text->find(secret), std::string::npos) << place;
  }
}

}  // namespace tarvo::testing
