#pragma once

#include <string_view>

namespace tarvo::utf8 {

// Length in bytes of the well-formed UTF-8 sequence at the start of `text`
// (storing its code point), or 0 when the bytes there are not well formed:
// overlong forms, surrogates and values past U+10FFFF are refused.
size_t decode(std::string_view text, char32_t& code_point);

// The start of `text` of at most `limit` bytes that ends between two
// characters. In malformed text a run of continuation bytes longer than a
// character has is cut inside, rather than dropped whole.
std::string_view cutBetweenCharacters(std::string_view text, size_t limit);

}  // namespace tarvo::utf8
