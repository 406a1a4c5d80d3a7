// Input decoding. Terminals disagree on a few keys (home and end above all),
// so every known form maps to the same name.
#include "tui/keys.h"

#include <algorithm>
#include <array>
#include <utility>

#include "common/utf8.h"

namespace tarvo::tui {
namespace {

constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

// Arrows, home and end come in both an ESC[ and an ESC O form, since terminals switch between them
// with the cursor key mode. The array size must match the number of entries: a larger one would
// leave null pairs that the constructor turns into strings.
const std::array<std::pair<const char*, const char*>, 25> kBuiltinSequences{{
    {"\x1b[A", "up"},        {"\x1b[B", "down"},  {"\x1b[C", "right"},   {"\x1b[D", "left"},    {"\x1bOA", "up"},
    {"\x1bOB", "down"},      {"\x1bOC", "right"}, {"\x1bOD", "left"},    {"\x1b[H", "home"},    {"\x1bOH", "home"},
    {"\x1b[1~", "home"},     {"\x1b[7~", "home"}, {"\x1b[F", "end"},     {"\x1bOF", "end"},     {"\x1b[4~", "end"},
    {"\x1b[8~", "end"},      {"\x1b[5~", "pgup"}, {"\x1b[6~", "pgdown"}, {"\x1b[3~", "delete"}, {"\x1b[2~", "insert"},
    {"\x1b[Z", "shift+tab"}, {"\x1bOP", "f1"},    {"\x1bOQ", "f2"},      {"\x1bOR", "f3"},      {"\x1bOS", "f4"},
}};

// Expects a byte below 0x20 or 0x7f. The default case maps 1 to 26 onto letters: 0x18 is 24, and
// 'a' + 23 is 'x', so "ctrl+x". Tab, enter and esc are listed first because they share their bytes
// with ctrl+i, ctrl+m and ctrl+[.
std::string controlName(unsigned char c) {
  switch (c) {
    case 0x00: return "ctrl+@";
    case 0x09: return "tab";
    case 0x0d: return "enter";
    case 0x1b: return "esc";
    case 0x1c: return "ctrl+\\";
    case 0x1d: return "ctrl+]";
    case 0x1e: return "ctrl+^";
    case 0x1f: return "ctrl+_";
    case 0x7f: return "backspace";
    default: return std::string("ctrl+") + static_cast<char>('a' + c - 1);
  }
}

// "ctrl+", "alt+", "shift+" prefixes of an xterm modifier parameter.
std::string modifierPrefix(int modifier, bool& alt) {
  // The parameter is one more than a set of bits, 1 for shift, 2 for alt and 4 for ctrl: 6 gives
  // 5, hence "ctrl+shift+".
  int bits = modifier - 1;
  alt = (bits & 2) != 0;
  return std::string((bits & 4) ? "ctrl+" : "") + (alt ? "alt+" : "") + ((bits & 1) ? "shift+" : "");
}

// Appending piece by piece: g++ 12 misreads "[" + std::string(...) as an
// oversized copy.
std::string bracketed(std::string_view text) {
  std::string out(1, '[');
  out.append(text);
  out.push_back(']');
  return out;
}

// A paste cut at the size limit may end inside a character: that
// character goes too. Malformed bytes stay as they came.
void dropCutCharacter(std::string& text) {
  auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; };
  // Steps back over at most three continuation bytes; the byte before them should be the lead that
  // says how long the character is. For a cut "€", E2 82, the lead asks for 3 bytes and 2 are
  // there, so both go; with AC after them the character is whole and stays.
  size_t lead = text.size();
  while (lead > 0 && text.size() - lead < 3 && continuation(text[lead - 1])) --lead;
  if (lead == 0) return;
  auto c = static_cast<unsigned char>(text[--lead]);
  size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
  if (c >= 0xc2 && c <= 0xf4 && text.size() - lead < length) text.erase(lead);
}

KeyMsg withAlt(KeyMsg key) {
  // The text is left as it was, so alt+q still carries "q"; code that inserts typed text has to
  // look at `alt` as well.
  key.name = "alt+" + key.name;
  key.alt = true;
  return key;
}

}  // namespace

