/*
 * Runs the shop's HTTP service: Server::start opens the database, makes sure the accounts exist,
 * binds the port and returns once the listener thread is running. An API request goes through
 * serve_api, which looks up the route, applies injected faults, checks method and body, runs the
 * route's preparation and then its handler, and encodes the reply as JSON. Requests share one
 * State, whose db_mutex serialises the handlers that use the database. The HTTP handlers and the
 * listener thread keep a pointer to that State, so stop has to join the listener before the State
 * is destroyed.
 */
#include "tarvo_shop/server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "api.h"
#include "auth.h"
#include "connection.h"
#include "faults.h"
#include "sign_in_throttle.h"
#include "sqlite_db.h"
#include "store.h"
#include "telemetry_log.h"

#ifndef TARVO_SHOP_WEB_HOST
#define TARVO_SHOP_WEB_HOST "www.lumendra.co.id"
#endif

namespace tarvo::shop {
namespace {

constexpr size_t kWorkerThreads = 16;
// Every request body, as sent and once decoded (gzip, deflate, brotli).
constexpr size_t kMaxBodyBytes = 1 << 20;
constexpr const char* kAdminPath = "/__admin";

int64_t system_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string bearer_of(const httplib::Request& request) {
  const std::string header = trim(request.get_header_value("Authorization"));
  // The scheme is matched in any case. Another scheme, or none, gives an empty token, which
  // run_route hands to authenticate on signed-in routes.
  if (header.size() < 7 || lower(header.substr(0, 7)) != "bearer ") return {};
  return trim(header.substr(7));
}

void write(httplib::Response& response, const RawResponse& raw) {
  response.status = raw.status;
  response.set_content(raw.body, raw.content_type.c_str());
}

RawResponse encode(const Reply& reply) {
  // Invalid UTF-8 is replaced because the default error handler would throw on it and lose the
  // reply.
  return {reply.status, reply.body.dump(-1, ' ', false, Json::error_handler_t::replace)};
}

// Words for the answers the HTTP layer gives before any handler runs.
const char* refusal_text(int status) {
  switch (status) {
    case 400: return "malformed HTTP request";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 413: return "request body too large";
    case 414: return "request URI too long";
    default: return "request refused";
  }
}

// Reads a request body through the library's decoder, stopping as soon as
// the decoded bytes pass the limit: a small compressed body cannot inflate
// past it. The body as sent was held to the limit before it arrived here.
std::optional<Reply> read_body(const httplib::Request& request, const httplib::Response& response,
                               const httplib::ContentReader& reader, std::string& body) {
  if (request.is_multipart_form_data()) return failure(415, "multipart bodies are not accepted");
  bool too_large = false;
  const bool read = reader([&](const char* data, size_t size) {
    // body never exceeds the limit, so the subtraction cannot wrap. With 1000000 bytes held, 48576
    // more still fit into 1048576 and 48577 do not.
    too_large = size > kMaxBodyBytes - body.size();
    if (!too_large) body.append(data, size);
    return !too_large;
  });
  // Tested before read, because stopping the receiver also makes the reader report failure, and
  // the 413 would be lost.
  if (too_large) return failure(413, refusal_text(413));
  if (!read) return failure(response.status >= 400 ? response.status : 400, "request body cannot be decoded");
  return std::nullopt;
}

// A handler for methods with a body: the library hands the body over
// through a reader, which read_body holds to the limit.
template <class Serve>
httplib::Server::HandlerWithContentReader with_body(Serve serve) {
  // serve is captured by copy: install_handlers passes in local lambdas, and the handler outlives
  // that call.
  return [serve](const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader) {
    std::string body;
    if (auto refusal = read_body(request, response, reader, body)) return write(response, encode(*refusal));
    serve(request, body, response);
  };
}

std::map<std::string, const Route*, std::less<>> route_table() {
  std::map<std::string, const Route*, std::less<>> table;
  for (auto family : {auth_routes(), catalog_routes(), compare_routes(), cart_routes(), order_routes(),
                      account_routes(), address_routes(), wishlist_routes(), pump_routes(), telemetry_routes()}) {
    // The table stores pointers, so the routes have to outlive it. If two routes share an
    // endpoint, emplace keeps the first.
    for (const Route& route : family) table.emplace(std::string(route.endpoint), &route);
  }
  return table;
}

}  // namespace

// Lives behind a unique_ptr and must stay at one address, because the handlers, the listener
// thread and the clock in each context hold its pointer.
struct Server::State {
  ServerOptions options;
  ShopSettings settings;
  Database db;
  std::mutex db_mutex;  // one request at a time talks to the database
  FaultInjector faults;
  TelemetryLog telemetry;
  SignInThrottle throttle;
  GatedServer http;
  std::map<std::string, const Route*, std::less<>> routes = route_table();
  std::thread listener;
  int port = 0;
  std::once_flag stopped;

