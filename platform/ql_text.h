// Text as the program reads and shows it: the one UTF-8 decoder, the cut
// that keeps whole characters, and the columns a character takes. The
// engine, the view and the drawing surface all count with these rules.
//
// Columns of text as the panes show it: text is UTF-8; a column is one
// character, an East Asian wide or fullwidth character takes two, a
// combining mark or a zero-width character none (it joins the character
// before it). A byte that does not begin a valid UTF-8 sequence is one
// character of its own, one column wide (shown as its Latin-1 character).
// The widths, the pane's text routine and the horizontal scrollers all count
// with these rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Reading UTF-8.

// Length in bytes (1 to 4) of the valid UTF-8 sequence at s, which has n
// bytes, with its code point in *cp; 0 when the bytes there are not one
// (overlong, surrogate, beyond U+10FFFF, cut short): the first byte then
// stands alone. Reads no further than the first byte that does not fit.
int32_t ql_utf8_decode(const char *s, size_t n, char32_t *cp);

// Cuts a byte text to at most max bytes without splitting a valid UTF-8
// sequence at the cut.
std::string ql_cut_utf8(std::string_view bytes, size_t max);

// Columns.

// Zero-width characters one column holds at most.
constexpr int32_t TEXT_MAX_JOINED = 16;

// The directional formatting characters (embeddings, overrides, isolates):
// inside content they are shown as visible marks, their code written out
// ("\u202E", TEXT_BIDI_MARK_COLUMNS columns), and never reorder the text
// around them.
bool text_is_bidi_control(char32_t cp);
constexpr int32_t TEXT_BIDI_MARK_COLUMNS = 6;
// The mark of a directional control, zero-terminated, into buf.
void text_bidi_mark(char32_t cp, char (&buf)[TEXT_BIDI_MARK_COLUMNS + 1]);

// Columns of one character: 0, 1, 2, or a directional control's mark.
// Control characters count 1 (they are drawn as they are); a tab is the
// caller's affair.
int32_t text_char_columns(char32_t cp);

// Columns of the n bytes at s with a tab counted as tab_width columns (at
// least 1), the measure the horizontal scrollers use; 64 bits, so no line is
// too long to count.
int64_t text_columns(const char *s, size_t n, int32_t tab_width);
