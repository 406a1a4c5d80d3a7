// A raw loopback connection to the shop, for the tests that send what no
// HTTP library would: trickled bytes, bodies framed two ways, bombs.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace tarvo::shop::testing {

class RawConnection {
 public:
  explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    timeval limit{3, 0};  // no test waits longer for an answer
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  ~RawConnection() { ::close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }
  bool send(const std::string& bytes) { return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) > 0; }
  // Everything until the server closes; nothing when three seconds pass in
  // silence first.
  std::optional<std::string> receive() {
    std::string got;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0) got.append(buffer, static_cast<size_t>(n));
    if (n < 0) return std::nullopt;
    return got;
  }
  // What one read gets, waiting up to three seconds.
  std::optional<std::string> receive_some() {
    char buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0) return std::nullopt;
    return std::string(buffer, static_cast<size_t>(n));
  }
  // Whether the server has not hung up (nothing is read).
  bool open() const {
    char byte;
    const ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
  }
  // Sends `head`, then the parts `next_part` gives until it gives an empty
  // one or the server stops taking them, on a thread of its own, while this
  // one reads the answer: a server that refuses a body early answers before
  // the body has gone out.
  std::optional<std::string> exchange(const std::string& head, const std::function<std::string()>& next_part) {
    std::thread sender([&] {
      if (!send(head)) return;
      for (std::string part = next_part(); !part.empty() && send(part); part = next_part()) {
      }
    });
    std::optional<std::string> answer = receive();
    ::shutdown(fd_, SHUT_RDWR);  // ends a send still in progress
    sender.join();
    return answer;
  }

 private:
  int fd_;
  bool connected_ = false;
};

}  // namespace tarvo::shop::testing
