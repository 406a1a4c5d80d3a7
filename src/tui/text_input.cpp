// Text input editing and drawing. The value is kept as code points, which
// the character limit and the cursor count.
#include "tui/text_input.h"

#include <utf8proc.h>

#include <algorithm>
#include <map>

#include "common/utf8.h"
#include "tui/text.h"

namespace tarvo::tui {
namespace {

constexpr std::string_view kPrompt = "> ";

enum class Edit { left, right, backspace, del, home, end, kill_right, kill_left };

// Shared by every input and built on the first call; a name not found here makes update treat the
// key as typed text.
const std::map<std::string, Edit, std::less<>>& editKeys() {
  static const std::map<std::string, Edit, std::less<>> keys{
      {"left", Edit::left},           {"ctrl+b", Edit::left},      {"right", Edit::right}, {"ctrl+f", Edit::right},
      {"backspace", Edit::backspace}, {"ctrl+h", Edit::backspace}, {"delete", Edit::del},  {"ctrl+d", Edit::del},
      {"home", Edit::home},           {"ctrl+a", Edit::home},      {"end", Edit::end},     {"ctrl+e", Edit::end},
      {"ctrl+k", Edit::kill_right},   {"ctrl+u", Edit::kill_left},
  };
  return keys;
}

// The buffer gets no terminating null, so the string is built from the returned length, one to
// four bytes for a valid code point.
std::string encode(char32_t cp) {
  utf8proc_uint8_t buffer[4];
  auto len = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buffer);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(len));
}

// Zero for a combining mark, which adds no cells to the totals. The clamp keeps a negative result
// from becoming a huge size_t.
size_t charWidth(char32_t cp) {
  return static_cast<size_t>(std::max(0, utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp))));
}

// Typed or pasted text as code points: line breaks and tabs become spaces,
// other control characters and malformed bytes are dropped.
std::u32string sanitized(std::string_view text) {
  std::u32string out;
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    size_t len = utf8::decode(text.substr(i), cp);
    // Malformed input costs one byte, then decoding tries again at the next, so valid text after a
    // broken sequence survives.
    if (len == 0) {
      ++i;
      continue;
    }
    i += len;
    // Must come before the control test, which would otherwise drop these. Each is replaced on its
    // own: a pasted "\r\n" gives two spaces.
    if (cp == '\n' || cp == '\r' || cp == '\t') cp = ' ';
    bool control = cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp <= 0x9f);
    if (!control) out.push_back(cp);
  }
  return out;
}

}  // namespace

void TextInput::setCharLimit(size_t limit) {
  limit_ = limit;
  // Cutting goes through setValue, which also moves the cursor to the end; a value already within
  // the limit keeps its cursor.
  if (limit_ && value_.size() > limit_) setValue(value());
}

void TextInput::setWidth(size_t width) {
  width_ = width;
  keepCursorVisible();
}

void TextInput::setValue(std::string_view value) {
  // Cleaned before the limit is applied, so dropped characters use up none of it.
  value_ = sanitized(value);
  if (limit_ && value_.size() > limit_) value_.resize(limit_);
  cursor_ = value_.size();
  offset_ = 0;
  keepCursorVisible();
}

std::string TextInput::value() const {
  std::string out;
  for (char32_t cp : value_) out += encode(cp);
  return out;
}

// Named editing keys win over any text the key carries, and alt combinations never insert. Each
// edit ends in keepCursorVisible, directly or through insert, because view relies on the offset
// being current.
WidgetCmd TextInput::update(const KeyMsg& key) {
  if (!focused_) return WidgetCmd::none;
  auto found = editKeys().find(key.name);
  if (found == editKeys().end()) {
    if (!key.alt && !key.text.empty()) insert(key.text);
    return WidgetCmd::none;
  }
  switch (found->second) {
    case Edit::left: cursor_ = cursor_ ? cursor_ - 1 : 0; break;
    case Edit::right: cursor_ = std::min(cursor_ + 1, value_.size()); break;
    case Edit::backspace:
      if (cursor_ > 0) erase(cursor_ - 1, cursor_);
      break;
    case Edit::del: erase(cursor_, std::min(cursor_ + 1, value_.size())); break;
    case Edit::home: cursor_ = 0; break;
    case Edit::end: cursor_ = value_.size(); break;
    case Edit::kill_right: erase(cursor_, value_.size()); break;
    case Edit::kill_left: erase(0, cursor_); break;
  }
  keepCursorVisible();
  return WidgetCmd::none;
}

