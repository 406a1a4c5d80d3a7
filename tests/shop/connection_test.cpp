// The HTTP layer under hostile clients: slow ones must not hold the workers,
// and a request whose body length is ambiguous is refused.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "shop_fixture.h"

namespace tarvo::shop::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A raw loopback connection; no HTTP library would send what these tests do.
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

 private:
  int fd_;
  bool connected_ = false;
};

class HostileClients : public ShopFixture {
 protected:
  void adjust(ServerOptions& options) override { options.request_timeout_ms = 1000; }
};

// Twenty clients each trickling a header a byte at a time: the library's
// own read timeout restarts with every byte, so each kept its worker thread
// for as long as it went on. Now each is dropped at the request deadline,
// and a normal client is served meanwhile.
TEST_F(HostileClients, SlowClientsCannotStarveTheShop) {
  constexpr int kSlowClients = 20;
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < kSlowClients; ++i) {
    slow.push_back(std::make_unique<RawConnection>(server_->port()));
    ASSERT_TRUE(slow.back()->connected());
  }
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    const std::string header = "GET /api/v1/cli/categories.php HTTP/1.1\r\nX-Slow: ";
    for (size_t at = 0; !done && at < 40; ++at) {
      for (auto& connection : slow) connection->send(std::string(1, at < header.size() ? header[at] : 'x'));
      std::this_thread::sleep_for(200ms);
    }
  });
  std::this_thread::sleep_for(300ms);  // every worker is busy with a slow client by now
  const auto started = Clock::now();
  const Answer answer = get("categories.php");
  const auto waited = Clock::now() - started;
  done = true;
  trickle.join();
  EXPECT_EQ(answer.status, 200) << answer.raw;
  EXPECT_LT(waited, 3s);
  // Their time is up: the shop hung up on them without an answer.
  for (auto& connection : slow) EXPECT_EQ(connection->receive(), std::optional<std::string>(""));
}

TEST_F(HostileClients, AmbiguousContentLengthIsRefused) {
  struct Case {
    const char* name;
    const char* lengths;
    bool refused;
  };
  const Case cases[] = {
      {"two differing headers", "Content-Length: 2\r\nContent-Length: 40\r\n", true},
      {"a list of differing values", "Content-Length: 2, 40\r\n", true},
      {"not a number", "Content-Length: 2x\r\n", true},
      {"the same value twice", "Content-Length: 2\r\nContent-Length: 2\r\n", false},
      {"one header", "Content-Length: 2\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection connection(server_->port());
    ASSERT_TRUE(connection.connected());
    connection.send(std::string("POST /api/v1/cli/login.php HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n") +
                    c.lengths + "\r\n{}" + std::string(38, ' '));
    const std::string reply = connection.receive().value_or("[no answer]");
    EXPECT_EQ(reply.rfind("HTTP/1.1 400 ", 0) == 0 && reply.find("Content-Length") != std::string::npos, c.refused)
        << reply;
    EXPECT_NE(reply.find("\"ok\":false"), std::string::npos) << reply;
  }
}

}  // namespace
}  // namespace tarvo::shop::testing
