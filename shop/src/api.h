// What every endpoint handler sees and returns: the parsed request, the
// signed-in caller, the shop's state, and a reply under the envelope
// (`ok`, and `error` on failure).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "credentials.h"
#include "sign_in_throttle.h"

namespace tarvo::shop {

class Database;
class TelemetryLog;

using Json = nlohmann::ordered_json;

struct Reply {
  int status = 200;
  Json body;
  int64_t retry_after_seconds = 0;  // sent as Retry-After when positive
};

// `payload` must be an object; `ok` true is put in front of its members.
Reply success(Json payload = Json::object());
Reply failure(int status, std::string_view message);

// The account behind a valid access token.
struct Caller {
  int64_t account_id = 0;
  int64_t family = 0;  // one sign-in and every token refreshed from it
};

struct ApiRequest {
  std::string endpoint;                           // relative to the API base, e.g. "cart/add.php"
  std::multimap<std::string, std::string> query;  // decoded query parameters
  Json body = Json::object();                     // empty object when no body was sent
  std::string bearer;                             // from the Authorization header; may be empty
  std::string client_address;                     // the peer's IP address
  Caller caller;                                  // set on routes that need a sign-in
  // Set by a route's preparation: the password the caller presented, hashed
  // like the stored one (see hash_like), the sign-in throttle's place for
  // that check, and a new password's hash.
  std::optional<PasswordHash> presented_password;
  std::unique_ptr<PasswordCheck> password_check;
  std::optional<PasswordHash> new_password;

  // The first value of a query parameter, or an empty string.
  std::string param(const std::string& name) const;
};

struct ShopSettings {
  int64_t token_ttl_seconds = 3600;
  int64_t refresh_ttl_seconds = 30 * 24 * 3600;
  int64_t pending_session_ttl_seconds = 15 * 60;
  int64_t max_pending_sessions = 1000;
  int password_iterations = 120000;
  std::string web_base;  // the shop's website, for product and collection links
};

struct ShopContext {
  Database& db;
  const ShopSettings& settings;
  TelemetryLog& telemetry;
  SignInThrottle& throttle;
  std::function<int64_t()> clock;
  int64_t now() const { return clock(); }
};

using Handler = Reply (*)(ShopContext&, const ApiRequest&);

// What a route's preparation works with. It runs before the request takes
// the database lock, so slow work there (hashing a password) holds up no
// other request; it reaches the database only through `read`.
class Preparation {
 public:
  Preparation(ShopContext& context, std::mutex& database_lock) : context_(context), database_lock_(database_lock) {}

  // Runs `look_up` holding the database lock, outside any transaction, for
  // the short reads the slow work needs. False when a statement failed.
  bool read(const std::function<void(ShopContext&)>& look_up);
  const ShopSettings& settings() const { return context_.settings; }
  SignInThrottle& throttle() const { return context_.throttle; }
  int64_t now() const { return context_.now(); }

 private:
  ShopContext& context_;
  std::mutex& database_lock_;
};

// Runs before the handler, without the database lock; a reply ends the
// request there. The handler checks again whatever it relies on.
using Prepare = std::optional<Reply> (*)(Preparation&, ApiRequest&);

enum class Access { anyone, signed_in };
// `database`: the handler runs holding the shop-wide database lock, inside
// a transaction. `none`: it touches no table and runs without either, at
// once; only for routes open to anyone.
enum class Lock { database, none };

struct Route {
  std::string_view method;
  std::string_view endpoint;
  Access access;
  Handler handler;
  Lock lock = Lock::database;
  Prepare prepare = nullptr;
};

// Route tables of the endpoint families.
std::span<const Route> auth_routes();
std::span<const Route> catalog_routes();
std::span<const Route> compare_routes();
std::span<const Route> cart_routes();
std::span<const Route> order_routes();
std::span<const Route> account_routes();
std::span<const Route> address_routes();
std::span<const Route> wishlist_routes();
std::span<const Route> pump_routes();
std::span<const Route> telemetry_routes();

// Parses a request body: a JSON object, not nested deeper than the shop
// accepts. The error text is meant for the client.
std::optional<Json> parse_object(std::string_view text, std::string& error);

// Reads members of a JSON body with their types checked. The first problem
// is kept and reported by `error`; reads after it return empty values.
class Fields {
 public:
  explicit Fields(const Json& body) : body_(body) {}

  // Absent or null reads as empty.
  std::string text(const char* key);
  // Absent, null or blank is an error.
  std::string required_text(const char* key);
  int64_t integer(const char* key, int64_t fallback = 0);
  int64_t required_integer(const char* key);

  const std::optional<std::string>& error() const { return error_; }

 private:
  const Json* member(const char* key);
  void fail(std::string message);

  const Json& body_;
  std::optional<std::string> error_;
};

// A query parameter as a whole number; `fallback` when absent or empty,
// nothing when it is not a number.
std::optional<int64_t> query_integer(const ApiRequest& request, const std::string& name, int64_t fallback);

std::string trim(std::string_view text);
std::string lower(std::string_view text);
// "Rp 1.250.000"
std::string rupiah_text(int64_t amount);

}  // namespace tarvo::shop
