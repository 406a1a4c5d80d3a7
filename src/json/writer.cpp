/*
 * Builds JSON text by appending to one string, while a stack with one entry per open object or
 * array decides where commas, line breaks and indentation go. Values and keys pass through
 * beforeValue, which places the separator before anything is written. A key leaves a flag that the
 * next value consumes, so callers write a key before each member's value and match every begin
 * with its end. Number and string formatting sits in free functions that need no Writer.
 */
#include "json/writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/utf8.h"

namespace tarvo::json {

void Writer::newlineAndIndent() {
  out_ += '\n';
  out_.append(levels_.size() * 2, ' ');
}

// In an array, the first value finds its level empty and adds no comma; the second finds the mark
// cleared and does. A value after a key only consumes the flag, since the key already placed the
// comma and indentation for the pair.
void Writer::beforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  if (!levels_.back().empty) out_ += ',';
  levels_.back().empty = false;
  if (layout_ == Layout::Indented) newlineAndIndent();
}

void Writer::beginObject() {
  beforeValue();
  out_ += '{';
  levels_.push_back({});
}

void Writer::endObject() {
  // Needs an open level. The emptiness is read before the pop, and the indentation after it, so
  // the brace lines up with the line that opened the object; an empty object stays {} even when
  // indented.
  bool was_empty = levels_.back().empty;
  levels_.pop_back();
  if (!was_empty && layout_ == Layout::Indented) newlineAndIndent();
  out_ += '}';
}

void Writer::beginArray() {
  beforeValue();
  out_ += '[';
  levels_.push_back({});
}

void Writer::endArray() {
  bool was_empty = levels_.back().empty;
  levels_.pop_back();
  if (!was_empty && layout_ == Layout::Indented) newlineAndIndent();
  out_ += ']';
}

void Writer::key(std::string_view name) {
  beforeValue();
  appendQuoted(out_, name);
  out_ += layout_ == Layout::Indented ? ": " : ":";
  after_key_ = true;
}

void Writer::string(std::string_view text) {
  beforeValue();
  appendQuoted(out_, text);
}

void Writer::number(double value) {
  beforeValue();
  std::string text = formatNumber(value);
  if (text.empty()) {
    // The null keeps the text well formed, but good_ stays false for the rest of this writer's
    // life, and toJson then returns an empty string.
    good_ = false;
    text = "null";
  }
  out_ += text;
}

void Writer::integer(int64_t value) {
  beforeValue();
  out_ += std::to_string(value);
}

void Writer::unsignedInteger(uint64_t value) {
  beforeValue();
  out_ += std::to_string(value);
}

void Writer::boolean(bool value) {
  beforeValue();
  out_ += value ? "true" : "false";
}

void Writer::null() {
  beforeValue();
  out_ += "null";
}

// Recurses once per nesting level, so the document's depth bounds the stack used. Kinds without a
// case of their own, such as binary, are written as null.
void Writer::value(const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::object:
      beginObject();
      for (const auto& [k, item] : v.items()) {
        key(k);
        value(item);
      }
      endObject();
      return;
    case T::array:
      beginArray();
      for (const auto& item : v) value(item);
      endArray();
      return;
    case T::string: string(v.get_ref<const std::string&>()); return;
    case T::boolean: boolean(v.get<bool>()); return;
    case T::number_integer: integer(v.get<int64_t>()); return;
    case T::number_unsigned: unsignedInteger(v.get<uint64_t>()); return;
    case T::number_float: number(v.get<double>()); return;
    default: null(); return;
  }
}

namespace {

// Splits the shortest round-trip form into its digits and decimal exponent:
// value = 0.d1d2d3... * 10^(point).
void shortestDigits(double magnitude, std::string& digits, int& point) {
  // For 1234.5 the buffer holds 1.2345e+03, which gives the digits 12345 and point 4.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  std::string_view sci(buf, res.ptr - buf);
  auto e = sci.find('e');
  int exponent = std::stoi(std::string(sci.substr(e + 1)));
  digits.clear();
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  point = exponent + 1;
}

// With digits 12345, point 4 gives 1234.5; digits 5 with point -2 give 0.005; digits 12 with point
// 4 give 1200.
std::string placePoint(const std::string& digits, int point) {
  if (point <= 0) return "0." + std::string(-point, '0') + digits;
  if (point >= static_cast<int>(digits.size())) return digits + std::string(point - digits.size(), '0');
  return digits.substr(0, point) + "." + digits.substr(point);
}

std::string exponentForm(double magnitude) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  std::string text(buf, res.ptr);
  // "1e-07" reads better as "1e-7"; keep the sign, drop one leading zero.
  auto e = text.find('e');
  // Four characters from the e onwards mean a two-digit exponent: e-07 loses its zero, while e+21
  // and e-300 stay as they are.
  if (text.size() - e == 4 && text[e + 2] == '0') text.erase(e + 2, 1);
  return text;
}

// Code points a JSON consumer may pass to a terminal or a script engine as
// they are: C0 controls, DEL and C1 controls (which terminals act on), the
// two line separators JavaScript reads as line ends, and the HTML-special
// characters.
bool needsEscape(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || cp == '<' || cp == '>' || cp == '&';
}

void appendEscape(std::string& out, char32_t cp) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
}

}  // namespace

std::string formatNumber(double value) {
  if (!std::isfinite(value)) return {};
  std::string sign = std::signbit(value) ? "-" : "";
  double magnitude = std::fabs(value);
  // Zero has to leave before the range test, which would send it to the exponent form. Negative
  // zero keeps its sign and prints -0.
  if (magnitude == 0) return sign + "0";
  if (magnitude < 1e-6 || magnitude >= 1e21) return sign + exponentForm(magnitude);
  std::string digits;
  int point = 0;
  shortestDigits(magnitude, digits, point);
  return sign + placePoint(digits, point);
}

void appendQuoted(std::string& out, std::string_view text) {
  out += '"';
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = text[i];
    char32_t cp = c;
    // ASCII skips the decoder. A length of 0 marks a malformed sequence: one byte is replaced and
    // reading resumes at the next, so valid text after it survives.
    size_t len = c < 0x80 ? 1 : utf8::decode(text.substr(i), cp);
    if (len == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (needsEscape(cp))
          appendEscape(out, cp);
        else
          out.append(text.substr(i, len));
    }
    i += len;
  }
  out += '"';
}

}  // namespace tarvo::json
