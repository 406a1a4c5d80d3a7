// How requests, errors and users are described in telemetry events without
// carrying anything identifying: routes lose their ids, errors become a
// class, the user becomes a hash.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

namespace tarvo::telemetry {

// The endpoint without query string and leading "/", each segment of one or
// more decimal digits or six or more hexadecimal digits replaced by ":id".
std::string normalizeRoute(std::string_view endpoint);

// The named shopping step of an upper-case method and a normalised route,
// or empty when the pair is none of them.
std::string_view inferCommerceAction(std::string_view method, std::string_view route);

// "timeout", "connection_refused", "api_error", "unauthorized" or
// "general_error" by the error's text; empty without an error.
std::string_view classifyError(const Status& error);

// "tui" for requests of the full-screen UI's command path, else "cli".
std::string_view inferChannel(std::string_view command);

// Whether standard output is a character device (a terminal).
bool isTTY();

// SHA-256 of the trimmed value as 64 lower-case hex digits; empty for an
// empty value.
std::string hashSubject(std::string_view value);

}  // namespace tarvo::telemetry
