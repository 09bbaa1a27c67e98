/*
 * Splits a run of bytes into cells that each hold a column and a width, then looks up, measures
 * and draws from that list. The split walks the bytes once from the start, so cells come out in
 * rising byte and column order, which the binary search in the lookup needs. Pixel positions come
 * from the current font, so that must be set before measuring or drawing.
 */
#include "text_cells.h"

#include <algorithm>

#include "qd_surface.h"
#include "ql_text.h"

void qd_text_cells(const char *s, int32_t length, int32_t tab_width, int64_t stop,
                   std::vector<qd_cell_t> *out, int64_t from) {
    out->clear();
    if (tab_width < 1)
        tab_width = 1;
    int64_t col = 0;
    int32_t joined = -1; // characters joined to the last cell; -1: it takes none
    int32_t i = 0;
    while (i < length && col < stop) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (b == '\t') {
            // At column 5 with stops every 4, the tab takes 4 - 1 = 3 columns and ends at 8; at
            // column 8 it takes all 4.
            const int32_t w = tab_width - int32_t(col % tab_width);
            if (col + w > from)
                out->push_back({i, i + 1, col, w, true, {}});
            col += w;
            joined = -1;
            ++i;
            continue;
        }
        char32_t cp = b;
        int32_t len = b < 0x80 ? 1 : ql_utf8_decode(s + i, size_t(length - i), &cp);
        int32_t w = 1;
        bool joinable = true;
        bool bidi = false;
        // A decode length of 0 still moves on by one byte, so the loop ends; that byte gets a
        // one-column cell which nothing joins.
        if (len == 0) {
            len = 1;
            joinable = false;
        } else {
            w = text_char_columns(cp);
            bidi = text_is_bidi_control(cp);
            joinable = !bidi;
        }
        // Past TEXT_MAX_JOINED, or with nothing to join, a zero-width character falls through to a
        // cell of its own, widened to one column below. When the base cell was left out by `from`,
        // its joined bytes are passed over too.
        if (w == 0 && joined >= 0 && joined < TEXT_MAX_JOINED) {
            ++joined;
            if (!out->empty() && out->back().end == i) {
                out->back().end = i + len;
                out->back().shown.append(s + i, size_t(len));
            }
            i += len;
            continue;
        }
        w = std::max(w, 1);
        // Skipped characters still advance the column, so positions don't depend on `from`. With
        // `from` 10, a wide character at 9 ends at 11 and is kept.
        if (col + w <= from) {
            col += w;
            joined = joinable ? 0 : -1;
            i += len;
            continue;
        }
        qd_cell_t cell{i, i + len, col, w, false, {}};
        if (bidi) {
            char mark[TEXT_BIDI_MARK_COLUMNS + 1];
            text_bidi_mark(cp, mark);
            cell.shown = mark;
        } else if (s[i] == '\0') {
            cell.shown = "\xe2\x90\x80"; // as the text routine draws a zero byte
        } else {
            cell.shown.assign(s + i, size_t(len));
        }
        out->push_back(std::move(cell));
        col += w;
        joined = joinable ? 0 : -1;
        i += len;
    }
}

size_t qd_cell_of_byte(const std::vector<qd_cell_t> &cells, int32_t byte) {
    auto it = std::upper_bound(cells.begin(), cells.end(), byte,
                               [](int32_t b, const qd_cell_t &c) { return b < c.byte; });
    if (it == cells.begin())
        return cells.size();
    --it;
    return byte < it->end ? size_t(it - cells.begin()) : cells.size();
}

double qd_column_advance() {
    // Dividing a long run keeps the fraction: 7250 pixels for 1000 spaces give 7.25 a column.
    static const std::string spaces(1000, ' ');
    return double(TextWidth(spaces.data(), 0, 1000)) / 1000.0;
}

int32_t qd_column_x(int32_t x0, int64_t col, int64_t from) {
    if (col == from)
        return x0;
    return x0 + int32_t(double(col - from) * qd_column_advance() + 0.5);
}

void qd_draw_cells(const std::vector<qd_cell_t> &cells, int32_t x0, int32_t y, int64_t first,
                   int64_t end) {
    for (const qd_cell_t &c : cells) {
        // A cell that either edge would cut is left out whole, such as a wide character with one
        // column outside.
        if (c.col < first || c.col + c.cols > end || c.tab || c.shown.empty())
            continue;
        MoveTo(int16_t(qd_column_x(x0, c.col, first)), int16_t(y));
        DrawText(c.shown.data(), 0, int16_t(std::min<size_t>(c.shown.size(), 32767)));
    }
}
