/*
 * Hands out and ends the tokens a client signs in with. new_session stores a session without an
 * account, login attaches an account to that same row and issues a refresh token, and refresh
 * trades a refresh token for a new pair. Sessions and refresh tokens store a SHA-256 hash of the
 * token, and family and version tie together what came from one sign-in. The password check is
 * split: prepare_login hashes outside the database lock, and login compares the result under it.
 */
#include "auth.h"
#include "credentials.h"
#include "sign_in_throttle.h"
#include "sqlite_db.h"
#include "time_text.h"

namespace tarvo::shop {
namespace {

constexpr const char* kAccessPrefix = "lmd_at_";
constexpr const char* kRefreshPrefix = "lmd_rt_";
constexpr const char* kScopes = "catalog cart checkout orders account wishlist";

// An empty account_id marks a pending session, one that has not signed in. After login, family is
// the id of the session row that signed in, and version starts at 1 and grows by one with each
// refresh.
struct Session {
  int64_t id = 0;
  std::optional<int64_t> account_id;
  int64_t family = 0;
  int64_t version = 0;
  int64_t created_at = 0;
  int64_t expires_at = 0;
};

// A session that is neither revoked nor expired, signed in or not.
std::optional<Session> live_session(ShopContext& context, std::string_view bearer) {
  // Requests without a token stop here, before hashing or a query.
  if (bearer.empty()) return std::nullopt;
  // The comparison is strict, so a token whose expires_at equals the current second is already
  // dead.
  Statement row = context.db.query(
      "SELECT id, account_id, family, version, created_at, expires_at FROM sessions "
      "WHERE token_hash = ?1 AND revoked = 0 AND expires_at > ?2",
      sha256_hex(bearer), context.now());
  if (!row.next()) return std::nullopt;
  Session session{row.integer(0), std::nullopt, row.integer(2), row.integer(3), row.integer(4), row.integer(5)};
  // Keeping NULL apart as an empty optional is what lets callers tell a pending session from a
  // signed-in one.
  if (!row.is_null(1)) session.account_id = row.integer(1);
  return session;
}

Reply token_refused() { return failure(401, "access token is missing, expired or revoked"); }

struct IssuedTokens {
  std::string access;
  std::string refresh;
  int64_t refresh_expires_at = 0;
};

// Issues a refresh token for the sign-in `family` at `version`.
std::string issue_refresh(ShopContext& context, int64_t account_id, int64_t family, int64_t version,
                          int64_t& expires_at) {
  // The row gets just the hash, so the returned string is the one chance to pass the token on to
  // the client.
  std::string token = new_token(kRefreshPrefix);
  // Counted from now, so a rotated token gets a full lifetime of its own and does not inherit what
  // was left of the previous one. The caller receives the same value that is stored.
  expires_at = context.now() + context.settings.refresh_ttl_seconds;
  context.db.run(
      "INSERT INTO refresh_tokens(token_hash, account_id, family, version, created_at, "
      "expires_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      sha256_hex(token), account_id, family, version, context.now(), expires_at);
  return token;
}

Json user_summary(Database& db, int64_t account_id) {
  Statement row = db.query(
      "SELECT a.email, a.name, a.phone, a.address, "
      "  (SELECT d.address || ', ' || d.city || ' ' || d.postal_code FROM addresses d "
      "   WHERE d.account_id = a.id AND d.is_default = 1) "
      "FROM accounts a WHERE a.id = ?1",
      account_id);
  if (!row.next()) return Json::object();
  // The subquery yields NULL when the account has no default address, and the address kept on the
  // account itself is used instead.
  const std::string shipping = row.is_null(4) ? row.text(3) : row.text(4);
  return Json{{"email", row.text(0)}, {"name", row.text(1)}, {"phone", row.text(2)}, {"address", shipping}};
}

// Tokens past their end are of no further use; dropping them a day later
// keeps a long-running server's tables small. A batch at a time, so that a
// backlog never holds the database lock for long: each new session clears
// far more than it adds.
constexpr int kForgetBatch = 100;

void forget_expired(ShopContext& context) {
  const int64_t horizon = context.now() - 86400;
  // The batch limit sits in a subquery because SQLite accepts LIMIT directly on DELETE only when
  // built with that option. The lookups already refuse expired rows, so removing them changes no
  // answer a client gets.
  context.db.run("DELETE FROM sessions WHERE id IN (SELECT id FROM sessions WHERE expires_at < ?1 LIMIT ?2)", horizon,
                 kForgetBatch);
  context.db.run(
      "DELETE FROM refresh_tokens WHERE id IN (SELECT id FROM refresh_tokens WHERE expires_at < ?1 LIMIT ?2)", horizon,
      kForgetBatch);
}

// A session that has not signed in costs a row and proves nothing: past the
// cap the oldest of them give way, so asking for sessions in a loop cannot
// grow the table.
void keep_pending_within_cap(ShopContext& context) {
  // With a cap of 1000, OFFSET skips the 1000 newest pending rows and picks the next one; that row
  // and the older ones go. With 1000 or fewer the subquery is NULL and nothing is deleted.
  // Signed-in sessions have an account and are not touched.
  context.db.run(
      "DELETE FROM sessions WHERE account_id IS NULL AND id <= "
      "(SELECT id FROM sessions WHERE account_id IS NULL ORDER BY id DESC LIMIT 1 OFFSET ?1)",
      context.settings.max_pending_sessions);
}

// The token is made first so that a failure leaves the tables as they were. The cap is applied
// after the insert so that the new row is counted too.
Reply new_session(ShopContext& context, const ApiRequest&) {
  const std::string token = new_token(kAccessPrefix);
  if (token.empty()) return failure(500, "cannot create a session token");
  forget_expired(context);
  context.db.run("INSERT INTO sessions(token_hash, created_at, expires_at) VALUES (?1, ?2, ?3)", sha256_hex(token),
                 context.now(), context.now() + context.settings.pending_session_ttl_seconds);
  keep_pending_within_cap(context);
  return success({{"token", token}});
}

// The stored hash of an account, or a stand-in so that an unknown address
// costs the same time as a wrong password.
std::pair<std::optional<int64_t>, PasswordHash> stored_password(ShopContext& context, const std::string& email) {
  // Trimmed here because required_text returns the value as sent.
  Statement row = context.db.query(
      "SELECT id, password_salt, password_hash, password_iterations FROM accounts WHERE email = ?1", trim(email));
  if (row.next()) {
    return {row.integer(0), PasswordHash{row.text(1), row.text(2), static_cast<int>(row.integer(3))}};
  }
  return {std::nullopt, PasswordHash{std::string(32, '0'), std::string(64, '0'), context.settings.password_iterations}};
}

// The slow half of a sign-in, for a live session that has not signed in:
// the password hashed outside the database lock.
std::optional<Reply> prepare_login(Preparation& preparation, ApiRequest& request) {
  Fields fields(request.body);
  const std::string email = fields.required_text("email");
  const std::string password = fields.text("password");
  // Bad fields are not answered here: letting the request through leaves login to give the 400, so
  // the wording lives in one place.
  if (fields.error()) return std::nullopt;
  std::optional<Session> session;
  PasswordHash stored;
  // Both lookups share one short hold of the lock. The results are copied out, so the hashing
  // below needs no database.
  const bool read = preparation.read([&](ShopContext& context) {
    session = live_session(context, request.bearer);
    stored = stored_password(context, email).second;
  });
  if (!read) return failure(500, "internal database error");
  // A dead or already signed-in session skips the costly hashing, and login then refuses it with
  // 401 or 409.
  if (!session || session->account_id) return std::nullopt;
  return hash_presented_password(preparation, request, email, password, stored);
}

Reply login(ShopContext& context, const ApiRequest& request) {
  // Looked up again because the lock was released after the preparation, and the session may have
  // expired or signed in meanwhile.
  const auto session = live_session(context, request.bearer);
  if (!session) return failure(401, "CLI session token is missing or expired; request one from session.php");
  if (session->account_id) return failure(409, "this CLI session is already signed in");
  Fields fields(request.body);
  const std::string email = fields.required_text("email");
  fields.text("password");  // its type is checked here; the preparation hashed it
  if (fields.error()) return failure(400, *fields.error());
  const auto [account_id, stored] = stored_password(context, email);
  // The comparison stands first so that it runs for an unknown address as well and settles the
  // throttle's check. Swapping the operands would leave that attempt unsettled. Both cases get the
  // same reply.
  if (!presented_password_matches(context, request, stored) || !account_id) {
    return failure(403, "invalid email or password");
  }
  // The client keeps the token it already holds; the row behind it gains an account and moves from
  // the pending lifetime to the access one. Session 42 becomes family 42 at version 1, and by
  // default its expiry goes from 900 seconds after creation to 3600 seconds after login.
  context.db.run(
      "UPDATE sessions SET account_id = ?2, family = id, version = 1, expires_at = ?3 "
      "WHERE id = ?1",
      session->id, *account_id, context.now() + context.settings.token_ttl_seconds);
  int64_t refresh_expires_at = 0;
  // Uses the same family and version as the session row, so that revoke can find both through the
  // family.
  const std::string refresh = issue_refresh(context, *account_id, session->id, 1, refresh_expires_at);
  return success({{"message", "Login successful"},
                  {"user", user_summary(context.db, *account_id)},
                  {"refresh_token", refresh},
                  {"refresh_expires_at", iso_time(refresh_expires_at)}});
}

// A pending session is a valid answer here: it is reported with active false and kind cli_session,
// while a dead token gets a 401.
Reply introspect(ShopContext& context, const ApiRequest& request) {
  const auto session = live_session(context, request.bearer);
  if (!session) return token_refused();
  const bool active = session->account_id.has_value();
  const std::string email =
      active ? context.db.text("SELECT email FROM accounts WHERE id = ?1", *session->account_id).value_or("") : "";
  return success({{"active", active},
                  {"token_type", "Bearer"},
                  {"scope", active ? kScopes : ""},
                  {"kind", active ? "cli" : "cli_session"},
                  {"email", email},
                  {"exp", session->expires_at},
                  {"expires_at", iso_time(session->expires_at)},
                  {"created_at", iso_time(session->created_at)},
                  {"version", session->version}});
}

// Ends the whole sign-in: the presented token, every other access token
// refreshed from the same sign-in and its refresh token, so a revoked
// sign-in cannot mint new sessions. A token that never signed in ends alone.
Reply revoke(ShopContext& context, const ApiRequest& request) {
  const auto session = live_session(context, request.bearer);
  if (!session) return token_refused();
  // A pending session has no account, and NULL matches no row.
  context.db.run("UPDATE sessions SET revoked = 1 WHERE id = ?1 OR (account_id = ?2 AND family = ?3)", session->id,
                 session->account_id, session->family);
  // Without this the client could still trade its refresh token for a new access token. For a
  // pending session the account is NULL again, so no row changes.
  context.db.run("UPDATE refresh_tokens SET spent = 1 WHERE account_id = ?1 AND family = ?2", session->account_id,
                 session->family);
  return success({{"message", "Token revoked"}});
}

// Rotates a refresh token: the old one is marked spent and a new access and refresh pair is issued
// in the same family, one version higher. Access tokens issued earlier in the family are left
// alone and last until they expire or are revoked.
Reply refresh(ShopContext& context, const ApiRequest& request) {
  Fields fields(request.body);
  const std::string presented = fields.required_text("refresh_token");
  if (fields.error()) return failure(400, *fields.error());
  Statement row = context.db.query(
      "SELECT id, account_id, family, version FROM refresh_tokens "
      "WHERE token_hash = ?1 AND spent = 0 AND expires_at > ?2",
      sha256_hex(presented), context.now());
  // Unknown, expired and spent tokens share one reply, because the query does not tell them apart.
  if (!row.next()) return failure(401, "refresh token is invalid, expired or already used");
  const int64_t account_id = row.integer(1);
  const int64_t family = row.integer(2);
  const int64_t version = row.integer(3) + 1;
  // The handler runs under the database lock, so of two requests presenting the same token, the
  // second finds it spent.
  context.db.run("UPDATE refresh_tokens SET spent = 1 WHERE id = ?1", row.integer(0));
  const std::string access = new_token(kAccessPrefix);
  context.db.run(
      "INSERT INTO sessions(token_hash, account_id, family, version, created_at, expires_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      sha256_hex(access), account_id, family, version, context.now(),
      context.now() + context.settings.token_ttl_seconds);
  int64_t refresh_expires_at = 0;
  const std::string rotated = issue_refresh(context, account_id, family, version, refresh_expires_at);
  if (access.empty() || rotated.empty()) return failure(500, "cannot create tokens");
  return success({{"token", access}, {"refresh_token", rotated}});
}

// Open to anyone because the handlers check the token themselves: a pending session has to reach
// login, introspect and revoke, and authenticate would turn it away. Login alone has a
// preparation, for its slow hashing.
constexpr Route kRoutes[] = {
    {"GET", "session.php", Access::anyone, new_session},
    {"POST", "login.php", Access::anyone, login, Lock::database, prepare_login},
    {"GET", "introspect.php", Access::anyone, introspect},
    {"POST", "revoke.php", Access::anyone, revoke},
    {"POST", "refresh.php", Access::anyone, refresh},
};

}  // namespace

std::optional<Caller> authenticate(ShopContext& context, std::string_view bearer) {
  const auto session = live_session(context, bearer);
  // A pending session is live but has no account, so it does not count as a caller.
  if (!session || !session->account_id) return std::nullopt;
  return Caller{*session->account_id, session->family};
}

// Both tables have to be covered: a refresh token left unspent could bring back a sign-in whose
// sessions were revoked. Rows of the caller's own family are skipped, so the client making the
// change stays signed in.
void revoke_other_sign_ins(ShopContext& context, const Caller& caller) {
  context.db.run("UPDATE sessions SET revoked = 1 WHERE account_id = ?1 AND family <> ?2", caller.account_id,
                 caller.family);
  context.db.run("UPDATE refresh_tokens SET spent = 1 WHERE account_id = ?1 AND family <> ?2", caller.account_id,
                 caller.family);
}

std::optional<Reply> hash_presented_password(Preparation& preparation, ApiRequest& request, const std::string& account,
                                             std::string_view password, const PasswordHash& stored) {
  auto admission = preparation.throttle().admit(account, request.client_address, preparation.now());
  // Without a check to hold, the attempt was not admitted, and the wait goes out both in the
  // message and as Retry-After.
  if (!admission.check) {
    const int64_t wait = admission.wait_seconds;
    Reply refusal = failure(429, "too many password attempts; try again in " + std::to_string(wait) + " s");
    refusal.retry_after_seconds = wait;
    return refusal;
  }
  // The request owns the check from here on, so it lives until the handler settles it.
  request.password_check = std::move(admission.check);
  // Hashing follows the stored entry, so that the two results can be compared directly in the
  // handler.
  request.presented_password = hash_like(password, stored);
  return std::nullopt;
}

bool presented_password_matches(ShopContext& context, const ApiRequest& request, const PasswordHash& stored) {
  // No presented password means that the preparation let the request through without hashing, and
  // this counts as a mismatch.
  const bool matches = request.presented_password && same_hash(*request.presented_password, stored);
  // In that case there is no check to settle either, so the throttle's counts stay as they are.
  if (request.password_check) request.password_check->settle(matches, context.now());
  return matches;
}

std::span<const Route> auth_routes() { return kRoutes; }

}  // namespace tarvo::shop
