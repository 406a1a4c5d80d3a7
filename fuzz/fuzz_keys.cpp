// Terminal input for the key decoder, fed in pieces of fuzzer-chosen sizes.
// Checked beyond "no crash": the pieces decode to the same keys as the whole
// input when no timeout falls between them; with the escape timeout after
// every piece, every key is well formed and nothing stays held back at the
// end; a paste's name is always bracketed (so it matches no binding) and
// no other name is; and a paste whose pieces the timeout separates arrives
// as one paste of its own text, none of it as keys.
//
// Input: byte 0 (bit 0) picks a small paste limit, byte 1 that limit (0 to
// 63), byte 2 how many piece sizes follow (each a byte, plus one, used in
// turn), and the rest is the terminal input.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tui/keys.h"

namespace {

using tarvo::tui::KeyDecoder;
using tarvo::tui::KeyMsg;

constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

void check(bool holds) {
  if (!holds) std::abort();
}

struct Input {
  size_t paste_limit = KeyDecoder::kMaxPasteBytes;
  std::vector<size_t> piece_sizes;
  std::string_view stream;
};

Input parse(const uint8_t* data, size_t size) {
  Input input;
  if (size < 3) {
    input.stream = std::string_view(reinterpret_cast<const char*>(data), size);
    return input;
  }
  if (data[0] & 1) input.paste_limit = data[1] % 64;
  size_t count = std::min<size_t>(data[2], size - 3);
  input.piece_sizes.assign(data + 3, data + 3 + count);
  input.stream = std::string_view(reinterpret_cast<const char*>(data) + 3 + count, size - 3 - count);
  return input;
}

// `text` cut into pieces of the given sizes (plus one) in turn; one piece
// without sizes.
std::vector<std::string_view> split(std::string_view text, const std::vector<size_t>& sizes) {
  if (sizes.empty()) return {text};
  std::vector<std::string_view> pieces;
  for (size_t pos = 0, i = 0; pos < text.size(); pos += pieces.back().size(), ++i)
    pieces.push_back(text.substr(pos, sizes[i % sizes.size()] + 1));
  return pieces;
}

void append(std::vector<KeyMsg>& keys, std::vector<KeyMsg> more) {
  for (auto& key : more) keys.push_back(std::move(key));
}

// The keys of `pieces`, with the escape timeout after each piece if
// `timeouts`; at the end the timeout fires and an open paste is given up,
// after which nothing may be held back.
std::vector<KeyMsg> decode(const std::vector<std::string_view>& pieces, size_t paste_limit, bool timeouts) {
  KeyDecoder decoder(paste_limit);
  std::vector<KeyMsg> keys;
  for (auto piece : pieces) {
    append(keys, decoder.feed(piece));
    if (timeouts) append(keys, decoder.flush());
  }
  append(keys, decoder.flush());
  append(keys, decoder.abandonPaste());
  check(!decoder.pending() && !decoder.inPaste());
  return keys;
}

void checkKeys(const std::vector<KeyMsg>& keys, const Input& input) {
  size_t text_bytes = 0;
  for (const auto& key : keys) {
    bool bracketed = key.name.size() >= 2 && key.name.front() == '[' && key.name.back() == ']';
    check(key.paste == bracketed);
    if (key.paste) {
      check(key.name == "[" + key.text + "]" && key.text.size() <= input.paste_limit);
    } else {
      check(!key.name.empty() && key.text.size() <= 4);  // one character at most
    }
    text_bytes += key.text.size();
  }
  check(text_bytes <= input.stream.size());  // nothing is made up
}

// The stream, up to any end marker in it, as the body of a paste whose
// pieces the timeout separates.
void checkPaste(const Input& input) {
  std::string_view body = input.stream.substr(0, input.stream.find(kPasteEnd));
  std::string rest(body);
  rest += kPasteEnd;
  std::vector<std::string_view> pieces{kPasteStart};
  for (auto piece : split(rest, input.piece_sizes)) pieces.push_back(piece);
  auto keys = decode(pieces, input.paste_limit, true);
  check(keys.size() == 1 && keys[0].paste && body.starts_with(keys[0].text));
  size_t whole = std::min(body.size(), input.paste_limit);
  check(keys[0].text.size() <= whole && keys[0].text.size() + 3 >= whole);  // at most a cut character lost
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input input = parse(data, size);
  auto pieces = split(input.stream, input.piece_sizes);
  auto keys = decode(pieces, input.paste_limit, false);
  check(keys == decode({input.stream}, input.paste_limit, false));
  checkKeys(keys, input);
  checkKeys(decode(pieces, input.paste_limit, true), input);
  checkPaste(input);
  return 0;
}
