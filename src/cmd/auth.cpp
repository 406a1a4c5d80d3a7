// Sign-in and session commands: the tokens they obtain or end live in the
// configuration, saved only through the client's StoreTokens.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <iterator>

#include "api/auth.h"
#include "api/dry_run.h"
#include "cmd/context.h"
#include "cmd/families.h"
#include "cmd/input.h"
#include "common/strings.h"

namespace tarvo::cmd {

namespace {

struct LoginOptions {
  bool password_stdin = false;
};

struct Credentials {
  std::string email;
  std::string password;
};

// The shop's own registration page: it stays on the shop's web host even
// when the configured base URL points elsewhere.
std::string registrationHint() {
  return std::string("\nDon't have an account yet? Register at: https://") + TARVO_SHOP_HOST + "/daftar\n";
}

// One line of standard input; empty at the end of input.
std::string readLine() { return cmd::readLine(std::cin).value_or(""); }

// The terminal settings a signal handler puts back before the signal ends
// the process, so an interrupted password prompt never leaves echo off.
termios saved_terminal;

void restoreTerminalAndReraise(int signo) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
  ::raise(signo);  // the handler was reset on entry: this ends the process as the signal would have
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};

// Echo of the standard-input terminal off for its lifetime, back on at
// every way out: the end of the scope or a terminating signal.
class EchoOff {
 public:
  EchoOff() {
    active_ = ::tcgetattr(STDIN_FILENO, &saved_) == 0;
    if (!active_) return;
    saved_terminal = saved_;
    struct sigaction restore {};
    restore.sa_handler = restoreTerminalAndReraise;
    restore.sa_flags = SA_RESETHAND;
    sigemptyset(&restore.sa_mask);
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) ::sigaction(kEndingSignals[i], &restore, &previous_[i]);
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ICANON | ISIG;
    quiet.c_iflag |= ICRNL;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  ~EchoOff() {
    if (!active_) return;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  bool active_ = false;
  termios saved_{};
  struct sigaction previous_[std::size(kEndingSignals)]{};
};

// The password typed at the terminal, not shown. Without a terminal on
// standard input it cannot be read unseen, so it is empty and the shop
// refuses it; the rest of standard input stays unread.
std::string readHiddenPassword() {
  if (::isatty(STDIN_FILENO) != 1) return "";
  EchoOff echo_off;
  return readLine();
}

Credentials promptCredentials(bool password_from_stdin, ui::Printer& out) {
  Credentials credentials;
  out.Print("Email: ");
  std::fflush(nullptr);  // the prompt must be visible before the read blocks
  credentials.email = strings::trimSpace(readLine());
  out.Print("Password: ");
  std::fflush(nullptr);
  credentials.password = password_from_stdin ? readLine() : readHiddenPassword();
  out.Print("\n");  // the typed line end was not echoed
  return credentials;
}

// A copy of this run's configuration holding `token` and no refresh token,
// so that a refusal cannot start a renewal that rewrites the stored tokens.
std::unique_ptr<api::Client> clientWithToken(const Context& context, std::string token) {
  config::Config copy = context.config();
  copy.Token = std::move(token);
  copy.RefreshToken.clear();
  return api::NewClient(copy, context.global.dry_run);
}

// A simulated write must reach the runner as it is, to be reported as one.
Error unlessSimulated(const Error& error, const std::string& prefix) {
  return api::AsDryRunError(error) != nullptr ? error : error.wrapped(prefix);
}

std::string renderLogin(const api::loginResponse& response, const ui::Style& style) {
  std::string out =
      style.successLine("Successfully logged in as " + response.user.name + " (" + response.user.email + ")");
  if (!response.user.address.empty()) out += "Shipping Address: " + ui::safe(response.user.address) + "\n";
  return out;
}

Status runLogin(const LoginOptions& options, const cli::Args&, Context& context) {
  if (const Status& error = context.configError()) return error;
  auto session = api::cliSession(*clientWithToken(context, ""));
  if (!session) return session.error().wrapped("failed to get CLI session token: ");
  if (session->token.empty())
    return Error("failed to get CLI session token: empty token returned", ErrorKind::BadResponse);

  Credentials credentials = promptCredentials(options.password_stdin, context.out);
  auto client = clientWithToken(context, session->token);
  auto answer = api::login(*client, credentials.email, credentials.password);
  if (!answer) {
    if (api::AsDryRunError(answer.error()) == nullptr && !context.global.json) context.error_hint = registrationHint();
    return answer.error();
  }
  // An answer without a refresh token keeps the one stored before.
  std::string refresh_token = answer->refresh_token.empty() ? context.config().RefreshToken : answer->refresh_token;
  if (auto error = client->StoreTokens(session->token, refresh_token))
    return error->wrapped("login succeeded but failed to save token: ");

  answer->refresh_token.clear();  // written to the configuration, never to the output
  if (context.global.json)
    context.printJson(*answer);
  else
    context.out.Print(renderLogin(*answer, context.out.style()));
  return ok();
}

Status runLogout(const cli::Args&, Context& context) {
  if (const Status& error = context.configError()) return error;
  if (context.config().Token.empty()) return Error("not logged in", ErrorKind::Unauthorized);
  auto client = context.client();
  if (!client) return client.error();
  auto answer = api::revoke(**client);
  if (!answer) return unlessSimulated(answer.error(), "failed to revoke token: ");
  // Signing out leaves no credential behind: the refresh token could sign
  // this machine straight back in.
  if (auto error = (*client)->StoreTokens("", "")) return error->wrapped("revoked but failed to clear local token: ");
  if (context.global.json)
    context.printJson(*answer);
  else
    context.out.PrintSuccess("Logged out and local token cleared");
  return ok();
}

// What `refresh --json` shows: the tokens stay out of the output.
struct RefreshOutcome {
  bool ok = false;
  static constexpr auto fields() { return std::tuple{json::field("ok", &RefreshOutcome::ok)}; }
};

Status runRefresh(const cli::Args&, Context& context) {
  if (const Status& error = context.configError()) return error;
  if (context.config().RefreshToken.empty())
    return Error("no refresh token found; please run 'tarvo login' first", ErrorKind::Unauthorized);
  auto client = context.client();
  if (!client) return client.error();
  api::Client& shop = **client;
  auto answer = api::refreshAccessToken(shop, shop.RefreshToken());
  if (!answer) return answer.error();
  // An empty token in the answer keeps the stored one; the file is saved either way.
  std::string token = answer->token.empty() ? shop.Token() : answer->token;
  std::string refresh_token = answer->refresh_token.empty() ? shop.RefreshToken() : answer->refresh_token;
  if (auto error = shop.StoreTokens(token, refresh_token)) return error->wrapped("failed to save refreshed token: ");
  if (context.global.json)
    context.printJson(RefreshOutcome{.ok = answer->ok});
  else
    context.out.PrintSuccess("Refreshed token and saved to config");
  return ok();
}

std::string renderSession(const api::introspectResponse& session, const ui::Style& style) {
  std::string out = style.sectionLine("CLI Session");
  out += "Kind: " + ui::safe(session.kind) + "\n";
  if (!session.email.empty()) out += "Email: " + ui::safe(session.email) + "\n";
  out += std::string("Active: ") + (session.active ? "true" : "false") + "\n";
  out += "Scopes: " + ui::safe(session.scope) + "\n";
  if (!session.expires_at.empty()) out += "Expires At: " + ui::safe(session.expires_at) + "\n";
  if (!session.created_at.empty()) out += "Created At: " + ui::safe(session.created_at) + "\n";
  return out;
}

Status runSession(const cli::Args&, Context& context) {
  if (const Status& error = context.configError()) return error;
  if (context.config().Token.empty())
    return Error("no local token found. Run 'tarvo login' first", ErrorKind::Unauthorized);
  return showResult(context, Access::Public, api::introspect, renderSession);
}

}  // namespace

void addAuthCommands(cli::Command& root) {
  auto [loginCmd, login] =
      root.addCommand<LoginOptions>({.use = "login",
                                     .short_help = "Authenticate CLI with your Lumendra account",
                                     .dry_run_message = "Login simulated. No session was saved locally."},
                                    runLogin);
  loginCmd.boolFlag(login.password_stdin, "password-stdin", 0,
                    "read the password from the next line of standard input instead of the terminal");
  root.addCommand({.use = "logout",
                   .short_help = "Revoke CLI token and remove local session",
                   .dry_run_message = "Logout simulated. Local credentials were kept unchanged."},
                  runLogout);
  root.addCommand({.use = "refresh",
                   .short_help = "Refresh CLI access token using stored refresh token",
                   .dry_run_message = "Token refresh simulated. Local credentials were kept unchanged."},
                  runRefresh);
  root.addCommand({.use = "session", .short_help = "Show current CLI session (whoami)", .aliases = {"whoami"}},
                  runSession);
}

}  // namespace tarvo::cmd
