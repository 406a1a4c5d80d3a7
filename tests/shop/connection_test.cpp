// The HTTP layer under hostile clients: slow ones must not hold the workers,
// requests are framed one way only, and bodies are held to their limit
// however they are framed or encoded.
#include <brotli/encode.h>
#include <zlib.h>

#include <array>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "raw_connection.h"
#include "shop_fixture.h"

namespace tarvo::shop::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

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

const std::string kPostHead = "POST /api/v1/cli/login.php HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";

bool starts_with_status(const std::string& reply, const std::string& status) {
  return reply.rfind("HTTP/1.1 " + status + " ", 0) == 0;
}

// Sends `request` on a connection of its own; fails the test unless the
// answer has that status and the error envelope.
void expect_answer(int port, const std::string& request, const std::string& status) {
  RawConnection connection(port);
  ASSERT_TRUE(connection.connected());
  connection.send(request);
  const std::string reply = connection.receive().value_or("[no answer]");
  EXPECT_TRUE(starts_with_status(reply, status)) << reply;
  EXPECT_NE(reply.find("\"ok\":false"), std::string::npos) << reply;
}

// Requests that two readers could frame differently are refused, and so are
// heads and bodies over their limits, as soon as their declared size is
// known.
TEST_F(HostileClients, RequestsAreFramedStrictly) {
  struct Case {
    const char* name;
    std::string request;
    const char* status;
  };
  const std::string chunked = kPostHead + "Transfer-Encoding: chunked\r\n\r\n";
  const Case cases[] = {
      // Read whole and decoded: a sign-in without a session.
      {"a chunked body", chunked + "1\r\n{\r\n1;note=x\r\n}\r\n0\r\n\r\n", "401"},
      {"length and chunked", kPostHead + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", "400"},
      {"another coding", kPostHead + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", "400"},
      {"a chunk size that is no number", chunked + "zz\r\n", "400"},
      {"a chunk longer than its size", chunked + "1\r\n{}\r\n0\r\n\r\n", "400"},
      {"trailers", chunked + "0\r\nX-Late: 1\r\n\r\n", "400"},
      {"a space before the colon", kPostHead + "Content-Length : 2\r\n\r\n{}", "400"},
      {"a declared length over the limit", kPostHead + "Content-Length: 1048577\r\n\r\n", "413"},
      {"a chunk over the limit", chunked + "100001\r\n", "413"},
      {"a head over the limit", kPostHead + "X-Filler: " + std::string(70000, 'x') + "\r\n\r\n", "431"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_answer(server_->port(), c.request, c.status);
  }
}

// A CR, LF or NUL inside a line of the head used to pass on to the HTTP
// library, which reads a bare LF as the end of a line: it could see headers
// the framing above never saw. Each is refused wherever it stands.
TEST_F(HostileClients, ControlCharactersInTheHeadAreRefused) {
  struct Case {
    const char* name;
    std::string request;
  };
  const std::string nul(1, '\0');
  const std::string fields = "Host: 127.0.0.1\r\nConnection: close";
  const std::string end = "\r\nContent-Length: 2\r\n\r\n{}";
  const Case cases[] = {
      {"a bare CR in a value", kPostHead + "X-Note: a\rb" + end},
      {"a NUL in a value", kPostHead + "X-Note: a" + nul + "b" + end},
      {"a bare LF in a value", kPostHead + "X-Note: a\nb" + end},
      {"a NUL in a name", kPostHead + "X-No" + nul + "te: a" + end},
      {"a bare LF ending the request line", "POST /api/v1/cli/login.php HTTP/1.1\n" + fields + end},
      {"a bare CR in the request line", "POST /api/v1/cli/login.php\rHTTP/1.1\r\n" + fields + end},
      {"a NUL in the request line", "POST /api/v1/cli/login.php" + nul + " HTTP/1.1\r\n" + fields + end},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_answer(server_->port(), c.request, "400");
  }
  // The same request without them is read, and refused only for want of a
  // session.
  expect_answer(server_->port(), kPostHead + "X-Note: a b" + end, "401");
}

// A body no handler reads, such as a GET's, is skipped: it used to be read
// as a request of its own, smuggled in behind the first.
TEST_F(HostileClients, AnUnreadBodyIsNotTakenForTheNextRequest) {
  const std::string hidden = "GET /api/v1/cli/introspect.php HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  RawConnection connection(server_->port());
  ASSERT_TRUE(connection.connected());
  connection.send(
      "GET /api/v1/cli/categories.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(hidden.size()) +
      "\r\n\r\n" + hidden + "GET /api/v1/cli/categories.php HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  const std::string reply = connection.receive().value_or("[no answer]");
  std::vector<std::string> statuses;
  for (size_t at = reply.find("HTTP/1.1 "); at != std::string::npos; at = reply.find("HTTP/1.1 ", at + 1)) {
    statuses.push_back(reply.substr(at + 9, 3));
  }
  EXPECT_EQ(statuses, (std::vector<std::string>{"200", "200"})) << reply;
}

// The shop reads a body only once a whole request is in, so a client that
// waits for leave to send its body gets it at once, not at its deadline.
TEST_F(HostileClients, ClientsWaitingToSendTheirBodyAreToldToGoOn) {
  RawConnection connection(server_->port());
  ASSERT_TRUE(connection.connected());
  connection.send(kPostHead + "Expect: 100-continue\r\nContent-Length: 2\r\n\r\n");
  EXPECT_EQ(connection.receive_some(), std::optional<std::string>("HTTP/1.1 100 Continue\r\n\r\n"));
  connection.send("{}");
  EXPECT_NE(connection.receive().value_or("").find("HTTP/1.1 401 "), std::string::npos);
}

constexpr size_t kMiB = 1 << 20;
constexpr size_t kBombMiB = 64;

// Packs input into out; an empty input ends the stream.
using Packer = std::function<void(std::string_view input, std::string& out)>;

// kBombMiB MiB of zeros, packed a MiB at a time, so the plain bytes are
// never held whole.
std::string bomb(const Packer& pack) {
  const std::string zeros(kMiB, '\0');
  std::string packed;
  for (size_t i = 0; i < kBombMiB; ++i) pack(zeros, packed);
  pack({}, packed);
  return packed;
}

// zlib's stream: the gzip format with window bits 31, the zlib format HTTP
// calls deflate with 15.
std::string zlib_bomb(int window_bits) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 9, Z_DEFAULT_STRATEGY);
  std::string packed = bomb([&stream](std::string_view input, std::string& out) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    std::array<char, 1 << 16> buffer;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
      stream.avail_out = buffer.size();
      deflate(&stream, input.empty() ? Z_FINISH : Z_NO_FLUSH);
      out.append(buffer.data(), buffer.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  });
  deflateEnd(&stream);
  return packed;
}

std::string brotli_bomb() {
  BrotliEncoderState* state = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
  BrotliEncoderSetParameter(state, BROTLI_PARAM_QUALITY, 5);
  std::string packed = bomb([state](std::string_view input, std::string& out) {
    size_t available_in = input.size();
    const auto* next_in = reinterpret_cast<const uint8_t*>(input.data());
    const auto operation = input.empty() ? BROTLI_OPERATION_FINISH : BROTLI_OPERATION_PROCESS;
    do {
      std::array<uint8_t, 1 << 16> buffer;
      size_t available_out = buffer.size();
      uint8_t* next_out = buffer.data();
      BrotliEncoderCompressStream(state, operation, &available_in, &next_in, &available_out, &next_out, nullptr);
      out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    } while (available_in > 0 || BrotliEncoderHasMoreOutput(state) ||
             (input.empty() && !BrotliEncoderIsFinished(state)));
  });
  BrotliEncoderDestroyInstance(state);
  return packed;
}

// The high-water mark of this process's resident memory, in which the shop
// runs, after `reset_peak_memory`.
size_t peak_memory() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
  }
  return 0;
}
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// `part`, `count` times, then `last`, then nothing.
std::function<std::string()> parts(std::string part, size_t count, std::string last = "") {
  return [part = std::move(part), count, last = std::move(last), sent = size_t{0}]() mutable {
    return ++sent <= count ? part : sent == count + 1 ? last : std::string();
  };
}