KeyDecoder::KeyDecoder(size_t max_paste_bytes) : max_paste_bytes_(max_paste_bytes) {
  for (const auto& [sequence, name] : kBuiltinSequences) sequences_.emplace(sequence, name);
}

void KeyDecoder::addSequence(std::string sequence, std::string name) {
  // A sequence must start with ESC, as the table is consulted just for such input, and be longer
  // than ESC alone, which would otherwise match before any unknown sequence. Others are ignored. A
  // known sequence takes the new name.
  if (sequence.size() > 1 && sequence[0] == '\x1b') sequences_.insert_or_assign(std::move(sequence), std::move(name));
}

std::vector<KeyMsg> KeyDecoder::feed(std::string_view bytes) {
  buffer_.append(bytes);
  return drain(false);
}

std::vector<KeyMsg> KeyDecoder::flush() { return drain(true); }

std::vector<KeyMsg> KeyDecoder::abandonPaste() {
  if (!paste_) return {};
  // Bytes held back as a possible end marker turn out to be text, so they join the paste before it
  // is closed.
  appendToPaste(buffer_);
  buffer_.clear();
  return {finishPaste()};
}

// Decodes from the front of the buffer and erases the used bytes once, after the loop, which keeps
// the `rest` view valid throughout. What remains is an unfinished sequence or character, or the
// possible start of an end marker.
std::vector<KeyMsg> KeyDecoder::drain(bool at_end) {
  std::vector<KeyMsg> keys;
  size_t pos = 0;
  while (pos < buffer_.size()) {
    std::string_view rest = std::string_view(buffer_).substr(pos);
    if (paste_) {
      pos += takePaste(rest, keys);
      if (paste_) break;  // what is left may be the start of the end marker
      continue;
    }
    // Has to come before scanOne, which would take the marker for an unknown sequence and drop it.
    if (rest.starts_with(kPasteStart)) {
      paste_.emplace();
      pos += kPasteStart.size();
      continue;
    }
    size_t used = 0;
    KeyMsg key;
    Scan scan = scanOne(rest, at_end, used, key);
    if (scan == Scan::incomplete) break;
    if (scan == Scan::key) keys.push_back(std::move(key));
    pos += used;
  }
  buffer_.erase(0, pos);
  return keys;
}

// Moves paste text out of `input` up to the end marker, or up to a tail
// that may be the marker's beginning; returns the bytes taken.
size_t KeyDecoder::takePaste(std::string_view input, std::vector<KeyMsg>& keys) {
  size_t end = input.find(kPasteEnd);
  if (end != std::string_view::npos) {
    appendToPaste(input.substr(0, end));
    keys.push_back(finishPaste());
    return end + kPasteEnd.size();
  }
  // Looks for the longest tail that could begin the six-byte marker, so at most five bytes are
  // held. Input ending in ESC[20 keeps those four back; they become text if the next read does not
  // complete the marker.
  size_t held = std::min(input.size(), kPasteEnd.size() - 1);
  while (held > 0 && !input.ends_with(kPasteEnd.substr(0, held))) --held;
  appendToPaste(input.substr(0, input.size() - held));
  return input.size() - held;
}

void KeyDecoder::appendToPaste(std::string_view text) {
  // The inner min keeps the subtraction from wrapping below zero. With a limit of 10 and 8 bytes
  // stored, 2 more are taken; at the limit, none.
  paste_->append(text.substr(0, max_paste_bytes_ - std::min(max_paste_bytes_, paste_->size())));
}

KeyMsg KeyDecoder::finishPaste() {
  std::string text = std::move(*paste_);
  paste_.reset();
  if (text.size() >= max_paste_bytes_) dropCutCharacter(text);
  // The members are initialized in order, so the name is built from the text before the text is
  // moved away.
  return KeyMsg{.name = bracketed(text), .text = std::move(text), .paste = true};
}

