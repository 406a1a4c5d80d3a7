// What a person at the terminal is told beyond a command's output: the
// next step after an error, and once per home that telemetry is on.
// Scripts and pipes never see either, so their output stays as it was.
#pragma once

#include <string>

#include "common/error.h"
#include "config/config.h"
#include "ui/output.h"

namespace tarvo::cmd {

// The line to show after `error`: its own next step, else what its kind
// suggests (sign in; check that the shop of `config` is reachable); empty
// when there is nothing to add.
std::string nextStep(const Error& error, const config::Config& config);

// Where the notice's marker lives: once it exists, the notice is not shown.
std::string telemetryNoticeMarker();

// The notice that telemetry is on (what is collected, where it goes to
// `collector`, how to turn it off) on standard error, unless its marker
// says it was shown before; the marker is then written (0600).
void tellAboutTelemetryOnce(ui::Printer& out, const std::string& collector);

}  // namespace tarvo::cmd
