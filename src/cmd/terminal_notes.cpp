#include "cmd/terminal_notes.h"

#include <filesystem>

#include "common/files.h"
#include "common/web_address.h"

namespace tarvo::cmd {

namespace {

// Host and port only: a path, a query or user information in the address
// may hold what does not belong on a screen.
std::string whereTheShopIs(const config::Config& config) {
  auto address = web::parseAddress(config.BaseURL);
  std::string shop = address ? "the shop at " + address->hostAndPort() : "the shop";
  return "Check that " + shop + " is reachable; the address is base_url in " + config::shownConfigFile() +
         " (tarvo config get base_url).";
}

}  // namespace

std::string nextStep(const Error& error, const config::Config& config) {
  if (!error.nextStep().empty()) return error.nextStep() + "\n";
  switch (error.kind()) {
    case ErrorKind::Unauthorized: return "Run 'tarvo login' to sign in.\n";
    case ErrorKind::Transport:
    case ErrorKind::Timeout: return whereTheShopIs(config) + "\n";
    default: return "";
  }
}

std::string telemetryNoticeMarker() {
  return (std::filesystem::path(config::ConfigDir()) / "telemetry-notice-shown").string();
}

void tellAboutTelemetryOnce(ui::Printer& out, const std::string& collector) {
  const std::string marker = telemetryNoticeMarker();
  std::error_code unknown;
  if (std::filesystem::exists(marker, unknown) || unknown) return;
  auto address = web::parseAddress(collector);
  out.PrintToErr(
      "Telemetry is on: tarvo records each command's name, how it ended and how long it took, and each request's "
      "route and status, never the values you type. The events are kept in ~/.tarvo/logs/telemetry.log and sent to " +
      (address ? address->hostAndPort() : std::string("the collector of telemetry_endpoint")) +
      ". Turn it off with 'tarvo config set telemetry_enabled false' or TARVO_TELEMETRY=0; 'man tarvo' tells "
      "more. This notice is shown once.\n");
  // Should the marker fail to be written, the notice comes again next time,
  // which is better than never telling.
  if (!config::MakeConfigDir()) (void)files::replaceAtomically(marker, "", 0600);
}

}  // namespace tarvo::cmd
