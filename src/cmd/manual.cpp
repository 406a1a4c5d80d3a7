// The manual's own texts. They describe the runner, the configuration
// store, the audit log and telemetry; keep them in step with those.
#include "cmd/manual.h"

#include "common/error_kinds.h"
#include "version/version.h"

namespace tarvo::cmd {

namespace {

// One running text, its paragraphs parted by empty lines, with no entries. It quotes wording that
// lives in other places: the question of checkout, the line printed on a refusal, and the
// --no-confirm flag and declined kind of tarvo mcp. The static_assert below covers exit statuses
// alone, so a change to these has to be repeated here by hand.
cli::ManualSection atTerminal() {
  return {.title = "AT A TERMINAL",
          .text =
              "When standard input and standard output are both a terminal, the writes that cannot be taken "
              "back show what they will send and ask first: checkout (the cart's items, the courier, the "
              "destination and the total of the shop's shipping estimate; Place this order? [y/N]), payment "
              "confirm (invoice, amount and target account), cart remove, wishlist remove and account address "
              "delete. Any answer but y or yes prints \"Cancelled: nothing was sent.\" and ends the command with "
              "exit status 2. --yes (-y) answers ahead; under --dry-run nothing is asked.\n"
              "\n"
              "When standard output is a terminal, a table wider than the terminal has its free-text columns "
              "(names, descriptions) shortened with \"…\", widest first, so that every line fits; codes, prices "
              "and statuses are never cut. Output taller than the screen goes through the pager (see "
              "TARVO_PAGER and PAGER); --no-pager turns it off for one command. Questions and the full-screen UI "
              "are never paged.\n"
              "\n"
              "Scripts, pipes and agents (tarvo mcp) get none of this: no question, whole tables and no pager. "
              "An agent application that can ask its user (it declares elicitation) gets the same questions "
              "from tarvo mcp instead, unless it was started with --no-confirm; a no there sends nothing and ends "
              "the call with an error of kind declined."};
}

// What each exit status means. The kinds of error that end a run with it
// follow from kErrorKinds, the table the runner exits by.
struct ExitMeaning {
  // Compared with the exit_status of each error kind, both by the compile-time check and by
  // kindsEndingWith.
  int status;
  // Whole sentences ending in a full stop, because exitStatus may append " Kinds: ..." directly
  // after them.
  const char* text;
};

// The manual lists the rows in this order. Give a status one row only: a second row with the same
// number would pass the check below and print the same kinds twice. A row that no kind ends with
// is allowed and simply gets no list of kinds.
constexpr ExitMeaning kExitMeanings[] = {
    {0, "Success, and a write that --dry-run simulated and reported."},
    {1,
     "Any error, usage errors included. Also when standard output cannot all be written: after "
     "\"cannot write standard output:\" and the reason on standard error, or without a word when its "
     "reader left early (a closed pipe). A --jq filter that raises an error or calls halt_error, "
     "whatever exit code it names, ends so too, and so does a sign-in the shop holds back after too many "
     "attempts (HTTP 429), which says nothing of the password."},
    {2, "Cancelled: the question before a write was answered with anything but y or yes; nothing was sent."},
    {4,
     "The command needs a sign-in that the configuration does not hold, the shop refuses a sign-in "
     "(tarvo login with a wrong password), or it still refuses the credentials after a token renewal."},
    {130, "Interrupted (SIGINT)."},
};

// Looks in kExitMeanings for a row for each kind of error. It is constexpr so that the
// static_assert can run it while compiling. The check goes one way: a row without a kind does not
// fail it, which leaves room for a status that is no error, such as 0.
constexpr bool explainsEveryExitStatus() {
  for (const ErrorKindFacts& facts : kErrorKinds) {
    // Starts again at false for each kind, or one kind's match would vouch for those that follow.
    bool explained = false;
    // Once true it stays true. For a kind that exits with 4, the rows 0, 1 and 2 leave it false,
    // row 4 sets it and row 130 keeps it.
    for (const ExitMeaning& meaning : kExitMeanings) explained = explained || meaning.status == facts.exit_status;
    if (!explained) return false;
  }
  return true;
}
// A new kind with an exit status of, say, 3 stops the build here until kExitMeanings has a row for
// 3.
static_assert(explainsEveryExitStatus(), "every exit status of kErrorKinds has its meaning in kExitMeanings");

// "local, transport, ...": the kinds of error that end a run with `status`.
std::string kindsEndingWith(int status) {
  // Still empty at the end when no kind has this status; exitStatus relies on that to leave its
  // Kinds sentence out.
  std::string names;
  // Names keep the order of kErrorKinds. The separator is put before a name, and only once there
  // is one already, so two matches a and b give "a, b" with nothing trailing.
  for (const ErrorKindFacts& facts : kErrorKinds)
    if (facts.exit_status == status) names.append(names.empty() ? "" : ", ").append(facts.name);
  return names;
}

// Joins the hand-written meanings with the kinds read from kErrorKinds, so a kind that is added,
// renamed or moved to another listed status shows up here without an edit.
cli::ManualSection exitStatus() {
  cli::ManualSection section{.title = "EXIT STATUS",
                             .text =
                                 "After each status, the kinds of error that end a command with it, by the "
                                 "names tarvo mcp gives them (the kind of a failed tool call's error)."};
  for (const ExitMeaning& meaning : kExitMeanings) {
    // A string of its own, since the table's text is constant and the kinds are appended to it.
    std::string text = meaning.text;
    // The lookup runs once and its result lives just for this test. With kinds a and b, the text
    // "Interrupted (SIGINT)." would become "Interrupted (SIGINT). Kinds: a, b."
    if (std::string kinds = kindsEndingWith(meaning.status); !kinds.empty()) text += " Kinds: " + kinds + ".";
    // The status becomes the entry's term, 130 as "130"; the text can be moved because the next
    // row builds its own.
    section.entries.push_back({std::to_string(meaning.status), std::move(text)});
  }
  return section;
}

// Names ~/.tarvo/config.json and its base_url setting, which files() describes as well; change
// them together.
cli::ManualSection diagnostics() {
  return {.title = "DIAGNOSTICS",
          .text =
              "Errors are one line on standard error, \"Error: \" and what went wrong. At a terminal (standard "
              "input and output both terminals) a line follows that says what to do next: run tarvo login "
              "after a missing or refused sign-in; check that the shop is reachable, named by its host and port, "
              "and that base_url in ~/.tarvo/config.json is its address (tarvo config get base_url) after an "
              "unreachable shop or a timeout; which question went unanswered when the pump advisor's input ends. "
              "Scripts and pipes get the error line alone. A usage error prints its message and the usage on "
              "standard error, and the message again on standard output unless --json or --jq is given."};
}

// Where several sources set one thing, the entry says which wins: TARVO_TELEMETRY over the
// configuration, TARVO_PAGER over PAGER, the terminal's own size over COLUMNS and LINES.
cli::ManualSection environment() {
  return {.title = "ENVIRONMENT",
          .entries = {
              {"TARVO_TELEMETRY",
               "1, true, yes or on turns telemetry on; any other non-empty value, such as 0, turns "
               "it off. Overrides telemetry_enabled of the configuration."},
              {"NO_COLOR", "Any non-empty value turns every colour and style sequence off."},
              {"TARVO_PAGER",
               "The pager for output taller than the terminal: a command line run by /bin/sh, the output on its "
               "standard input. Set but empty, output is never paged. Overrides PAGER."},
              {"PAGER",
               "The pager when TARVO_PAGER is not set and this is not empty; when neither names one, less -FRX if "
               "it is installed. LESS is set to FRX for the pager unless it is set already."},
              {"COLUMNS, LINES",
               "The terminal's width (which tables fit) and height (beyond which output is paged) when the "
               "terminal does not tell its size; else 80 by 24."},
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

// The telemetry log's entry borrows moving aside, keeping and creation from the audit log's, so if
// the two logs ever differ it needs words of its own. The answer limit of 67108864 bytes is 64
// MiB, 64 * 1024 * 1024.
cli::ManualSection files() {
  return {.title = "FILES",
          .entries = {
              {"~/.tarvo/config.json",
               "The configuration: base_url (the shop's API), token and refresh_token (the sign-in), "
               "telemetry_enabled and telemetry_endpoint, and max_answer_bytes (the largest answer accepted from "
               "the shop, 67108864 when absent). tarvo config lists, reads and changes the settings, never the "
               "tokens. The directory is private (0700), the file 0600; it is replaced whole on every change, and "
               "keeps its mode."},
              {"~/.tarvo/config.lock",
               "Held while an access token is renewed or the tokens are replaced, so that commands running at once "
               "renew it one at a time and a sign-out is never undone by a renewal. A command waits for it as long "
               "as for an answer of the shop, then fails with a timeout; Ctrl-C ends the wait (exit status 130)."},
              {"~/.tarvo/logs/audit.log",
               "One JSON line per request sent to the shop or simulated by --dry-run: time, command, method, "
               "endpoint, status, duration, request body and response, with passwords and tokens replaced by "
               "[redacted]. A string longer than 4096 bytes (the endpoint, the error, any string of the request or "
               "the response) is cut at a character boundary and ends in ... (N more bytes), N the bytes left out. "
               "At 5 MiB the file is moved aside to its name followed by a dot and the local time as fourteen "
               "digits (audit.log.20261216093000); only the newest five such files are kept, older ones are "
               "deleted. The file and the folders made for it are created readable by their owner alone (0600 and "
               "0700); a file or folder that already exists keeps its mode. --audit-log chooses another file, "
               "--no-audit-log writes none."},
              {"~/.tarvo/logs/telemetry.log",
               "The telemetry events of this machine, one JSON line each (see TELEMETRY); moved aside, kept and "
               "created as the audit log is."},
              {"~/.tarvo/telemetry-notice-shown",
               "Written (0600) once the telemetry notice has been shown, so that it is shown only once (see "
               "TELEMETRY)."},
          }};
}

// files() sends its reader here by the title TELEMETRY, so keep the two in step. By the origin
// rule told here, an https base_url without a port matches an https collector on the same host
// with port 443, but not one with port 8443.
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
              "collector: --telemetry-endpoint, else telemetry_endpoint of the configuration, else the shop's "
              "base_url followed by /telemetry.php. The access token goes with them as credentials only when "
              "the collector has the shop's origin: the scheme, host and port of base_url (scheme and host "
              "compared in lower case, a missing port read as 80 for http and 443 for https, host names as "
              "written, so localhost is not 127.0.0.1). Any other collector, plain http to an https shop "
              "included, gets the events without it. Delivery never delays a command; what cannot be delivered "
              "is dropped.\n"
              "\n"
              "To turn telemetry off for good, run tarvo config set telemetry_enabled false or set "
              "TARVO_TELEMETRY=0 in the environment; for one command, give --no-telemetry. Nothing is then "
              "recorded, written or sent.\n"
              "\n"
              "The first command run with telemetry on and standard error a terminal says so there once: what is "
              "recorded, the collector's host and port, and how to turn it off. The file "
              "~/.tarvo/telemetry-notice-shown then keeps the notice from being shown again. With telemetry off, "
              "or standard error not a terminal, no notice is shown and the file is not written."};
}

}  // namespace

// Builds the sections anew on each call and returns the whole by value. The list sets the order in
// which they are handed on, and a section function left out of it reaches no page. The version is
// the one tarvo mcp gives to agents.
cli::Manual manual() {
  return {.version = std::string(version::number()),
          .date = std::string(version::date()),
          .title = "Tarvo Manual",
          .sections = {atTerminal(), exitStatus(), diagnostics(), environment(), files(), telemetry()}};
}

}  // namespace tarvo::cmd
