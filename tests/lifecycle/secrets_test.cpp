// A whole scenario with real secrets in it (sign-in, a token renewed on
// 401, simulated writes, failures): none of them may reach the audit log,
// the telemetry file, a collector post, a dry-run report or an error line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "api/client.h"
#include "audit/audit_log.h"
#include "cmd/context.h"
#include "cmd/dry_run.h"
#include "cmd/root.h"
#include "config/config.h"
#include "fake_shop.h"
#include "run_tarvo.h"
#include "telemetry/telemetry.h"
#include "ui/output.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kSecrets = {"ACCESS-SECRET-1",  "ACCESS-SECRET-2",  "ACCESS-SECRET-3",
                                           "REFRESH-SECRET-1", "REFRESH-SECRET-2", "REFRESH-SECRET-3",
                                           "PW-SECRET-OLD",    "PW-SECRET-NEW"};

void scriptShop(FakeShop& shop) {
  shop.on("product.php", [](const Recorded& r, httplib::Response& res) {
    // Only the renewed token is accepted. The first request arrives with ACCESS-SECRET-1 and gets
    // 401, so the client can succeed only by going through refresh.php and trying again with
    // ACCESS-SECRET-2.
    bool fresh = r.header("Authorization") == "Bearer ACCESS-SECRET-2";
    res.status = fresh ? 200 : 401;
    res.set_content(fresh ? R"({"ok":true,"product":{"id":"A"}})" : R"({"ok":false,"error":"expired"})",
                    "application/json");
  });
  shop.reply("refresh.php", 200, R"({"ok":true,"token":"ACCESS-SECRET-2","refresh_token":"REFRESH-SECRET-2"})");
  shop.reply("login.php", 200, R"({"ok":true,"token":"ACCESS-SECRET-3","refresh_token":"REFRESH-SECRET-3"})");
  // A refusal with status 200: the failure is in the body's "ok" field alone.
  shop.reply("account/password.php", 200, R"({"ok":false,"error":"current password is wrong"})");
}

TEST(Secrets, NeverLeaveTheProcessInTheClear) {
  // The process id keeps test processes that run at the same time out of each other's directory,
  // which also becomes HOME.
  fs::path dir = fs::temp_directory_path() / ("tarvo-secrets-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  ::setenv("HOME", dir.c_str(), 1);
  FakeShop shop;
  scriptShop(shop);

  config::Config cfg{.BaseURL = shop.baseUrl(), .Token = "ACCESS-SECRET-1", .RefreshToken = "REFRESH-SECRET-1"};
  ASSERT_FALSE(cfg.Save());  // the session a renewal renews is the saved one
  const nlohmann::json sign_in = {{"email", "buyer@example.com"}, {"password", "PW-SECRET-OLD"}};
  const nlohmann::json change = {{"current_password", "PW-SECRET-OLD"}, {"new_password", "PW-SECRET-NEW"}};

  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // Writes to the real stdout and stderr, which are being captured by now, so the reports and
  // error lines end up in the strings searched below.
  ui::Printer printer(stdout, stderr, ui::Style{});
  std::istringstream no_answers;
  ui::Input input(no_answers, -1);
  cmd::Context context(printer, input, [] { return config::Loaded{}; });
  context.account(
      audit::AuditLog(true, (dir / "audit.log").string(), "tarvo secrets"),
      std::make_unique<telemetry::Recorder>(telemetry::Settings{.enabled = true,
                                                                .collector_url = shop.baseUrl() + "/telemetry.php",
                                                                .token = "ACCESS-SECRET-1",
                                                                .version = "tarvo-dev",
                                                                .local_path = (dir / "telemetry.log").string(),
                                                                .subject = "ACCESS-SECRET-1"}));
  // The password is passed as a command argument too, so the telemetry events must not repeat
  // arguments as they were typed.
  context.telemetry().startCommand("tarvo secrets", {"PW-SECRET-OLD"});
  auto client = context.newClient(cfg);
  nlohmann::json product, session;
  // Request returns an optional error, so false means success. This call covers the 401, the
  // renewal and the retry.
  EXPECT_FALSE(client->Request(api::kGet, "product.php?id=A", std::nullopt, &product));
  EXPECT_FALSE(client->Request(api::kPost, "login.php", sign_in, &session));
  auto refused = client->Request(api::kPost, "account/password.php", change);
  ASSERT_TRUE(refused);
  // Gives standard error some text to search, since each place must be non-empty.
  printer.PrintError(*refused);

  context.global.dry_run = true;
  // A new client, made after dry_run was set, so that the requests below are simulated.
  auto simulating = context.newClient(cfg);
  for (const auto& body : {sign_in, change}) {
    // A simulated request comes back as an error value that isDryRun recognises and reportDryRun
    // prints. Two bodies, each as text and as JSON, make four reports.
    auto simulated = simulating->Request(api::kPost, "login.php", body);
    ASSERT_TRUE(simulated);
    for (bool as_json : {false, true}) {
      context.global.json = as_json;
      ASSERT_TRUE(cmd::isDryRun(*simulated));
      EXPECT_FALSE(cmd::reportDryRun(*simulated, "Login simulated. No changes were made.", context));
    }
  }
  context.telemetry().endCommand();
  std::string out = ::testing::internal::GetCapturedStdout();
  std::string err = ::testing::internal::GetCapturedStderr();

  // Delivery runs in the background: wait for the events of this scenario.
  for (int i = 0; i < 200 && shop.telemetryBodies().size() < 8; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  // The wait above ends after 200 * 25 ms = 5 s at the latest; if fewer than eight posts have
  // arrived by then, the assertion below fails rather than let a partial set be searched.
  std::string posted;
  for (const auto& body : shop.telemetryBodies()) posted += body + "\n";
  ASSERT_GE(shop.telemetryBodies().size(), 8u);

  std::map<std::string, std::string> places = {{"audit log", readFile(dir / "audit.log")},
                                               {"telemetry file", readFile(dir / "telemetry.log")},
                                               {"collector posts", posted},
                                               {"standard output", out},
                                               {"standard error", err}};
  // Shows that the body really was printed with the password masked, so the secret isn't missing
  // merely because the body was left out.
  EXPECT_NE(places["standard output"].find("\"password\": \"[redacted]\""), std::string::npos) << out;
  EXPECT_NE(places["audit log"].find("\"simulated\":true"), std::string::npos);
  for (const auto& [where, text] : places) {
    // An empty text would pass every search below without proving anything.
    EXPECT_FALSE(text.empty()) << where;
    for (const auto& secret : kSecrets) EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << where;
  }
  // Delivery runs in the background and posts to the shop, so it is stopped before the shop is
  // destroyed at the end of the scope.
  telemetry::StopDelivery();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tarvo::testing
