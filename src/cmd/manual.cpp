// The manual's own texts. They describe the runner, the configuration
// store, the audit log and telemetry; keep them in step with those.
#include "cmd/manual.h"

#include "version/version.h"

namespace tarvo::cmd {

namespace {

cli::ManualSection exitStatus() {
  return {.title = "EXIT STATUS",
          .entries = {
              {"0", "Success, and a write that --dry-run simulated and reported."},
              {"1",
               "Any other error, usage errors included, and a sign-in the shop holds back after too many "
               "attempts (HTTP 429), which says nothing of the password."},
              {"4",
               "The command needs a sign-in that the configuration does not hold, the shop refuses a sign-in "
               "(tarvo login with a wrong password), or it still refuses the credentials after a token renewal."},
              {"130", "Interrupted (SIGINT)."},
          }};
}

cli::ManualSection environment() {
  return {.title = "ENVIRONMENT",
          .entries = {
              {"TARVO_TELEMETRY",
               "1, true, yes or on turns telemetry on; any other non-empty value, such as 0, turns "
               "it off. Overrides telemetry_enabled of the configuration."},
              {"NO_COLOR", "Any non-empty value turns every colour and style sequence off."},
              {"TERM",
               "dumb turns every colour and style sequence off. The full-screen UI (tarvo tui) reads the "
               "terminal's capabilities under this name."},
              {"HOME",
               "The configuration and the logs live in ~/.tarvo. Without HOME they live in .tarvo under the "
               "working directory, and no audit log is written."},
              {"http_proxy, https_proxy, no_proxy",
               "Proxies for requests to the shop and the collector, as libcurl reads them (upper-case HTTP_PROXY is "
               "not read). Loopback addresses go through the proxy too unless no_proxy names them."},
          }};
}

cli::ManualSection files() {
  return {
      .title = "FILES",
      .entries = {
          {"~/.tarvo/config.json",
           "The configuration: base_url (the shop's API), token and refresh_token (the sign-in), "
           "telemetry_enabled and telemetry_endpoint, and max_answer_bytes (the largest answer accepted from "
           "the shop, 67108864 when absent; no command writes it). The directory is private (0700), the file "
           "0600; it is replaced whole on every change."},
          {"~/.tarvo/config.lock",
           "Held while an access token is renewed or the tokens are replaced, so that commands running at once "
           "renew it one at a time and a sign-out is never undone by a renewal. A command waits for it as long "
           "as for an answer of the shop, then fails with a timeout; Ctrl-C ends the wait (exit status 130)."},
          {"~/.tarvo/logs/audit.log",
           "One JSON line per request sent to the shop or simulated by --dry-run: time, command, method, "
           "endpoint, status, duration, request body and response, with passwords and tokens replaced by "
           "[redacted]. --audit-log chooses another file, --no-audit-log writes none."},
          {"~/.tarvo/logs/telemetry.log", "The telemetry events of this machine, one JSON line each (see TELEMETRY)."},
      }};
}

cli::ManualSection telemetry() {
  return {.title = "TELEMETRY",
          .text =
              "Telemetry is on unless turned off. Each command records when it starts (the command path and the "
              "number of its arguments, never their values, and whether it runs at a terminal) and how it ends "
              "(success or the class of its error, such as timeout or api_error, and its duration), and each "
              "request to the shop (method, route with ids replaced by :id, status code and duration). Every "
              "event carries the program's version, the operating system and architecture, an id of the run, "
              "and, when signed in, a SHA-256 hash of the access token instead of any name.\n"
              "\n"
              "Events are appended to ~/.tarvo/logs/telemetry.log and posted in the background to the "
              "collector: telemetry_endpoint of the configuration, else the shop's base_url followed by "
              "/telemetry.php, with the access token as credentials. Delivery never delays a command; what "
              "cannot be delivered is dropped.\n"
              "\n"
              "To turn telemetry off for good, set \"telemetry_enabled\": false in ~/.tarvo/config.json or "
              "TARVO_TELEMETRY=0 in the environment; for one command, give --no-telemetry. Nothing is then "
              "recorded, written or sent."};
}

}  // namespace

cli::Manual manual() {
  return {.version = std::string(version::number()),
          .date = std::string(version::date()),
          .title = "Tarvo Manual",
          .sections = {exitStatus(), environment(), files(), telemetry()}};
}

}  // namespace tarvo::cmd
