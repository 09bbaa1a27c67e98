// Reading UTF-8: the one decoder of the drawing surface and of the column
// counts.
#pragma once

#include <cstddef>
#include <cstdint>

// Length in bytes (1 to 4) of the valid UTF-8 sequence at s, which has n
// bytes, with its code point in *cp; 0 when the bytes there are not one
// (overlong, surrogate, beyond U+10FFFF, cut short): the first byte then
// stands alone. Reads no further than the first byte that does not fit.
int32_t ql_utf8_decode(const char *s, size_t n, char32_t *cp);
