#define QL_ASSERT_SOURCE "qd_utils"
#include "qd_utils.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "ql_assert.h"
#include "ql_text.h"
#include "text_cells.h"
#include "ql_text.h"

namespace {

// The text-expansion buffer, one cell per column: which character of the
// text starts there (1 + its byte offset), or one of the marks below; 0 is
// an empty column. t_used is how far cells may be set since the last call:
// clearing only that much leaves the buffer as if all of it had been cleared.
constexpr int32_t k_tab_space = -1; // a space a tab expands to
constexpr int32_t k_rest = -2;      // a further column of a character (wide, or a mark)
constexpr int32_t k_dot = -3;       // a dot of the cut
int32_t t[QD_UTILS_TEXT_BUF];
int32_t t_used = 0;

// A zero byte in a line: shown as its code's picture, U+2400, drawn as any
// character beyond ASCII is (a font without it shows the box it shows for
// the other control characters).
const char k_nul_picture[] = "\xe2\x90\x80";

// What a column's character is drawn as: its bytes and those of the
// zero-width characters joined to it, or, for a directional control, its
// mark. ASCII ones (plain characters, marks) go into runs.
struct Cluster {
    const char *bytes;
    int32_t length;
    bool ascii;
};

// The character at byte off of s (n bytes in all).
Cluster cluster_at(const char *s, size_t n, size_t off, char (&mark)[TEXT_BIDI_MARK_COLUMNS + 1]) {
    const char *p = s + off;
    const size_t rest = n - off;
    if (*p == '\0')
        return {k_nul_picture, 3, false}; // a zero byte is a character, drawn as its control picture
    char32_t cp = static_cast<unsigned char>(*p);
    int32_t len = cp < 0x80 ? 1 : ql_utf8_decode(p, rest, &cp);
    if (len == 0)
        return {p, 1, false}; // a byte of its own
    if (text_is_bidi_control(cp)) {
        text_bidi_mark(cp, mark);
        return {mark, TEXT_BIDI_MARK_COLUMNS, true};
    }
    size_t end = size_t(len);
    for (int32_t joined = 0; joined < TEXT_MAX_JOINED && end < rest; ++joined) {
        char32_t next;
        if (static_cast<unsigned char>(p[end]) < 0x80)
            break;
        int32_t k = ql_utf8_decode(p + end, rest - end, &next);
        if (k == 0 || text_char_columns(next) != 0)
            break;
        end += size_t(k);
    }
    return {p, int32_t(end), end == 1 && cp < 0x80};
}

// Expands the n bytes of s into t, cell k standing for column base + k, up
// to column stop (exclusive; a character of several columns may reach past
// it, within the buffer). The columns before base are counted, not kept: a
// tab reaching into base leaves its blanks, a wide character only its
// further columns. Returns count grown by the tabs and the marks, 64 bits.
int64_t expand(const char *s, size_t n, int32_t tab_width, int64_t base, int64_t stop,
               int64_t count) {
    int64_t col = 0;
    int32_t joined = -1; // zero-width characters joined to the last one; -1: none to join
    size_t i = 0;
    t_used = 0;
    auto put = [&](int64_t at, int32_t cell) {
        if (at >= base) {
            t[at - base] = cell;
            t_used = int32_t(at - base + 1);
        }
    };
    while (i < n && col < stop) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (b == '\t') {
            const int64_t to = (col / tab_width + 1) * tab_width;
            if (to > base) {
                for (int64_t c = std::max(col, base); c < to && c - base < QD_UTILS_TEXT_BUF; ++c)
                    put(c, k_tab_space);
            }
            count += to - col - 1;
            col = to;
            joined = -1;
            ++i;
            continue;
        }
        char32_t cp = b;
        int32_t len = b < 0x80 ? 1 : ql_utf8_decode(s + i, n - i, &cp);
        int32_t w = 1;
        bool joinable = true; // whether zero-width characters may join this one
        if (len == 0) {
            len = 1; // a byte of its own, one column
            joinable = false;
        } else {
            w = text_char_columns(cp);
            joinable = !text_is_bidi_control(cp);
        }
        if (w == 0 && joined >= 0 && joined < TEXT_MAX_JOINED) {
            ++joined;
            i += size_t(len);
            continue;
        }
        if (w < 1)
            w = 1;
        if (col + w - base > QD_UTILS_TEXT_BUF)
            break;
        // Like a tab, a character of more columns than bytes (a mark) grows
        // the caller's count, which may be a length in bytes.
        if (w > len)
            count += w - len;
        // The index of the character in the text fits the cell: the bytes
        // of a text are fewer than 2^31.
        put(col, col >= base ? int32_t(i) + 1 : k_rest);
        for (int32_t k = 1; k < w; ++k)
            put(col + k, k_rest);
        col += w;
        joined = joinable ? 0 : -1;
        i += size_t(len);
    }
    return count;
}

} // namespace

void qd_utils_rgbcolor_from_int(int32_t c, RGBColor *col) {
    QL_ASSERT(col != NULL);
    col->red = uint16_t(((c >> 16) & 0xff) * 257);
    col->green = uint16_t(((c >> 8) & 0xff) * 257);
    col->blue = uint16_t((c & 0xff) * 257);
}

QColor qd_utils_nscolor_from_int(int32_t c) {
    return QColor::fromRgbF(float((c >> 16) & 0xff) / 255.0f, float((c >> 8) & 0xff) / 255.0f,
                            float(c & 0xff) / 255.0f, 1.0f);
}

