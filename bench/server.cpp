// Loopback shop stand-in for the benchmarks: answers the search, browse and
// categories endpoints with fixed pages over plain HTTP and over TLS.
//
// Also answers telemetry posts on the plain port, and keeps a third port
// that completes connections but never reads or answers: a stuck collector.
//
// Usage: tarvo_bench_server [--close] CERT_PEM KEY_PEM [ANSWERS_DIR]
// With ANSWERS_DIR, "search.php?q=NAME" answers with ANSWERS_DIR/NAME.json
// when that file exists (the large answers of bench/decode.sh).
// With --close every answer says "Connection: close", so a client has to
// open a new connection per request. "GET /stats" answers with the number of
// client connections seen on that port since the last "GET /stats", counted
// as distinct client ports (the kernel does not hand a just-closed port's
// connection out again within one load).
// Prints "http PORT", "https PORT" and "silent PORT" once all sockets listen
// on 127.0.0.1, then serves until SIGINT or SIGTERM.

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

namespace {

constexpr const char* kSearchPath = "/api/v1/cli/search.php";
constexpr const char* kSearchPage =
    R"({"ok":true,"query":"drill","page":1,"results":[{"id":"TM279","name":"Bor Listrik","brand":"Makita",)"
    R"("type":"HP1630","price":450000,"status":"24","specs_summary":["13 mm"]}]})";
constexpr const char* kBrowsePage =
    R"({"ok":true,"page":1,"per_page":5,"total":1,"has_more":false,"sort":"popular","kat":"","results":[)"
    R"({"id":"TM279","name":"Bor Listrik","brand":"Makita","type":"HP1630","price":450000,"status":"24"}]})";
constexpr const char* kCategoriesPage =
    R"({"ok":true,"scope":"top","items":[{"kat":"A1","name":"Perkakas","child_count":0,"product_count":1}]})";

// The client ports one server saw since the last look.
class ConnectionCounter {
 public:
  void saw(int port) {
    std::lock_guard lock(mutex_);
    ports_.insert(port);
  }
  size_t take() {
    std::lock_guard lock(mutex_);
    size_t count = ports_.size();
    ports_.clear();
    return count;
  }

 private:
  std::mutex mutex_;
  std::set<int> ports_;
};

void answerWith(httplib::Server& server, const char* path, const char* body) {
  server.Get(path, [body](const httplib::Request&, httplib::Response& response) {
    response.set_content(body, "application/json");
  });
}

// The answer file named by the query, or empty.
std::string answerFile(const std::string& dir, const std::string& name) {
  if (dir.empty() || name.empty() ||
      name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") != std::string::npos)
    return {};
  std::ifstream in(dir + "/" + name + ".json", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void serveShop(httplib::Server& server, const std::string& answers, ConnectionCounter& counter, bool close) {
  server.Get(kSearchPath, [answers](const httplib::Request& request, httplib::Response& response) {
    std::string file = answerFile(answers, request.get_param_value("q"));
    response.set_content(file.empty() ? std::string(kSearchPage) : std::move(file), "application/json");
  });
  answerWith(server, "/api/v1/cli/browse.php", kBrowsePage);
  answerWith(server, "/api/v1/cli/categories.php", kCategoriesPage);
  server.Get("/stats", [&counter](const httplib::Request&, httplib::Response& response) {
    response.set_content("connections " + std::to_string(counter.take()) + "\n", "text/plain");
  });
  // Every request but the look at the count itself.
  server.set_pre_routing_handler([&counter](const httplib::Request& request, httplib::Response&) {
    if (request.path != "/stats") counter.saw(request.remote_port);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // One request per connection: the server answers "Connection: close".
  if (close) server.set_keep_alive_max_count(1);
  server.Post("/api/v1/cli/telemetry.php", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"ok":true})", "application/json");
  });
  // Every benchmarked client sends one request and leaves; without this the
  // reply waits for Nagle's delayed ACK and the timings measure the kernel.
  server.set_tcp_nodelay(true);
  // stop() waits for idle keep-alive connections to time out.
  server.set_keep_alive_timeout(1);
}

// Listens without ever accepting: the kernel completes the handshake and
// buffers the request, and no answer ever comes.
int silentListener() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 1024) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return -1;
  return ntohs(address.sin_port);
}

// Blocked before any thread starts so that only sigwait below sees them and
// the servers can be stopped outside a signal handler.
sigset_t blockStopSignals() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  return stop;
}

}  // namespace

int main(int argc, char** argv) {
  const char* program = argv[0];
  const bool close = argc > 1 && std::string_view(argv[1]) == "--close";
  if (close) {
    --argc;
    ++argv;
  }
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s [--close] CERT_PEM KEY_PEM [ANSWERS_DIR]\n", program);
    return 2;
  }
  sigset_t stop = blockStopSignals();
  httplib::Server plain;
  httplib::SSLServer secure(argv[1], argv[2]);
  if (!secure.is_valid()) {
    std::fprintf(stderr, "cannot use certificate %s with key %s\n", argv[1], argv[2]);
    return 1;
  }
  const std::string answers = argc == 4 ? argv[3] : "";
  ConnectionCounter plain_connections, secure_connections;
  serveShop(plain, answers, plain_connections, close);
  serveShop(secure, answers, secure_connections, close);
  int plain_port = plain.bind_to_any_port("127.0.0.1");
  int secure_port = secure.bind_to_any_port("127.0.0.1");
  int silent_port = silentListener();
  if (plain_port < 0 || secure_port < 0 || silent_port < 0) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
    return 1;
  }
  std::thread plain_thread([&] { plain.listen_after_bind(); });
  std::thread secure_thread([&] { secure.listen_after_bind(); });
  std::printf("http %d\nhttps %d\nsilent %d\n", plain_port, secure_port, silent_port);
  std::fflush(stdout);

  int received = 0;
  sigwait(&stop, &received);
  plain.stop();
  secure.stop();
  plain_thread.join();
  secure_thread.join();
  return 0;
}
