#include "connection.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

#include "api.h"

namespace tarvo::shop {
namespace {

using Clock = std::chrono::steady_clock;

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

// A socket stream whose reads all give up at the current request's
// deadline. Buffered, because the library reads headers a byte at a time;
// the buffer outlives a request, so pipelined requests stay intact.
class DeadlineStream final : public httplib::Stream {
 public:
  DeadlineStream(socket_t sock, Clock::duration write_limit) : sock_(sock), write_limit_(write_limit) {}

  void set_deadline(Clock::time_point deadline) { deadline_ = deadline; }
  // Waits up to `idle` for the first byte of another request.
  bool await_request(Clock::duration idle) const { return begin_ < end_ || wait_for(sock_, POLLIN, idle); }

  bool is_readable() const override { return begin_ < end_ || wait_for(sock_, POLLIN, deadline_ - Clock::now()); }
  bool is_writable() const override { return wait_for(sock_, POLLOUT, write_limit_); }

  ssize_t read(char* ptr, size_t size) override {
    if (begin_ == end_) {
      if (!is_readable()) return -1;
      ssize_t got;
      while ((got = ::recv(sock_, buffer_.data(), buffer_.size(), 0)) < 0 && errno == EINTR) {
      }
      if (got <= 0) return got;
      begin_ = 0;
      end_ = static_cast<size_t>(got);
    }
    size_t n = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_.data() + begin_, n);
    begin_ += n;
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
  Clock::duration write_limit_;
  Clock::time_point deadline_ = Clock::now();
  std::array<char, 4096> buffer_{};
  size_t begin_ = 0;
  size_t end_ = 0;
};

bool is_decimal(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool DeadlineServer::process_and_close_socket(socket_t sock) {
  DeadlineStream stream(sock,
                        std::chrono::seconds(write_timeout_sec_) + std::chrono::microseconds(write_timeout_usec_));
  const auto idle = std::chrono::seconds(keep_alive_timeout_sec_);
  bool served = false;
  for (size_t left = keep_alive_max_count_; left > 0 && is_running() && stream.await_request(idle); --left) {
    stream.set_deadline(Clock::now() + per_request_);
    bool closed = false;
    served = process_request(stream, left == 1, closed, [](httplib::Request&) {});
    if (!served || closed) break;
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return served;
}

std::string content_length_problem(const httplib::Request& request) {
  std::string first;
  auto [from, to] = request.headers.equal_range("Content-Length");
  for (auto header = from; header != to; ++header) {
    size_t start = 0;
    for (;;) {
      size_t comma = header->second.find(',', start);
      std::string value = trim(std::string_view(header->second).substr(start, comma - start));
      if (!is_decimal(value)) return "Content-Length is not a number";
      if (first.empty()) first = value;
      if (value != first) return "conflicting Content-Length headers";
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return {};
}

}  // namespace tarvo::shop