int32_t qd_utils_int_from_nscolor(const QColor &col) {
    // A colour picked in another model is taken through its RGB form.
    QColor rgb = col.spec() == QColor::Rgb ? col : col.toRgb();
    int32_t r = int32_t(rgb.redF() * 255.0f);
    int32_t g = int32_t(rgb.greenF() * 255.0f);
    int32_t b = int32_t(rgb.blueF() * 255.0f);
    return (r << 16) | (g << 8) | b;
}

int32_t qd_utils_clamp_to_int(double v) {
    if (!(v == v))
        return 0; // not a number
    if (v >= double(INT32_MAX))
        return INT32_MAX;
    if (v <= double(INT32_MIN))
        return INT32_MIN;
    return int32_t(v);
}

int16_t qd_utils_clamp_to_int16(double v) {
    return int16_t(std::clamp<int32_t>(qd_utils_clamp_to_int(v), INT16_MIN, INT16_MAX));
}

void qd_utils_draw_text(int16_t x, int16_t y, const char *s, int32_t tab_width,
                        int64_t truncate_at, int64_t first, int64_t count) {
    QL_ASSERT(s != NULL);
    qd_utils_draw_text(x, y, std::string_view(s), tab_width, truncate_at, first, count);
}

void qd_utils_draw_text(int16_t x, int16_t y, std::string_view text, int32_t tab_width,
                        int64_t truncate_at, int64_t first, int64_t count) {
    MoveTo(x, y);
    std::fill(t, t + t_used, 0);
    t_used = 0;
    if (tab_width < 1)
        tab_width = 1;
    const char *s = text.data();
    const size_t n = std::min<size_t>(text.size(), size_t(INT32_MAX) - 1);
    if (s == nullptr)
        return;

    // The buffer holds the columns from the first one drawn; those past the
    // dots are never drawn, so the expansion stops there.
    const int64_t base = std::max<int64_t>(first, 0);
    const int64_t limit = base + QD_UTILS_TEXT_BUF - tab_width;
    const bool cut = truncate_at > 0 && truncate_at - base < QD_UTILS_TEXT_BUF - 5;
    if (cut && truncate_at < base)
        return; // the columns drawn are all past the cut
    const int64_t grown =
        expand(s, n, tab_width, base, cut ? std::min(limit, truncate_at + 3) : limit, count);

    // Dots where the text goes on past truncate_at; a column so far out that
    // the dots do not fit is drawn without them. A character of several
    // columns (wide, or a mark) that the cut would split is left out.
    if (cut && t[truncate_at - base] != 0) {
        const int32_t at = int32_t(truncate_at - base);
        int32_t head = at;
        while (head > 0 && t[head] == k_rest)
            --head;
        for (int32_t c = head; c < at; ++c)
            t[c] = k_tab_space; // blank, as spaces
        t[at] = t[at + 1] = t[at + 2] = k_dot;
        if (t_used > at + 3)
            std::fill(t + at + 3, t + t_used, 0);
        t_used = at + 3;
    }

    // The run: from first (0 when negative) to count, and no further than the
    // expanded text, nor than the pen can go; in the buffer's cells.
    int64_t end = std::min<int64_t>(grown - base, t_used);
    if (end > 32767)
        end = 32767;
    if (end <= 0)
        return;

    // Each character not in plain ASCII is placed at its own column, so
    // columns line up whatever its glyph's width, and no text can reorder
    // what follows it; runs of ASCII are drawn whole.
    double advance = -1; // pixels per column, measured when first needed
    auto x_of = [&](int64_t cell) -> int64_t {
        if (cell == 0)
            return x;
        if (advance < 0)
            advance = qd_column_advance();
        return x + int64_t(double(cell) * advance + 0.5);
    };
    static char run[32768];
    char mark[TEXT_BIDI_MARK_COLUMNS + 1];
    int32_t covered = 0; // columns after the last character in the run that it takes
    int32_t run_len = 0;
    int64_t run_col = 0;
    bool past_edge = false;
    auto flush = [&]() {
        if (run_len > 0 && !past_edge) {
            const int64_t px = x_of(run_col);
            if (px > 32767) {
                past_edge = true;
            } else {
                MoveTo(int16_t(px), y);
                DrawText(run, 0, int16_t(run_len));
            }
        }
        run_len = 0;
    };
    for (int64_t col = 0; col < end && !past_edge; ++col) {
        const int32_t c = t[col];
        if (c == k_rest && covered > 0) {
            --covered; // a column of a mark already in the run
            continue;
        }
        covered = 0;
        if (c == 0 || c == k_rest) {
            flush(); // a blank column, or a character begun before the run
            continue;
        }
        if (run_len == 0)
            run_col = col;
        if (c == k_tab_space || c == k_dot) {
            run[run_len++] = c == k_dot ? '.' : ' ';
            continue;
        }
        const Cluster k = cluster_at(s, n, size_t(c - 1), mark);
        if (k.ascii) {
            std::memcpy(run + run_len, k.bytes, size_t(k.length));
            run_len += k.length;
            covered = k.length - 1;
            if (run_len > 32767 - TEXT_BIDI_MARK_COLUMNS)
                flush();
            continue;
        }
        flush();
        const int64_t px = x_of(col);
        if (px > 32767)
            break;
        MoveTo(int16_t(px), y);
        DrawText(k.bytes, 0, int16_t(k.length));
    }
    flush();
}

int32_t qd_utils_darken(int32_t c, float factor) {
    auto scaled = [factor](int32_t v) {
        const float s = float(v & 0xff) * factor;
        return s <= 0.0f ? 0 : s >= 255.0f ? 255 : int32_t(s);
    };
    return (scaled(c >> 16) << 16) | (scaled(c >> 8) << 8) | scaled(c);
}
