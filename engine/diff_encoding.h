// What a compared file's text is: its encoding (told by a byte-order mark,
// by being valid UTF-8, by a fixed choice or by the charset detector), how
// it is turned into the UTF-8 that the diff program and the view read, and
// the kind of line endings it has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "diff.h"

// The first bytes of a text that decide a byte-order mark.
constexpr size_t DIFF_BOM_MAX = 4;
// A NUL byte within this many bytes of the start makes a text binary.
constexpr size_t DIFF_BINARY_HEAD = 32768;

// The offset of the first byte of p[0, n) above 0x7F (n when none).
size_t diff_ascii_prefix(const char *p, size_t n);
// Whether p[0, n) is UTF-8 throughout (no overlong forms, no surrogates).
bool diff_utf8_valid(const char *p, size_t n);
// The encoding a byte-order mark at the start of p[0, n) tells
// (DIFF_ENC_UTF8 when none), and the mark's length in *bom.
int32_t diff_bom_encoding(const char *p, size_t n, size_t *bom);
// Whether the system can read text in the named encoding.
bool diff_encoding_known(const char *name);

// Line endings seen in a text handed on piece by piece.
struct diff_eol_scan_t {
    bool lf = false;      // a line ends in LF alone
    bool crlf = false;    // a line ends in CR LF
    bool last_cr = false; // the last piece ended in CR
};
void diff_eol_scan(diff_eol_scan_t *s, const char *p, size_t n);
int32_t diff_eol_kind(const diff_eol_scan_t &s);

// Decides the encoding of a file's whole content p[0, n), of which the
// first ascii bytes are known to be ASCII, and turns it into UTF-8:
// fixed names the legacy encoding to take (empty or unknown: detected).
// Fills info's encoding, charset and n_invalid. Returns a new buffer
// (std::malloc) of *out_n bytes and one zero byte more, or NULL when the
// text stands as it is after its first *skip bytes (a UTF-8 byte-order
// mark), or when it can't be turned (cancelled, or larger than limit
// once turned; then *too_big is set and the bytes stand as they are).
char *diff_text_to_utf8(const char *p, size_t n, size_t ascii, const char *fixed, size_t limit,
                        diff_text_info_t *info, size_t *out_n, size_t *skip, bool *too_big);

// UTF-16 or UTF-32 (big_endian or not) to UTF-8 into out, which has room
// for diff_unicode_room(n) bytes; returns the bytes written and counts in
// *n_invalid the units no character stands for (a lone surrogate, a value
// past U+10FFFF, a unit cut short at the end), each written as one U+FFFD.
size_t diff_utf16_to_utf8(const char *p, size_t n, bool big_endian, char *out, int64_t *n_invalid);
size_t diff_utf32_to_utf8(const char *p, size_t n, bool big_endian, char *out, int64_t *n_invalid);
size_t diff_unicode_room(size_t n);

// What the lower pane says of a side ("UTF-16LE, CRLF"); empty for UTF-8
// with LF line endings.
std::string diff_text_info_label(const diff_text_info_t &info);
