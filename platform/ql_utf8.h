// Reading UTF-8: the one decoder of every part that reads characters from
// bytes, and the cut that keeps whole characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Length in bytes (1 to 4) of the valid UTF-8 sequence at s, which has n
// bytes, with its code point in *cp; 0 when the bytes there are not one
// (overlong, surrogate, beyond U+10FFFF, cut short): the first byte then
// stands alone. Reads no further than the first byte that does not fit.
int32_t ql_utf8_decode(const char *s, size_t n, char32_t *cp);

// Cuts a byte text to at most max bytes without splitting a valid UTF-8
// sequence at the cut.
std::string ql_cut_utf8(std::string_view bytes, size_t max);
