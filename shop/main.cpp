// tarvo-shop: runs the local shop API until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <pthread.h>
#include <charconv>

#include "tarvo_shop/server.h"
#include "version/version.h"

namespace {

using tarvo::shop::ServerOptions;
using Problem = std::optional<std::string>;

// Printed as it stands by --help. The defaults named here are copies of those in default_options
// and ServerOptions, and the option list mirrors kFlags, so a change in one place needs the other.
constexpr const char* kHelp = R"(Usage: tarvo-shop [options]

Serves the Lumendra shop API for tarvo on this machine, with a seeded
catalogue, real accounts, carts and orders. Prints the API base URL as its
first line on standard output and runs until SIGINT or SIGTERM.

Options:
  --host ADDR             address to listen on (default 127.0.0.1)
  --port N                port to listen on; 0 picks a free one (default 8787)
  --db PATH               SQLite database file, created and seeded on first use
                          (default: a temporary database, gone at exit)
  --token-ttl SECONDS     lifetime of access tokens (default 3600)
  --refresh-ttl SECONDS   lifetime of refresh tokens (default 2592000, 30 days)
  --demo-email EMAIL      e-mail of the demo account (default demo@lumendra.test,
                          or $TARVO_SHOP_DEMO_EMAIL)
  --demo-password PASS    password of the demo account (default demo12345,
                          or $TARVO_SHOP_DEMO_PASSWORD)
  --account EMAIL:PASSWORD[:NAME]
                          add another, empty account; may be repeated
  --enable-faults         serve the test-only admin endpoints:
                            POST /__admin/fault   set faults (JSON body):
                              latency_ms N, hang_requests N, hang_ms N,
                              unauthorized_requests N,
                              malformed "plain_text" | "truncated_json" |
                                "wrong_types" | "html_502", malformed_requests N,
                              endpoint "cart/add.php" (default: every endpoint
                                but telemetry.php), reset true
                            GET  /__admin/fault   show the faults in force
                            GET  /__admin/telemetry  events the collector stored
  --quiet                 do not log requests on standard error
  -h, --help              show this help
      --version           show the version

The demo account has addresses, past orders, e-vouchers, a store balance and
a wishlist. A database given with --db keeps its accounts between runs; an
account that exists already is left unchanged.
)";

// The whole text must be a number in range: from_chars skips no spaces and accepts no plus sign,
// and "80x" stops at the x, so `at` falls short of `end`. Empty or overflowing text comes back as
// an error in `ec`. `out` may already hold an out-of-range number when a problem is returned, so
// callers must not use it then.
Problem whole_number(std::string_view text, int64_t min, int64_t max, int64_t& out) {
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, out);
  if (ec != std::errc() || at != end || out < min || out > max) {
    return "expected a whole number from " + std::to_string(min) + " to " + std::to_string(max);
  }
  return std::nullopt;
}

Problem parse_account(std::string_view text, ServerOptions& options) {
  const size_t first = text.find(':');
  if (first == std::string_view::npos || first == 0 || first + 1 == text.size()) {
    return "expected EMAIL:PASSWORD[:NAME]";
  }
  const std::string_view rest = text.substr(first + 1);
  const size_t second = rest.find(':');
  // Without a second colon `second` is npos, and substr then takes all of `rest` as the password.
  // Appending is what lets the option be repeated.
  options.extra_accounts.push_back({std::string(text.substr(0, first)), std::string(rest.substr(0, second)),
                                    second == std::string_view::npos ? "" : std::string(rest.substr(second + 1))});
  return std::nullopt;
}

// One command-line option. `apply` stores the value in the options or returns what is wrong with
// it; an option with `takes_value` false is handed an empty value.
struct Flag {
  std::string_view name;
  bool takes_value;
  std::function<Problem(std::string_view, ServerOptions&)> apply;
};

// Zero is refused, so a lifetime is at least one second; the upper limit is 2147483647.
Problem set_seconds(std::string_view value, int64_t& out) {
  return whole_number(value, 1, std::numeric_limits<int32_t>::max(), out);
}

