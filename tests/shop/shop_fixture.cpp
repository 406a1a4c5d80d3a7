/*
 * Starts an in-process shop for each test and wraps its HTTP interface in small helpers. Each
 * request makes a new client for the server's port, and to_answer() turns the result into an
 * Answer without throwing on failure. Requests to the API go through the base path and may carry a
 * token; the path variants send neither. SetUp must have succeeded before any helper is used, as
 * they all ask server_ for its port.
 */
#include "shop_fixture.h"

#include <httplib.h>

namespace tarvo::shop::testing {
namespace {

// A request that got no response becomes status 0, which no expected status matches. The false
// passed to parse() yields a discarded value instead of an exception when the body is not JSON.
Answer to_answer(const httplib::Result& result) {
  if (!result) return {0, Json(Json::value_t::discarded), "transport error"};
  return {result->status, Json::parse(result->body, nullptr, false), result->body};
}

// Paths are sent exactly as written: the tests escape query values the way
// the client does, with "+" for a space.
httplib::Client client_for(int port) {
  httplib::Client client("127.0.0.1", port);
  client.set_url_encode(false);
  return client;
}

httplib::Headers headers_for(const std::string& token) {
  if (token.empty()) return {};
  return {{"Authorization", "Bearer " + token}};
}

}  // namespace

void ShopFixture::SetUp() {
  ServerOptions options;
  // A low count keeps the many sign-ins quick. adjust() runs after these defaults, so a derived
  // fixture can replace any of them.
  options.password_iterations = 1000;
  options.token_ttl_seconds = kTokenTtl;
  options.extra_accounts = {{kOtherEmail, kOtherPassword, "Siti Rahma"}};
  // Server threads may read the clock while the test moves it, hence the atomic.
  options.clock = [this] { return now_.load(); };
  adjust(options);
  std::string error;
  server_ = Server::start(options, error);
  ASSERT_TRUE(server_) << error;
}

void ShopFixture::TearDown() {
  // The clock callback reads now_, which is destroyed before server_, so the server has to stop
  // here. server_ is null when the start failed, since TearDown runs even then.
  if (server_) server_->stop();
}

Answer ShopFixture::get(const std::string& endpoint, const std::string& token) {
  httplib::Client client = client_for(server_->port());
  return to_answer(client.Get((std::string(kApiPath) + "/" + endpoint).c_str(), headers_for(token)));
}

Answer ShopFixture::post(const std::string& endpoint, const Json& body, const std::string& token) {
  return post_raw(endpoint, body.dump(), token);
}

Answer ShopFixture::post_raw(const std::string& endpoint, const std::string& body, const std::string& token) {
  httplib::Client client = client_for(server_->port());
  return to_answer(
      client.Post((std::string(kApiPath) + "/" + endpoint).c_str(), headers_for(token), body, "application/json"));
}

Answer ShopFixture::post_path(const std::string& path, const Json& body) {
  httplib::Client client = client_for(server_->port());
  return to_answer(client.Post(path.c_str(), body.dump(), "application/json"));
}

Answer ShopFixture::get_path(const std::string& path) {
  httplib::Client client = client_for(server_->port());
  return to_answer(client.Get(path.c_str()));
}

// session.php hands out a token first, and login.php is then posted with it, so the token returned
// is the one from the session, now signed in.
SignIn ShopFixture::sign_in(const std::string& email, const std::string& password) {
  const Answer session = get("session.php");
  const std::string token = session.body.value("token", "");
  const Answer login = post("login.php", {{"email", email}, {"password", password}}, token);
  EXPECT_EQ(login.status, 200) << login.raw;
  return {token, login.body.value("refresh_token", "")};
}

void expect_refused(const Answer& answer, int status) {
  EXPECT_EQ(answer.status, status) << answer.raw;
  // value() throws on anything but an object, so the check must end this function first.
  ASSERT_TRUE(answer.body.is_object()) << answer.raw;
  // The default is true so that an envelope without "ok" fails as well.
  EXPECT_EQ(answer.body.value("ok", true), false) << answer.raw;
  EXPECT_FALSE(answer.body.value("error", "").empty()) << answer.raw;
}

}  // namespace tarvo::shop::testing
