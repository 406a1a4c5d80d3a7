// Sign-in and session commands: the tokens they obtain or end live in the
// configuration, saved only through the client's StoreTokens.
#include "api/auth.h"
#include "cmd/context.h"
#include "cmd/families.h"
#include "common/secret.h"
#include "common/strings.h"

namespace tarvo::cmd {

namespace {

struct LoginOptions {
  bool password_stdin = false;
};

struct Credentials {
  std::string email;
  std::string password;
  ~Credentials() { secret::wipe(password); }
};

// The shop's own registration page: it stays on the shop's web host even
// when the configured base URL points elsewhere.
std::string registrationHint() {
  return std::string("\nDon't have an account yet? Register at: https://") + TARVO_SHOP_HOST + "/daftar\n";
}

// The e-mail address from a line of input, the password from the next line
// (--password-stdin) or from the terminal unseen. Without a terminal a
// password cannot be read unseen, so it is empty and the shop refuses it;
// the rest of the input stays unread.
Credentials promptCredentials(bool password_from_stdin, Context& context) {
  Credentials credentials;
  credentials.email = strings::trimSpace(context.ask("Email: ").value_or(""));
  secret::keepProcessPrivate();
  auto password = password_from_stdin ? context.ask("Password: ") : context.askHidden("Password: ");
  if (password) {
    credentials.password = std::move(*password);
    secret::wipe(*password);  // a short one stays inside the moved-from string
  }
  context.tell("\n");  // the typed line end was not echoed
  return credentials;
}

// A copy of this run's configuration holding `token` and no refresh token,
// so that a refusal cannot start a renewal that rewrites the stored tokens.
std::unique_ptr<api::Client> clientWithToken(Context& context, std::string token) {
  config::Config copy = context.config();
  copy.Token = std::move(token);
  copy.RefreshToken.clear();
  return context.newClient(copy);
}

// A sign-in the shop refused is a missing sign-in, whatever status it
// answered with; with text output, where to register comes after it.
Error refusedSignIn(const Error& error, Context& context) {
  Error refused = error.kind() == ErrorKind::Shop ? error.as(ErrorKind::Unauthorized) : error;
  return context.global.json ? refused : refused.withHint(registrationHint());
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

  Credentials credentials = promptCredentials(options.password_stdin, context);
  auto client = clientWithToken(context, session->token);
  auto answer = api::login(*client, credentials.email, credentials.password);
  if (!answer) return refusedSignIn(answer.error(), context);
  // An answer without a refresh token keeps the one stored before.
  std::string refresh_token = answer->refresh_token.empty() ? context.config().RefreshToken : answer->refresh_token;
  if (auto error = client->StoreTokens(session->token, refresh_token))
    return error->wrapped("login succeeded but failed to save token: ");

  answer->refresh_token.clear();  // written to the configuration, never to the output
  return present(context, *answer, renderLogin);
}

// Whether the revocation failed without an answer of the shop, which then
// still takes the tokens: they leave this machine anyway, and the error
// says so. An interrupted one keeps them, as the user stopped the sign-out.
bool shopUnanswered(const Error& error, const Context& context) {
  return (error.kind() == ErrorKind::Transport || error.kind() == ErrorKind::Timeout) && !context.interrupted();
}

Error signOutHereOnly(api::Client& client, const Error& failed) {
  if (auto error = client.StoreTokens("", ""))
    return error->wrapped(failed.text() + "; clearing the local tokens failed too: ");
  return Error(failed.text() + "; the local tokens were cleared, but the shop could not revoke them", failed.kind());
}

Status runLogout(const cli::Args&, Context& context) {
  if (const Status& error = context.configError()) return error;
  if (context.config().Token.empty()) return Error("not logged in", ErrorKind::Unauthorized);
  auto client = context.client();
  if (!client) return client.error();
  auto answer = api::revoke(**client);
  if (!answer) {
    Error failed = answer.error().wrapped("failed to revoke token: ");
    return shopUnanswered(failed, context) ? signOutHereOnly(**client, failed) : failed;
  }
  // Signing out leaves no credential behind: the refresh token could sign
  // this machine straight back in.
  if (auto error = (*client)->StoreTokens("", "")) return error->wrapped("revoked but failed to clear local token: ");
  return present(context, *answer, confirmation("Logged out and local token cleared"));
}

// What `refresh --json` shows: the tokens stay out of the output.
struct RefreshOutcome {
  bool ok = false;
  static constexpr auto fields() {
    return std::tuple{json::field("ok", &RefreshOutcome::ok, "true: the token was renewed and saved")};
  }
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
  return present(context, RefreshOutcome{.ok = answer->ok}, confirmation("Refreshed token and saved to config"));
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

void addAuthCommands(cli::Command& root, Context& context) {
  auto [loginCmd, login] =
      root.addCommand<LoginOptions>({.use = "login",
                                     .short_help = "Authenticate CLI with your Lumendra account",
                                     .example = "  tarvo login\n  tarvo login --password-stdin --json",
                                     .dry_run_message = "Login simulated. No session was saved locally.",
                                     // The customer signs in at a terminal; an agent never holds the password.
                                     .agent_tool = false,
                                     .wait_label = "Signing in"},
                                    boundTo(context, runLogin));
  loginCmd.boolFlag(login.password_stdin, "password-stdin", 0,
                    "read the password from the next line of standard input instead of the terminal");
  root.addCommand({.use = "logout",
                   .short_help = "Revoke CLI token and remove local session",
                   .agent_help = "Signs the customer out: the shop revokes the session and this machine forgets it. "
                                 "No tool that needs a sign-in works again until the person runs `tarvo login`."
                                 "\n\nExample arguments: {}",
                   .answer = json::schemaOf<api::revokeResponse>,
                   .example = "  tarvo logout\n  tarvo logout --dry-run",
                   .dry_run_message = "Logout simulated. Local credentials were kept unchanged.",
                   .effect = cli::Effect::Settles,
                   // Like signing in, signing out and renewing the session are the customer's.
                   .agent_tool = false,
                   .wait_label = "Signing out"},
                  boundTo(context, runLogout));
  root.addCommand({.use = "refresh",
                   .short_help = "Refresh CLI access token using stored refresh token",
                   .agent_help = "Renews the access token with the stored refresh token. Tools renew an expired one "
                                 "by themselves, so this is seldom needed. Without a stored sign-in the person runs "
                                 "`tarvo login`.\n\nExample arguments: {}",
                   .answer = json::schemaOf<RefreshOutcome>,
                   .example = "  tarvo refresh\n  tarvo refresh --json",
                   .dry_run_message = "Token refresh simulated. Local credentials were kept unchanged.",
                   .agent_tool = false,
                   .wait_label = "Renewing the sign-in"},
                  boundTo(context, runRefresh));
  root.addCommand({.use = "session",
                   .short_help = "Show current CLI session (whoami)",
                   .agent_help = "Tells whether this machine is signed in to the shop and as whom: active, the email, "
                                 "the token's kind and expiry. Check it before tools that need a sign-in; when it is "
                                 "missing, the person runs `tarvo login` in a terminal.\n\nExample arguments: {}",
                   .answer = json::schemaOf<api::introspectResponse>,
                   .example = "  tarvo session\n  tarvo session --json",
                   .aliases = {"whoami"},
                   .wait_label = "Loading the session"},
                  boundTo(context, runSession));
}

}  // namespace tarvo::cmd