// Every body over the limit is refused, however it is framed or encoded,
// before more than the limit of it is kept or inflated: a 64 kB gzip body
// once grew to 64 MiB in memory, and a chunked body was kept whole.
TEST_F(HostileClients, OversizedBodiesAreRefusedWithinBoundedMemory) {
  const std::string gzip = zlib_bomb(31);
  const std::string deflate = zlib_bomb(15);
  const std::string brotli = brotli_bomb();
  const std::string piece(64 * 1024, 'x');
  struct Case {
    const char* name;
    std::string headers;
    std::function<std::string()> body;
  };
  const auto packed = [](const char* coding, const std::string& bytes) {
    return "Content-Encoding: " + std::string(coding) + "\r\nContent-Length: " + std::to_string(bytes.size());
  };
  const Case cases[] = {
      {"gzip", packed("gzip", gzip), parts(gzip, 1)},
      {"deflate", packed("deflate", deflate), parts(deflate, 1)},
      {"brotli", packed("br", brotli), parts(brotli, 1)},
      {"chunked", "Transfer-Encoding: chunked", parts("10000\r\n" + piece + "\r\n", 512, "0\r\n\r\n")},
      {"plain", "Content-Length: " + std::to_string(32 * kMiB), parts(piece, 512)},
  };
  ASSERT_LT(gzip.size() + deflate.size() + brotli.size(), kMiB) << "each bomb is small as sent";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_peak_memory();
    const size_t before = peak_memory();
    RawConnection connection(server_->port());
    ASSERT_TRUE(connection.connected());
    const std::string head =
        "POST /api/v1/cli/telemetry.php HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + c.headers + "\r\n\r\n";
    const std::string reply = connection.exchange(head, c.body).value_or("[no answer]");
    EXPECT_TRUE(starts_with_status(reply, "413")) << reply;
    EXPECT_NE(reply.find("\"ok\":false"), std::string::npos) << reply;
    EXPECT_LT(peak_memory() - before, 16 * kMiB);
  }
}

}  // namespace
}  // namespace tarvo::shop::testing
