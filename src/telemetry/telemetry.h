// Usage telemetry: command runs, failures and API requests as events, each
// appended to a local JSON-lines file and posted to a collector in the
// background. Nothing here ever reports a failure or slows a command down;
// while telemetry is off no event is built, written or sent.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/request_pass.h"

namespace tarvo::telemetry {

// Replaces the settings (URL, token and version trimmed; a blank local path
// selects DefaultLocalPath()); `subject` is hashed to identify the user.
// When enabled, the delivery thread (one per process) starts once a first
// request is out, or at the latest when the command ends.
void Configure(bool enabled, std::string_view collector_url, std::string_view token, std::string_view version,
               std::string_view local_path, std::string_view subject);

// $HOME/.tarvo/logs/telemetry.log (relative to the working directory when
// HOME is empty).
std::string DefaultLocalPath();

// Opens the command's run and emits "command_start", timed now but written
// (and queued for delivery) when the command first waits: when its first
// request is out, before a prompt (WriteHeldEvents), or before any later
// event. `channel` is what the run's requests are recorded under ("mcp");
// empty, the command path tells ("tui" or "cli").
void StartCommand(std::string_view command, const std::vector<std::string>& args, std::string_view channel = {});

// Writes the events held back so far. Before the program waits on a person,
// and before it ends, so that none is lost.
void WriteHeldEvents();

// Closes the run with "command_success", or "command_error" after
// MarkCommandError; nothing when no run is open.
void EndCommand();

// Marks the open run as failed and emits "error" with the error's class.
void MarkCommandError(const Error& error);

// Emits "api_request" for one pass of an API request.
void TrackAPIRequest(const RequestPass& pass);

// A request of the command is out and its answer awaited: the events held
// back so far are written and the sender starts in that time, instead of
// adding to the command's own. Does nothing while telemetry is off.
void RequestIsOut();

// Ends a collector request in flight and stops delivery for good; queued
// events are dropped. For an orderly return from main while telemetry is
// on; a process that ends with _Exit does not need it.
void StopDelivery();

}  // namespace tarvo::telemetry