KeyDecoder::Scan KeyDecoder::scanOne(std::string_view input, bool at_end, size_t& used, KeyMsg& key) const {
  auto c = static_cast<unsigned char>(input[0]);
  if (c == 0x1b) return scanEscape(input, at_end, used, key);
  if (c < 0x20 || c == 0x7f) {
    used = 1;
    key.name = controlName(c);
    return Scan::key;
  }
  char32_t cp = c;
  // A length of 0 means the bytes do not form a character, or not yet.
  size_t len = c < 0x80 ? 1 : utf8::decode(input, cp);
  if (len == 0) {
    // A multi-byte character cut by the read boundary waits for its rest.
    bool may_continue = !at_end && input.size() < 4 && c >= 0xc2 && c <= 0xf4;
    used = 1;
    return may_continue ? Scan::incomplete : Scan::skip;
  }
  used = len;
  key.name = key.text = std::string(input.substr(0, len));
  return Scan::key;
}

KeyDecoder::Scan KeyDecoder::scanEscape(std::string_view input, bool at_end, size_t& used, KeyMsg& key) const {
  if (input.size() == 1) {
    if (!at_end) return Scan::incomplete;
    used = 1;
    key.name = "esc";
    return Scan::key;
  }
  // Known sequences first, longest match: some (the linux console's
  // ESC[[A) do not follow the CSI grammar.
  size_t best = 0;
  bool prefix_of_known = false;
  for (const auto& [sequence, name] : sequences_) {
    if (input.starts_with(sequence) && sequence.size() > best) {
      best = sequence.size();
      key.name = name;
    }
    prefix_of_known = prefix_of_known || (sequence.size() > input.size() && sequence.starts_with(input));
  }
  // A complete known sequence wins at once, even if a longer one begins the same way; waiting is
  // for input that matches none so far.
  if (best) {
    used = best;
    return Scan::key;
  }
  if (prefix_of_known && !at_end) return Scan::incomplete;
  bool csi = input[1] == '[';
  if (csi || input[1] == 'O') {
    size_t end = 2;
    // A CSI sequence ends at its first byte from 0x40 to 0x7e. An ESC O sequence has exactly one
    // byte after the O, so no search is needed.
    if (csi)
      while (end < input.size() && !(input[end] >= 0x40 && input[end] <= 0x7e)) ++end;
    if (end >= input.size()) {
      if (!at_end) return Scan::incomplete;
      used = input.size();
      // When time is up, ESC and a lone "[" or "O" were that character typed with Alt; anything
      // longer is a broken sequence and is dropped whole.
      if (used > 2) return Scan::skip;
      key = withAlt(KeyMsg{.name = std::string(1, input[1]), .text = std::string(1, input[1])});
      return Scan::key;
    }
    used = end + 1;
    std::string_view sequence = input.substr(0, used);
    // xterm's modified keys: ESC[1;<m>A or ESC[<n>;<m>~.
    std::string_view params = sequence.substr(2, sequence.size() - 3);
    size_t semicolon = params.find(';');
    // Accepts a single character after the first semicolon. ESC[1;5A has the parameters "1;5" and
    // the final byte A, so the plain form is ESC[A, "up", and modifier 5 makes it "ctrl+up".
    // ESC[3;2~ looks up ESC[3~ and becomes "shift+delete".
    if (!csi || semicolon == std::string_view::npos || semicolon + 2 != params.size()) return Scan::skip;
    char final_byte = sequence.back();
    std::string plain = final_byte == '~' ? "\x1b[" + std::string(params.substr(0, semicolon)) + "~"
                                          : std::string("\x1b[") + final_byte;
    auto base = sequences_.find(plain);
    int modifier = params.back() - '0';
    if (base == sequences_.end() || modifier < 2 || modifier > 8) return Scan::skip;
    key.name = modifierPrefix(modifier, key.alt) + base->second;
    return Scan::key;
  }
  // ESC before another key: that key with Alt held.
  if (input[1] == '\x1b') {
    used = 2;
    key = withAlt(KeyMsg{.name = "esc"});
    return Scan::key;
  }
  size_t rest_used = 0;
  KeyMsg inner;
  // The next byte is not ESC here, so this goes one level deep. ESC and 0x01 give "alt+ctrl+a"; an
  // unfinished character keeps its ESC waiting with it.
  Scan scan = scanOne(input.substr(1), at_end, rest_used, inner);
  if (scan == Scan::incomplete) return scan;
  used = 1 + rest_used;
  if (scan == Scan::key) key = withAlt(std::move(inner));
  return scan;
}

}  // namespace tarvo::tui