  int64_t now() const { return options.clock ? options.clock() : system_seconds(); }
  ShopContext context() {
    return {db, settings, telemetry, throttle, [this] { return now(); }};
  }

  std::optional<std::string> open();
  std::optional<std::string> listen();
  void install_handlers();
  void serve_api(const httplib::Request& request, const std::string& body, httplib::Response& response);
  std::optional<Reply> prepare(const Route& route, ApiRequest& api);
  Reply run_route(const Route& route, ApiRequest& api);
  std::optional<Reply> read_request(const httplib::Request& request, const std::string& body, const Route& route,
                                    ApiRequest& api);
  void serve_admin(const httplib::Request& request, const std::string& body, httplib::Response& response);
};

// Returns the first problem, or nothing on success. The accounts come last because they are
// written through the opened and prepared database. No lock is taken, as the listener thread does
// not exist yet.
std::optional<std::string> Server::State::open() {
  settings.token_ttl_seconds = options.token_ttl_seconds;
  settings.refresh_ttl_seconds = options.refresh_ttl_seconds;
  settings.password_iterations = options.password_iterations;
  settings.max_pending_sessions = options.max_pending_sessions;
  settings.web_base = std::string("https://") + TARVO_SHOP_WEB_HOST;
  if (auto error = db.open(options.db_path)) return error;
  if (auto error = prepare_database(db)) return error;
  std::vector<NewAccount> accounts = {{options.demo.email, options.demo.password, options.demo.name, true}};
  for (const AccountSettings& extra : options.extra_accounts) {
    accounts.push_back({extra.email, extra.password, extra.name.empty() ? extra.email : extra.name, false});
  }
  for (const NewAccount& account : accounts) {
    std::string error;
    if (!ensure_account(db, account, options.password_iterations, now(), error)) return error;
  }
  return std::nullopt;
}

std::optional<Reply> Server::State::read_request(const httplib::Request& request, const std::string& body,
                                                 const Route& route, ApiRequest& api) {
  api.query = {request.params.begin(), request.params.end()};
  api.bearer = bearer_of(request);
  api.client_address = request.remote_addr;
  // Checked before the body is parsed, so a wrong method gets a 405 naming the right one even if
  // its body is malformed.
  if (request.method != route.method) {
    return failure(
        405, "method " + request.method + " is not allowed for " + api.endpoint + "; use " + std::string(route.method));
  }
  // A blank POST body is accepted and leaves api.body as constructed; the bodies of other methods
  // are ignored.
  if (request.method == "POST" && !trim(body).empty()) {
    std::string problem;
    auto parsed = parse_object(body, problem);
    if (!parsed) return failure(400, problem);
    api.body = std::move(*parsed);
  }
  return std::nullopt;
}

// Runs the route's preparation, if it has one, before the database lock is
// taken; a reply from it answers the request.
std::optional<Reply> Server::State::prepare(const Route& route, ApiRequest& api) {
  if (!route.prepare) return std::nullopt;
  ShopContext shop = context();
  // The mutex is handed over unlocked. api.caller is not set at this point, since run_route
  // authenticates later.
  Preparation preparation(shop, db_mutex);
  return route.prepare(preparation, api);
}

// Runs a handler inside one transaction, holding the database lock: kept
// when the answer is a success, rolled back when it is a refusal or a
// statement failed. A route that touches no table runs with neither.
Reply Server::State::run_route(const Route& route, ApiRequest& api) {
  ShopContext context = this->context();
  // Returns before the access check below, so a route whose handler relies on api.caller must not
  // use Lock::none.
  if (route.lock == Lock::none) return route.handler(context, api);
  // Declared before the transaction and therefore released after it: on an early return or an
  // exception the rollback still happens under the lock.
  std::lock_guard lock(db_mutex);
  Transaction transaction(db);
  if (route.access == Access::signed_in) {
    const auto caller = authenticate(context, api.bearer);
    if (!caller) return failure(401, "sign-in required: access token is missing, expired or revoked");
    api.caller = *caller;
  }
  Reply reply = route.handler(context, api);
  // A failed statement outranks the handler's answer: even a 200 becomes a 500, and leaving
  // without a commit undoes the writes.
  if (auto error = db.take_error()) {
    std::fprintf(stderr, "tarvo-shop: database error on %s: %s\n", api.endpoint.c_str(), error->c_str());
    return failure(500, "internal database error");
  }
  if (reply.status >= 400) return reply;
  transaction.commit();
  // The commit itself can fail, so success is reported only after this second look.
  if (auto error = db.take_error()) {
    std::fprintf(stderr, "tarvo-shop: cannot commit %s: %s\n", api.endpoint.c_str(), error->c_str());
    return failure(500, "internal database error");
  }
  return reply;
}

void Server::State::serve_api(const httplib::Request& request, const std::string& body, httplib::Response& response) {
  ApiRequest api;
  api.endpoint = request.matches.size() > 1 ? request.matches[1].str() : "";
  const auto found = routes.find(api.endpoint);
  if (found == routes.end()) return write(response, encode(failure(404, "unknown endpoint: " + api.endpoint)));
  // Faults act before the method, token or body is looked at and before db_mutex is taken, so a
  // delayed or hanging request does not keep others from the database.
  const FaultAction fault = options.enable_faults ? faults.take(api.endpoint) : FaultAction{};
  if (fault.latency_ms > 0 && !faults.pause(std::chrono::milliseconds(fault.latency_ms))) {
    return write(response, encode(failure(503, "server is stopping")));
  }
  if (fault.hang) {
    // The result is ignored: the answer is a 504 whether the time ran out or the pause was cut
    // short.
    faults.pause(faults.hang_duration());
    return write(response, encode(failure(504, "request was held by the hang fault")));
  }
  if (fault.unauthorized) {
    return write(response, encode(failure(401, "access token expired (injected fault)")));
  }
  const Route& route = *found->second;
  Reply reply;
  if (auto refusal = read_request(request, body, route, api)) {
    reply = std::move(*refusal);
  } else if (auto prepared = prepare(route, api)) {
    reply = std::move(*prepared);
  } else {
    reply = run_route(route, api);
  }
  RawResponse raw = encode(reply);
  // Applied after run_route has committed, so a client can receive a spoiled reply to a change
  // that was in fact made.
  spoil(fault.malformed, raw);
  write(response, raw);
  if (reply.retry_after_seconds > 0) response.set_header("Retry-After", std::to_string(reply.retry_after_seconds));
}

void Server::State::serve_admin(const httplib::Request& request, const std::string& body, httplib::Response& response) {
  const std::string what = request.matches.size() > 1 ? request.matches[1].str() : "";
  // Stands unless a branch below matches both name and method, so a wrong method gives 404 here,
  // not 405.
  Reply reply = failure(404, "unknown admin endpoint");
  if (what == "telemetry" && request.method == "GET") {
    reply = success({{"events", telemetry.events()}});
  } else if (what == "fault" && request.method == "GET") {
    reply = success({{"faults", faults.describe()}});
  } else if (what == "fault" && request.method == "POST") {
    std::string problem;
    auto requested = parse_object(trim(body).empty() ? "{}" : body, problem);
    if (requested) {
      if (auto refused = faults.configure(*requested)) problem = *refused;
    }
    // The outcome rests on problem being empty, so parse_object has to fill it whenever it returns
    // nothing.
    reply = problem.empty() ? success({{"faults", faults.describe()}}) : failure(400, problem);
  }
  write(response, encode(reply));
}

void Server::State::install_handlers() {
  const std::string api_pattern = std::string(kApiPath) + "/(.*)";
  const auto api = [this](const httplib::Request& q, const std::string& body, httplib::Response& r) {
    serve_api(q, body, r);
  };
  const auto api_without_body = [api](const httplib::Request& q, httplib::Response& r) { api(q, q.body, r); };
  http.Get(api_pattern, api_without_body).Options(api_pattern, api_without_body);
  // Methods that a route does not accept are registered too, so that such a request reaches
  // read_request and gets the 405 that names the right method.
  http.Post(api_pattern, with_body(api)).Put(api_pattern, with_body(api));
  http.Patch(api_pattern, with_body(api)).Delete(api_pattern, with_body(api));
  if (options.enable_faults) {
    const std::string admin_pattern = std::string(kAdminPath) + "/(.*)";
    const auto admin = [this](const httplib::Request& q, const std::string& body, httplib::Response& r) {
      serve_admin(q, body, r);
    };
    http.Get(admin_pattern, [admin](const httplib::Request& q, httplib::Response& r) { admin(q, q.body, r); });
    http.Post(admin_pattern, with_body(admin));
  }
  // Answers that no handler wrote (unknown paths, oversized bodies) still
  // carry the envelope.
  http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
    // A body means a handler has already answered, for example with a 401 and its own message,
    // which the general wording must not replace.
    if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    write(response, encode(failure(response.status, refusal_text(response.status))));
    return httplib::Server::HandlerResponse::Handled;
  }));
  http.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
    write(response, encode(failure(500, "internal server error")));
  });
  if (options.log_requests) {
    // The path only: query strings and bodies stay out of the log, and so
    // do the Authorization header and every password.
    http.set_logger([](const httplib::Request& request, const httplib::Response& response) {
      std::fprintf(stderr, "tarvo-shop: %s %s -> %d\n", request.method.c_str(), request.path.c_str(), response.status);
    });
  }
}

