/*
 * Tells a simulated write apart from other errors and reports it, as one JSON document under
 * --json, otherwise as text.
 */
#include "cmd/dry_run.h"

#include "api/dry_run.h"
#include "records/dry_run.h"

namespace tarvo::cmd {

bool isDryRun(const Error& error) { return api::AsDryRunError(error) != nullptr; }

Status reportDryRun(const Error& simulation, const std::string& message, Context& context) {
  // The pointer is not checked, so isDryRun must have accepted the error first.
  const DryRunDetails& simulated = *api::AsDryRunError(simulation);
  if (context.global.json)
    return context.printJson(api::DryRunReport{
        .endpoint = simulated.Endpoint, .message = message, .method = simulated.Method, .payload = simulated.Payload});
  context.out.PrintSuccess("[dry-run] " + message);
  context.out.Print("Simulated request: " + ui::safe(simulated.Method) + " " + ui::safe(simulated.Endpoint) + "\n");
  return ok();
}

}  // namespace tarvo::cmd
