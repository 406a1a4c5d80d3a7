#include "request_framing.h"

#include <algorithm>
#include <charconv>

#include "api.h"

namespace tarvo::shop {
namespace {

constexpr size_t kMaxChunkSizeLine = 256;  // hex digits and any extension
constexpr const char* kBodyTooLarge = "request body too large";

bool is_decimal(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Why a request's Content-Length values (every header's, joined by commas)
// cannot be trusted, or empty: differing values, or one that is not a plain
// decimal number. `agreed` gets the value, empty when there is none.
std::string content_length_problem(std::string_view values, std::string& agreed) {
  if (values.empty()) return {};
  size_t start = 0;
  for (;;) {
    const size_t comma = values.find(',', start);
    const std::string value = trim(values.substr(start, comma - start));
    if (!is_decimal(value)) return "Content-Length is not a number";
    if (agreed.empty()) agreed = value;
    if (value != agreed) return "conflicting Content-Length headers";
    if (comma == std::string_view::npos) return {};
    start = comma + 1;
  }
}

// Whether a CR or LF stands anywhere but in a line's CRLF, or a NUL
// anywhere: a reader that ends lines at a bare LF, or values at a NUL,
// would see other fields than the framing here did.
bool has_stray_control(std::string_view head) {
  for (size_t at = 0; at < head.size(); ++at) {
    const char c = head[at];
    const bool paired =
        (c == '\r' && at + 1 < head.size() && head[at + 1] == '\n') || (c == '\n' && at > 0 && head[at - 1] == '\r');
    if (c == '\0' || ((c == '\r' || c == '\n') && !paired)) return true;
  }
  return false;
}

void append_value(std::string& values, std::string_view value) {
  if (!values.empty()) values += ", ";
  values += value;
}

}  // namespace

Framing RequestFramer::scan(std::string_view bytes) {
  const bool head_was_due = phase_ == Phase::head;
  verdict_.continue_due = false;
  if (phase_ == Phase::head) read_head(bytes);
  if (phase_ == Phase::sized_body && bytes.size() - head_end_ >= pending_) finish(head_end_ + pending_);
  if (phase_ == Phase::chunk_size || phase_ == Phase::chunk_data || phase_ == Phase::last_chunk_end) {
    read_chunks(bytes);
  }
  verdict_.continue_due =
      head_was_due && wants_continue_ && phase_ != Phase::head && verdict_.state == Framing::State::need_more;
  return verdict_;
}

void RequestFramer::read_head(std::string_view bytes) {
  const size_t end = bytes.find("\r\n\r\n", at_ < 3 ? 0 : at_ - 3);
  const size_t head_size = end == std::string_view::npos ? bytes.size() : end + 4;
  if (head_size > limits_.max_head_bytes) return refuse(431, "request headers too large");
  at_ = head_size;
  if (end == std::string_view::npos) return;
  head_end_ = head_size;
  frame_body(bytes.substr(0, end + 2));
}

// Reads the framing headers the way a strict reader would, refusing every
// request a lenient one could frame differently.
void RequestFramer::frame_body(std::string_view head) {
  if (has_stray_control(head)) return refuse(400, "CR, LF or NUL inside a line of the request head");
  std::string lengths;
  std::string codings;
  bool has_coding = false;
  bool expects_continue = false;
  for (size_t line = head.find("\r\n") + 2; line < head.size();) {
    const size_t end = head.find("\r\n", line);
    const std::string_view field = head.substr(line, end - line);
    line = end + 2;
    const size_t colon = field.find(':');
    const std::string_view name = field.substr(0, colon);
    if (colon == std::string_view::npos || name.empty() || name.find_first_of(" \t") != std::string_view::npos) {
      return refuse(400, "malformed header line");
    }
    const std::string key = lower(name);
    const std::string value = trim(field.substr(colon + 1));
    if (key == "content-length") append_value(lengths, value.empty() ? "?" : value);
    if (key == "transfer-encoding") {
      has_coding = true;
      append_value(codings, value);
    }
    if (key == "expect") expects_continue = lower(value) == "100-continue";
  }
  if (has_coding) {
    if (!lengths.empty()) return refuse(400, "both Content-Length and Transfer-Encoding");
    if (lower(codings) != "chunked") return refuse(400, "unsupported Transfer-Encoding");
    phase_ = Phase::chunk_size;
  } else {
    std::string agreed;
    if (std::string problem = content_length_problem(lengths, agreed); !problem.empty()) return refuse(400, problem);
    const bool fits = std::from_chars(agreed.data(), agreed.data() + agreed.size(), pending_).ec == std::errc();
    if (!agreed.empty() && (!fits || pending_ > limits_.max_body_bytes)) return refuse(413, kBodyTooLarge);
    phase_ = Phase::sized_body;
  }
  wants_continue_ = expects_continue && (has_coding || pending_ > 0);
}

void RequestFramer::read_chunks(std::string_view bytes) {
  for (;;) {
    if (at_ - head_end_ > limits_.max_body_bytes) return refuse(413, kBodyTooLarge);
    if (phase_ == Phase::chunk_size) {
      if (!read_chunk_size(bytes)) return;
    } else if (phase_ == Phase::chunk_data) {
      if (bytes.size() - at_ < pending_ + 2) return;
      if (bytes.substr(at_ + pending_, 2) != "\r\n") return refuse(400, "malformed chunk");
      at_ += pending_ + 2;
      phase_ = Phase::chunk_size;
    } else {
      if (bytes.size() - at_ < 2) return;
      if (bytes.substr(at_, 2) != "\r\n") return refuse(400, "trailers after the last chunk are not accepted");
      return finish(at_ + 2);
    }
  }
}

// Reads the next chunk's size line; false until it is whole, or when the
// request was refused.
bool RequestFramer::read_chunk_size(std::string_view bytes) {
  const size_t end = bytes.find("\r\n", at_);
  if (end == std::string_view::npos) {
    if (bytes.size() - at_ > kMaxChunkSizeLine) refuse(400, "chunk size line too long");
    return false;
  }
  std::string_view digits = bytes.substr(at_, std::min(end, bytes.find(';', at_)) - at_);
  while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t')) digits.remove_suffix(1);
  const char* last = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), last, pending_, 16);
  if (digits.empty() || stop != last) {
    refuse(400, "malformed chunk size");
    return false;
  }
  at_ = end + 2;
  // Refused at its size line: a chunk that would pass the limit is not
  // waited for.
  const size_t used = at_ - head_end_;
  if (error != std::errc() || used > limits_.max_body_bytes || pending_ > limits_.max_body_bytes - used) {
    refuse(413, kBodyTooLarge);
    return false;
  }
  phase_ = pending_ == 0 ? Phase::last_chunk_end : Phase::chunk_data;
  return true;
}

void RequestFramer::refuse(int status, std::string problem) {
  phase_ = Phase::done;
  verdict_.state = Framing::State::refused;
  verdict_.status = status;
  verdict_.problem = std::move(problem);
}

void RequestFramer::finish(size_t end) {
  phase_ = Phase::done;
  verdict_.state = Framing::State::complete;
  verdict_.length = end;
}

}  // namespace tarvo::shop
