// Where an HTTP request ends, found from its bytes as they arrive, before
// any worker or HTTP library reads it. The shop decides a request's framing
// here once: a request whose end two readers could place differently
// (Content-Length and Transfer-Encoding together, conflicting lengths, an
// unknown transfer coding) is refused, and so is one whose head or body
// passes its limit, before more of it is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo::shop {

struct FramingLimits {
  size_t max_head_bytes = 64 * 1024;  // request line and headers
  size_t max_body_bytes = 1 << 20;    // as sent: chunk framing counts
};

struct Framing {
  enum class State { need_more, complete, refused };
  State state = State::need_more;
  size_t length = 0;  // of the whole request, head and body, once complete
  int status = 0;     // 400, 413 or 431 when refused
  std::string problem;
  // The head asks for "100 Continue" before the client sends its body, and
  // the body may come: the answer is due now.
  bool continue_due = false;
};

class RequestFramer {
 public:
  explicit RequestFramer(FramingLimits limits) : limits_(limits) {}

  // Looks at the bytes of a connection from the start of its current
  // request; each call sees the earlier bytes again, followed by new ones,
  // and only the new ones are examined. Once complete or refused, the
  // verdict stays until `reset`.
  Framing scan(std::string_view bytes);
  // Forgets the request, for the next one on the connection.
  void reset() { *this = RequestFramer(limits_); }

 private:
  enum class Phase { head, sized_body, chunk_size, chunk_data, last_chunk_end, done };

  void read_head(std::string_view bytes);
  void frame_body(std::string_view head);
  void read_chunks(std::string_view bytes);
  bool read_chunk_size(std::string_view bytes);
  void refuse(int status, std::string problem);
  void finish(size_t end);

  FramingLimits limits_;
  Phase phase_ = Phase::head;
  Framing verdict_;
  size_t at_ = 0;         // first byte not examined yet
  size_t head_end_ = 0;   // first byte of the body
  uint64_t pending_ = 0;  // body length, or the size of the chunk being read
  bool wants_continue_ = false;
};

}  // namespace tarvo::shop
