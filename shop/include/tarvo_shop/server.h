// The local stand-in for the shop's HTTP JSON API: a real database, real
// sign-in and real errors, served on a loopback port.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvo::shop {

inline constexpr const char* kDefaultDemoEmail = "demo@lumendra.test";
inline constexpr const char* kDefaultDemoPassword = "demo12345";
inline constexpr const char* kApiPath = "/api/v1/cli";

struct AccountSettings {
  std::string email;
  std::string password;
  std::string name;
};

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 0;  // 0 picks a free port
  // SQLite file, created and filled on first use; empty for a private
  // temporary database that disappears when the server stops.
  std::string db_path;
  int64_t token_ttl_seconds = 3600;
  int64_t refresh_ttl_seconds = 30 * 24 * 3600;
  // The demo account comes with addresses, orders, vouchers, a balance and
  // a wishlist; further accounts start empty.
  AccountSettings demo{kDefaultDemoEmail, kDefaultDemoPassword, "Budi Santoso"};
  std::vector<AccountSettings> extra_accounts;
  // A request must arrive whole within this time from its first byte, or
  // its connection is dropped: slow clients cannot hold the workers.
  int64_t request_timeout_ms = 5000;
  bool enable_faults = false;  // serves /__admin/fault and /__admin/telemetry
  bool log_requests = false;   // one line per request on standard error
  int password_iterations = 120000;
  // Sessions from session.php that have not signed in yet, at most; past
  // it the oldest of them are dropped.
  int64_t max_pending_sessions = 1000;
  // Seconds since the Unix epoch; the system clock when empty. Read from
  // several threads, so a replacement must be thread-safe.
  std::function<int64_t()> clock;
};

class Server {
 public:
  // Opens and, when new, fills the database, then listens and serves on a
  // thread of its own. Returns null with `error` set on failure.
  static std::unique_ptr<Server> start(const ServerOptions& options, std::string& error);

  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  ~Server();

  int port() const;
  // "http://127.0.0.1:PORT/api/v1/cli"
  std::string base_url() const;
  // Stops serving and waits for the requests in progress; safe to repeat.
  void stop();

 private:
  struct State;
  explicit Server(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tarvo::shop
