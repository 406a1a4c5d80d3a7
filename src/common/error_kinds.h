// What each kind of error means to whoever runs a command: the exit status
// a script sees, and the name an agent reads. One table, which the runner
// exits by and the manual page prints.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

#include "common/error.h"

namespace tarvo {

struct ErrorKindFacts {
  ErrorKind kind;
  std::string_view name;  // lower snake case, as agents read it ("bad_input")
  int exit_status;
};

// Every kind, in the order ErrorKind declares them. 4 is the common
// convention of command-line clients for "authentication required", so
// that a script can tell it from every other failure; 130 is how a shell
// tells an interruption (128 + SIGINT); 2 is the common one for
// "cancelled", unused by anything else here, so that a shell function
// wrapping a command can tell "you said no" from "it failed".
inline constexpr ErrorKindFacts kErrorKinds[] = {
    {ErrorKind::Local, "local", 1},
    {ErrorKind::Transport, "transport", 1},
    {ErrorKind::Timeout, "timeout", 1},
    {ErrorKind::Unauthorized, "unauthorized", 4},
    {ErrorKind::Shop, "shop", 1},
    {ErrorKind::Throttled, "throttled", 1},
    {ErrorKind::BadResponse, "bad_response", 1},
    {ErrorKind::SimulatedWrite, "simulated_write", 1},
    {ErrorKind::Configuration, "configuration", 1},
    {ErrorKind::BadInput, "bad_input", 1},
    {ErrorKind::Usage, "usage", 1},
    {ErrorKind::Interrupted, "interrupted", 130},
    {ErrorKind::Cancelled, "cancelled", 2},
    {ErrorKind::Declined, "declined", 2},
};

constexpr bool listsEveryKindInOrder() {
  for (size_t i = 0; i < std::size(kErrorKinds); ++i)
    if (static_cast<size_t>(kErrorKinds[i].kind) != i) return false;
  // Declined is the last kind ErrorKind declares.
  return std::size(kErrorKinds) == static_cast<size_t>(ErrorKind::Declined) + 1;
}
static_assert(listsEveryKindInOrder(), "kErrorKinds lists every ErrorKind once, in declaration order");

constexpr const ErrorKindFacts& factsOf(ErrorKind kind) { return kErrorKinds[static_cast<size_t>(kind)]; }

// The exit status of a run that failed with `kind`.
constexpr int exitStatusOf(ErrorKind kind) { return factsOf(kind).exit_status; }

// The kind's name for agents ("unauthorized").
constexpr std::string_view kindName(ErrorKind kind) { return factsOf(kind).name; }

}  // namespace tarvo
