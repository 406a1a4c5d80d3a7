#include "cmd/dry_run.h"

#include "api/dry_run.h"

namespace tarvo::cmd {

namespace {

struct DryRunReport {
  bool dry_run = true;
  std::string endpoint;
  std::string message;
  std::string method;
  bool ok = true;
  nlohmann::json payload;
  static constexpr auto fields() {
    using json::field;
    return std::tuple{field("dry_run", &DryRunReport::dry_run), field("endpoint", &DryRunReport::endpoint),
                      field("message", &DryRunReport::message), field("method", &DryRunReport::method),
                      field("ok", &DryRunReport::ok),           field("payload", &DryRunReport::payload)};
  }
};

}  // namespace

bool isDryRun(const Error& error) { return api::AsDryRunError(error) != nullptr; }

Status reportDryRun(const Error& simulation, const std::string& message, Context& context) {
  const DryRunDetails& simulated = *api::AsDryRunError(simulation);
  if (context.global.json)
    return context.printJson(DryRunReport{
        .endpoint = simulated.Endpoint, .message = message, .method = simulated.Method, .payload = simulated.Payload});
  context.out.PrintSuccess("[dry-run] " + message);
  context.out.Print("Simulated request: " + ui::safe(simulated.Method) + " " + ui::safe(simulated.Endpoint) + "\n");
  return ok();
}

}  // namespace tarvo::cmd