// Parsing is driven by this table, so a new option needs only an entry here and its help text.
// Giving an option twice keeps the last value, except --account, which adds up.
const Flag kFlags[] = {
    {"--host", true,
     [](std::string_view v, ServerOptions& o) -> Problem {
       o.host = v;
       return std::nullopt;
     }},
    {"--port", true,
     [](std::string_view v, ServerOptions& o) {
       // Parsed into a 64-bit local because whole_number writes an int64_t. The port is assigned
       // even when refused, which does no harm as main exits on the returned problem.
       int64_t port = 0;
       Problem problem = whole_number(v, 0, 65535, port);
       o.port = static_cast<int>(port);
       return problem;
     }},
    {"--db", true,
     [](std::string_view v, ServerOptions& o) -> Problem {
       o.db_path = v;
       return std::nullopt;
     }},
    {"--token-ttl", true, [](std::string_view v, ServerOptions& o) { return set_seconds(v, o.token_ttl_seconds); }},
    {"--refresh-ttl", true, [](std::string_view v, ServerOptions& o) { return set_seconds(v, o.refresh_ttl_seconds); }},
    {"--demo-email", true,
     [](std::string_view v, ServerOptions& o) -> Problem {
       o.demo.email = v;
       return std::nullopt;
     }},
    {"--demo-password", true,
     [](std::string_view v, ServerOptions& o) -> Problem {
       o.demo.password = v;
       return std::nullopt;
     }},
    {"--account", true, parse_account},
    {"--enable-faults", false,
     [](std::string_view, ServerOptions& o) -> Problem {
       o.enable_faults = true;
       return std::nullopt;
     }},
    {"--quiet", false,
     [](std::string_view, ServerOptions& o) -> Problem {
       // Undoes the logging that default_options switches on.
       o.log_requests = false;
       return std::nullopt;
     }},
};

// Names must match in full; abbreviations are unknown options and give null.
const Flag* find_flag(std::string_view name) {
  for (const Flag& flag : kFlags) {
    if (flag.name == name) return &flag;
  }
  return nullptr;
}

// Returns the problem with the command line, if any. "--help" and
// "--version" end the parse with the text to print instead of serving in
// `print`.
Problem parse_arguments(int argc, char** argv, ServerOptions& options, std::string& print) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Arguments are handled from left to right, so "--port x --help" reports the port, while
    // anything after --help is not looked at.
    if (arg == "-h" || arg == "--help") {
      print = kHelp;
      return std::nullopt;
    }
    if (arg == "--version") {
      print = tarvo::version::line("tarvo-shop") + "\n";
      return std::nullopt;
    }
    // Cuts at the first '=', so the value may hold more of them: "--db=a=b" names the file "a=b".
    // With no '=' the position is npos and substr yields the whole argument.
    const size_t equals = arg.find('=');
    const Flag* flag = find_flag(arg.substr(0, equals));
    if (!flag) return "unknown option " + std::string(arg);
    std::string_view value;
    if (flag->takes_value) {
      // The attached form wins, and "--db=" counts as a given, empty value. Otherwise the next
      // argument is consumed whatever it looks like, and ++i keeps the loop from reading it again
      // as an option.
      if (equals != std::string_view::npos)
        value = arg.substr(equals + 1);
      else if (i + 1 < argc)
        value = argv[++i];
      else
        return std::string(flag->name) + " needs a value";
    } else if (equals != std::string_view::npos) {
      return std::string(flag->name) + " takes no value";
    }
    // The views point into argv, which outlives the parse; the handlers copy what they keep into
    // strings.
    if (Problem problem = flag->apply(value, options)) return std::string(flag->name) + ": " + *problem;
  }
  return std::nullopt;
}

// The program's own defaults, which differ from those of ServerOptions: a fixed port and request
// logging. The environment is read here, before the command line, so an option overrides its
// variable. A variable set to nothing counts as unset.
ServerOptions default_options() {
  ServerOptions options;
  options.port = 8787;
  options.log_requests = true;
  if (const char* email = std::getenv("TARVO_SHOP_DEMO_EMAIL"); email && *email) options.demo.email = email;
  if (const char* password = std::getenv("TARVO_SHOP_DEMO_PASSWORD"); password && *password) {
    options.demo.password = password;
  }
  return options;
}

}  // namespace

// Exits with 2 for a bad command line, 1 when the server cannot start, and 0 after help, version
// or a normal stop.
int main(int argc, char** argv) {
  ServerOptions options = default_options();
  std::string print;
  if (Problem problem = parse_arguments(argc, argv, options, print)) {
    std::fprintf(stderr, "tarvo-shop: %s\nTry 'tarvo-shop --help'.\n", problem->c_str());
    return 2;
  }
  if (!print.empty()) {
    std::fputs(print.c_str(), stdout);
    return 0;
  }
  // Block the stop signals before any thread starts, so every thread
  // inherits the mask and only the wait below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // Writing to a connection or pipe whose reader has gone would otherwise end the whole process;
  // ignored, the write fails with an error instead.
  std::signal(SIGPIPE, SIG_IGN);

  std::string error;
  auto server = tarvo::shop::Server::start(options, error);
  if (!server) {
    std::fprintf(stderr, "tarvo-shop: %s\n", error.c_str());
    return 1;
  }
  // Printed only once the server is listening, so a script may connect as soon as it reads the
  // line. With --port 0 this is where it learns the port.
  std::printf("%s\n", server->base_url().c_str());
  // Standard output is buffered when it goes to a pipe, and the wait below would hold the line
  // back until exit.
  std::fflush(stdout);
  int received = 0;
  // sigwait needs the signals blocked, as done above. The main thread sleeps here while the server
  // works on its own thread.
  sigwait(&stop_signals, &received);
  server->stop();
  return 0;
}
