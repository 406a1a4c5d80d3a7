/*
 * Percent-encodes a value byte by byte for use in a query string.
 */
#include "api/query.h"

namespace tarvo::api {

std::string escapeQuery(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  // Unsigned, so that bytes from 0x80 up give table indexes 0 to 15: 0xC3 becomes "%C3".
  for (unsigned char c : value) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                c == '_' || c == '~';
    if (keep)
      out += static_cast<char>(c);
    else if (c == ' ')
      out += '+';
    else
      out += {'%', kHex[c >> 4], kHex[c & 0xF]};
  }
  return out;
}

}  // namespace tarvo::api