std::optional<std::string> Server::State::listen() {
  ConnectionLimits limits;
  limits.request_deadline = std::chrono::milliseconds(options.request_timeout_ms);
  // The same number bounds a body twice: here as sent, with chunk framing counted, and in
  // read_body after decoding.
  limits.framing.max_body_bytes = kMaxBodyBytes;
  limits.workers = kWorkerThreads;
  http.set_limits(limits);
  http.set_keep_alive_timeout(1);
  http.set_socket_options([](socket_t sock) {
    int yes = 1;
    // Lets a restarted server bind its port while connections of the previous run are still in
    // TIME_WAIT.
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  install_handlers();
  // port keeps what bind returned, which port() and base_url report. A failure returns before the
  // listener thread exists, so there is nothing to join.
  port = http.bind(options.host, options.port);
  if (port <= 0) return "cannot listen on " + options.host + ":" + std::to_string(options.port);
  listener = std::thread([this] { http.listen_after_bind(); });
  // A stop that came before the loop runs would be lost, so start returns
  // only once the server accepts connections.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!http.is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!http.is_running()) {
    http.stop();
    // start destroys the State when listen fails, and destroying a thread that is still joinable
    // would terminate the program.
    listener.join();
    return "the listener did not start";
  }
  return std::nullopt;
}

// On failure returns null with the reason in error; on success error is left untouched.
std::unique_ptr<Server> Server::start(const ServerOptions& options, std::string& error) {
  auto state = std::make_unique<State>();
  state->options = options;
  if (auto problem = state->open()) {
    error = *problem;
    return nullptr;
  }
  if (auto problem = state->listen()) {
    error = *problem;
    return nullptr;
  }
  return std::unique_ptr<Server>(new Server(std::move(state)));
}

Server::Server(std::unique_ptr<State> state) : state_(std::move(state)) {}

Server::~Server() { stop(); }

int Server::port() const { return state_->port; }

std::string Server::base_url() const {
  // Appending "/" and an endpoint to this gives a path that the pattern in install_handlers
  // matches.
  return "http://" + state_->options.host + ":" + std::to_string(state_->port) + kApiPath;
}

void Server::stop() {
  // call_once lets the destructor call stop again after an explicit call, and a concurrent caller
  // waits for the first to finish. It must not run on the listener thread, which would then join
  // itself.
  std::call_once(state_->stopped, [this] {
    // Comes before the HTTP server's stop because a handler may be sitting in faults.pause, and
    // the listener is joined only after both.
    state_->faults.stop();
    state_->http.stop();
    if (state_->listener.joinable()) state_->listener.join();
  });
}

}  // namespace tarvo::shop
