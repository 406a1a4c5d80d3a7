// What every journey needs: the bundled local shop started in-process, a
// throw-away home pointed at it, sign-in over the wire, runs of the real
// binary whose output is kept, and the search for secrets in everything
// the program wrote.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "run_tarvo.h"
#include "tarvo_shop/server.h"

namespace tarvo::testing {

struct Tokens {
  std::string token, refresh_token;
};

// Everything that left the program, by where it went.
struct Written {
  std::string output, audit, telemetry, collected;
  std::string all() const { return output + audit + telemetry + collected; }
};

class JourneyTest : public ::testing::Test {
 protected:
  // Starts the shop with `options`, hashing passwords cheaply, and points
  // `home` at it signed out.
  void startShop(shop::ServerOptions options);

  httplib::Client http() const { return httplib::Client("127.0.0.1", server->port()); }

  // Signs in over the wire, as the login command does; none when the shop
  // does not answer or refuses.
  std::optional<Tokens> logIn(const std::string& email, const std::string& password) const;

  // Signs in and leaves the tokens where a signed-in user's configuration
  // in `where` has them; a refusal fails the test.
  Tokens signIn(const TarvoHome& where, const std::string& email = shop::kDefaultDemoEmail,
                const std::string& password = shop::kDefaultDemoPassword);

  // Runs tarvo in `where` (`home` by default) with `run_environment` and
  // keeps everything it printed.
  RunResult runIn(const TarvoHome& where, const std::vector<std::string>& args, const std::string& input = "");
  RunResult run(const std::vector<std::string>& args, const std::string& input = "") {
    return runIn(home, args, input);
  }

  // Runs with --json, expects success and reads the document, which comes
  // after any questions a wizard asked; discarded when it is not JSON.
  nlohmann::json runJsonIn(const TarvoHome& where, std::vector<std::string> args, const std::string& input = "");
  nlohmann::json runJson(std::vector<std::string> args, const std::string& input = "") {
    return runJsonIn(home, std::move(args), input);
  }

  // Reads `home`'s log called `name`.
  std::string log(const std::string& name) const { return readFile(home.dir() + "/.tarvo/logs/" + name); }

  // The output kept so far, `home`'s two logs and, when the shop serves
  // them, the collector's events.
  Written everythingWritten() const;

  // Fails for every secret found in any of the places of everythingWritten.
  void expectNoSecrets(const std::set<std::string>& secrets) const;

  // Telemetry is on so that the search for secrets covers its file and
  // what the collector received.
  std::map<std::string, std::string> run_environment = {{"TARVO_TELEMETRY", "1"}};
  // Seconds since the epoch, for a shop whose clock the journey moves; it
  // outlives the shop that reads it.
  std::atomic<int64_t> now{1'800'000'000};
  std::unique_ptr<shop::Server> server;
  TarvoHome home;
  std::string printed;  // standard output and error of every run
};

}  // namespace tarvo::testing
