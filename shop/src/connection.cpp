#include "connection.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "api.h"

namespace tarvo::shop {
namespace {

using Clock = std::chrono::steady_clock;

// How long a refused client may go on sending (all of it discarded) before
// the connection is dropped: long enough for it to read the refusal rather
// than a reset.
constexpr auto kDrainTime = std::chrono::seconds(1);
// Room for chunk size lines beyond the body limit.
constexpr size_t kFramingSlack = 4096;
constexpr size_t kReadSize = 64 * 1024;

bool wait_for(socket_t sock, short events, Clock::duration limit) {
  const auto until = Clock::now() + limit;
  for (;;) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    pollfd entry{sock, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::clamp<int64_t>(ms, 0, INT_MAX)));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

void address_of(socket_t sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  if ((peer ? ::getpeername(sock, generic, &length) : ::getsockname(sock, generic, &length)) != 0) return;
  std::array<char, NI_MAXHOST> host{};
  std::array<char, NI_MAXSERV> service{};
  if (::getnameinfo(generic, length, host.data(), host.size(), service.data(), service.size(),
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return;
  ip = host.data();
  port = std::atoi(service.data());
}

// One request's bytes, all arrived, for the library to read; its answer
// goes out to the socket. Reading past the request gives an end of stream.
class RequestStream final : public httplib::Stream {
 public:
  RequestStream(socket_t sock, std::string_view request, Clock::duration write_limit)
      : sock_(sock), rest_(request), write_limit_(write_limit) {}

  // The library asked for more than the request held: it framed the
  // request differently, or read a body without a length to its end.
  bool overran() const { return overran_; }

  bool is_readable() const override { return !rest_.empty(); }
  bool is_writable() const override { return wait_for(sock_, POLLOUT, write_limit_); }

  ssize_t read(char* ptr, size_t size) override {
    if (rest_.empty()) {
      overran_ = true;
      return 0;
    }
    const size_t n = std::min(size, rest_.size());
    std::memcpy(ptr, rest_.data(), n);
    rest_.remove_prefix(n);
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t sent;
    while ((sent = ::send(sock_, ptr, size, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return sent;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(sock_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(sock_, false, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  socket_t sock_;
  std::string_view rest_;
  Clock::duration write_limit_;
  bool overran_ = false;
};

const char* reason_phrase(int status) {
  switch (status) {
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    default: return "Bad Request";
  }
}

// The answer to a request refused before it reached a worker, in the
// shop's envelope; the connection ends with it.
std::string refusal_text(int status, const std::string& problem) {
  const std::string body = failure(status, problem).body.dump();
  return "HTTP/1.1 " + std::to_string(status) + " " + reason_phrase(status) +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// Small answers only: they fit the socket's send buffer, so the gate never
// waits for a client to read.
void send_now(socket_t sock, std::string_view text) {
  ::send(sock, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

struct GatedServer::Connection {
  Connection(socket_t socket, const FramingLimits& limits) : sock(socket), framer(limits) {}
  ~Connection() {
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  socket_t sock;
  std::string bytes;  // arrived and not yet answered, from the current request on
  RequestFramer framer;
  Clock::time_point deadline;
  size_t served = 0;      // requests answered
  bool draining = false;  // refused: what still arrives is thrown away
};

// Owns the gate thread and the workers for one run of the library's accept
// loop; the library creates it as that loop's task queue and shuts it down
// when the loop ends.
class GatedServer::Gate final : public httplib::TaskQueue {
 public:
  Gate(GatedServer& server, const ConnectionLimits& limits)
      : server_(server), limits_(limits), workers_(limits.workers), wake_(::eventfd(0, EFD_CLOEXEC)) {
    thread_ = std::thread([this] { run(); });
  }
  ~Gate() override {
    shutdown();
    ::close(wake_);
    server_.gate_ = nullptr;
  }

  // The accept loop passes each new connection as a task that calls
  // process_and_close_socket; running it at once hands the socket over.
  void enqueue(std::function<void()> fn) override { fn(); }

  // Drops every waiting connection and lets the requests being answered
  // finish; safe to repeat.
  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
    }
    wake();
    thread_.join();
    workers_.shutdown();
  }

  // Takes a connection to wait on: a new one, or one back from a worker,
  // whose bytes may hold its next request already.
  void admit(std::shared_ptr<Connection> connection) {
    std::lock_guard lock(mutex_);
    if (stopping_) return;  // dropping the last reference closes it
    admitted_.push_back(std::move(connection));
    wake();
  }

 private:
  void wake() const {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
  }

  void run();
  bool take_admitted(std::vector<std::shared_ptr<Connection>>& waiting);
  bool receive(const std::shared_ptr<Connection>& connection, Clock::time_point now);
  bool examine(const std::shared_ptr<Connection>& connection, Clock::time_point now);
  void refuse(Connection& connection, int status, const std::string& problem, Clock::time_point now);

  GatedServer& server_;
  const ConnectionLimits limits_;
  httplib::ThreadPool workers_;
  const int wake_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<Connection>> admitted_;
  bool stopping_ = false;
  std::thread thread_;
};

// Moves the connections admitted since the last call to `waiting`, except
// those whose next request is in already: they go to a worker. False once
// stopping.
bool GatedServer::Gate::take_admitted(std::vector<std::shared_ptr<Connection>>& waiting) {
  std::vector<std::shared_ptr<Connection>> admitted;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    admitted.swap(admitted_);
  }
  for (auto& connection : admitted) {
    if (connection->bytes.empty() || examine(connection, Clock::now())) waiting.push_back(std::move(connection));
  }
  return true;
}

void GatedServer::Gate::run() {
  std::vector<std::shared_ptr<Connection>> waiting;
  std::vector<pollfd> polled;
  while (take_admitted(waiting)) {
    polled.assign(1, pollfd{wake_, POLLIN, 0});
    auto earliest = Clock::time_point::max();
    for (const auto& connection : waiting) {
      polled.push_back(pollfd{connection->sock, POLLIN, 0});
      earliest = std::min(earliest, connection->deadline);
    }
    const auto ms =
        waiting.empty() ? -1 : std::chrono::ceil<std::chrono::milliseconds>(earliest - Clock::now()).count();
    if (::poll(polled.data(), polled.size(), static_cast<int>(std::clamp<int64_t>(ms, -1, INT_MAX))) < 0 &&
        errno != EINTR) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));  // out of memory, say: deadlines still hold
    }
    if (polled[0].revents != 0) {
      uint64_t count = 0;
      [[maybe_unused]] const ssize_t read = ::read(wake_, &count, sizeof count);
    }
    const auto now = Clock::now();
    size_t kept = 0;
    for (size_t i = 0; i < waiting.size(); ++i) {
      // Past its deadline a connection is dropped, even one still sending.
      const bool keep = now < waiting[i]->deadline && (polled[i + 1].revents == 0 || receive(waiting[i], now));
      if (keep) waiting[kept++] = std::move(waiting[i]);
    }
    waiting.resize(kept);
  }
}

// Reads what the connection sent; false once it is closed or handed to a
// worker.
bool GatedServer::Gate::receive(const std::shared_ptr<Connection>& connection, Clock::time_point now) {
  std::array<char, kReadSize> buffer;
  const size_t cap = limits_.framing.max_head_bytes + limits_.framing.max_body_bytes + kFramingSlack;
  const size_t room = connection->draining ? buffer.size() : std::min(buffer.size(), cap - connection->bytes.size());
  const ssize_t got = ::recv(connection->sock, buffer.data(), room, MSG_DONTWAIT);
  if (got <= 0) return got < 0 && (errno == EAGAIN || errno == EINTR);
  if (connection->draining) return true;
  if (connection->bytes.empty()) connection->deadline = now + limits_.request_deadline;
  connection->bytes.append(buffer.data(), static_cast<size_t>(got));
  if (connection->bytes.size() >= cap) {
    refuse(*connection, 413, "request too large", now);
    return true;
  }
  return examine(connection, now);
}

// Acts on what the connection's bytes make of its request; false once the
// request went to a worker.
bool GatedServer::Gate::examine(const std::shared_ptr<Connection>& connection, Clock::time_point now) {
  const Framing framing = connection->framer.scan(connection->bytes);
  if (framing.continue_due) send_now(connection->sock, "HTTP/1.1 100 Continue\r\n\r\n");
  switch (framing.state) {
    case Framing::State::need_more: return true;
    case Framing::State::refused: refuse(*connection, framing.status, framing.problem, now); return true;
    case Framing::State::complete: break;
  }
  workers_.enqueue([this, connection, length = framing.length] {
    if (server_.serve(*connection, length)) admit(connection);
  });
  return false;
}

void GatedServer::Gate::refuse(Connection& connection, int status, const std::string& problem, Clock::time_point now) {
  send_now(connection.sock, refusal_text(status, problem));
  ::shutdown(connection.sock, SHUT_WR);
  connection.draining = true;
  connection.bytes = std::string();
  connection.deadline = now + kDrainTime;
}

GatedServer::GatedServer() {
  new_task_queue = [this] {
    gate_ = new Gate(*this, limits_);
    return gate_;
  };
}

GatedServer::~GatedServer() = default;

int GatedServer::bind(const std::string& host, int port) {
  const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
  if (bound > 0) ::listen(svr_sock_, SOMAXCONN);
  return bound;
}

bool GatedServer::process_and_close_socket(socket_t sock) {
  // Answers go out in more than one write: without this, each waits for
  // the client's delayed acknowledgement of the one before.
  int yes = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  auto connection = std::make_shared<Connection>(sock, limits_.framing);
  connection->deadline = Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
  gate_->admit(std::move(connection));
  return true;
}

bool GatedServer::serve(Connection& connection, size_t length) {
  const auto write_limit = std::chrono::seconds(write_timeout_sec_) + std::chrono::microseconds(write_timeout_usec_);
  RequestStream stream(connection.sock, std::string_view(connection.bytes).substr(0, length), write_limit);
  const bool last = ++connection.served >= keep_alive_max_count_;
  bool closed = false;
  const bool answered = process_request(stream, last, closed, {});
  if (!answered || closed || last || stream.overran()) return false;
  connection.bytes.erase(0, length);
  connection.framer.reset();
  connection.deadline = Clock::now() + (connection.bytes.empty() ? std::chrono::seconds(keep_alive_timeout_sec_)
                                                                 : limits_.request_deadline);
  return true;
}

}  // namespace tarvo::shop