void TextInput::insert(std::string_view text) {
  std::u32string chars = sanitized(text);
  // Keeps only what still fits: with limit 10 and 8 characters held, a paste of 5 is cut to 2. The
  // inner min stops the unsigned subtraction from wrapping, the outer one stops resize from
  // padding a short text with nulls.
  if (limit_) chars.resize(std::min(chars.size(), limit_ - std::min(limit_, value_.size())));
  value_.insert(cursor_, chars);
  cursor_ += chars.size();
  keepCursorVisible();
}

// Leaves the cursor where the removed range began, which suits deletion on either side of it. The
// scroll offset may be stale afterwards; update corrects it.
void TextInput::erase(size_t from, size_t to) {
  value_.erase(from, to - from);
  cursor_ = from;
}

size_t TextInput::cells(size_t from, size_t to) const {
  size_t total = 0;
  for (size_t i = from; i < to; ++i) total += charWidth(value_[i]);
  return total;
}

// Scrolls as little as possible. With width 5 and ten one-cell characters, a cursor at 10 raises
// offset 0 to 5; moving it to 3 then pulls the offset back to 3. The offset never passes the
// cursor, even when one character is wider than the field.
void TextInput::keepCursorVisible() {
  if (width_ == 0 || cells(0, value_.size()) < width_) {
    offset_ = 0;
    return;
  }
  offset_ = std::min(offset_, cursor_);
  // The character under the cursor must be on screen too; at the end the
  // cursor has the extra cell after the field.
  size_t through = std::min(cursor_ + 1, value_.size());
  while (offset_ < cursor_ && cells(offset_, through) > width_) ++offset_;
}

// `used` is passed in because the field's byte length also counts escape sequences and multi-byte
// characters. At width 5 with 3 cells used, 3 spaces are added, making 6; width 0 adds none.
std::string TextInput::padded(std::string field, size_t used) const {
  if (width_ && used < width_ + 1) field.append(width_ + 1 - used, ' ');
  return field;
}

std::string TextInput::placeholderView() const {
  Style dim{.foreground = 240, .mode = mode_};
  std::string text = singleLine(placeholder_);
  if (!focused_) {
    std::string shown = width_ ? truncate(text, width_) : text;
    return padded(dim.render(shown), visibleWidth(shown));
  }
  // The first character stands under the cursor.
  char32_t first = 0;
  // Decoding yields 0 for a malformed byte; taking at least one byte still gives the cursor
  // something to cover.
  size_t first_len = std::max<size_t>(1, utf8::decode(text, first));
  std::string head = text.substr(0, first_len);
  size_t head_cells = visibleWidth(head);
  std::string rest = text.substr(first_len);
  // The rest gets the cells the first character left over, or none when that character already
  // fills the width.
  if (width_) rest = truncate(rest, width_ > head_cells ? width_ - head_cells : 0);
  Style cursor_style{.reverse = true, .foreground = 240, .mode = mode_};
  return padded(cursor_style.render(head) + dim.render(rest), head_cells + visibleWidth(rest));
}

std::string TextInput::view() const {
  Style cursor_style{.reverse = true, .mode = mode_};
  if (value_.empty() && !placeholder_.empty()) return std::string(kPrompt) + placeholderView();
  std::string field;
  size_t used = 0;
  for (size_t i = offset_; i < value_.size(); ++i) {
    size_t w = charWidth(value_[i]);
    // A wide character that would cross the edge ends the field, and padded fills the gap it
    // leaves.
    if (width_ && used + w > width_) break;
    field += focused_ && i == cursor_ ? cursor_style.render(encode(value_[i])) : encode(value_[i]);
    used += w;
  }
  // Past the last character there is nothing to reverse, so a space stands in. It may take the
  // cell beyond the width, which padded reserves whether or not the cursor is there.
  if (focused_ && cursor_ == value_.size()) {
    field += cursor_style.render(" ");
    ++used;
  }
  return std::string(kPrompt) + padded(field, used);
}

}  // namespace tarvo::tui
