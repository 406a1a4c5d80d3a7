#pragma once

#include <string>

namespace tarvo::cmd {

// The global options, filled by the parser before any hook or action runs.
extern bool JSONOutput;
extern bool DryRun;
extern bool NoTelemetry;
extern std::string TelemetryEndpointOverride;
extern std::string AuditLogPath;
extern bool NoAuditLog;

// Parses the process arguments, runs the command and returns the exit status.
int Execute(int argc, char** argv);

}  // namespace tarvo::cmd
