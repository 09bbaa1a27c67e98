/*
 * Finds which parts of a changed row's lines differ, paints them as filled rectangles and adds
 * small marks for a carriage return or a missing final newline. Byte offsets become pixels in two
 * steps: a forward walk counts columns, then the pane's origin and column width give x. Spans come
 * through a cache filled by segment: the lines of a run of rows are matched together, and each row
 * takes its own line's share. Spans must be painted before the text, which the rectangles would
 * cover; the end-of-line marks follow the text, using the row returned by the first step.
 */
#include "row_marks.h"

#include <algorithm>
#include <climits>

#include "intraline.h"
#include "diff.h"
#include "diff_rows.h"
#include "ql_text.h"
#include "qd_render.h"
#include "ql_prefs.h"
#include "qd_utils.h"

namespace {

// Faint grey of the end-of-line marks.
const RGBColor k_faint = {0x5050, 0x5050, 0x5050};
// Its two characters are counted by qd_marks_draw_eol, which places the newline mark two columns
// further on; a longer mark needs that offset changed too.
const char k_cr_mark[] = "CR";
const char k_no_newline_mark[] = "no newline";

// Counts columns through a text, forward only, as the pane's text routine
// places characters: a tab to the next stop, a character by its columns, a
// zero-width one joined to the one before it, a byte that is not UTF-8 one,
// a zero byte one (its control picture).
struct column_walk_t {
    const unsigned char *p;
    int32_t n; // bytes of the text
    int32_t tab_width;
    int32_t at = 0;      // byte reached
    int64_t col = 0;     // its column
    int32_t joined = -1; // zero-width characters joined to the last one; -1: none may join

    // Moves on until at reaches byte or the end of the text. An offset already passed changes
    // nothing, so callers must ask in ascending order; one inside a character takes that whole
    // character.
    void advance_to(int32_t byte) {
        byte = std::min(byte, n);
        while (at < byte) {
            if (p[at] == '\t') {
                // With stops every 4 columns, column 5 gains 3 and lands on 8, while column 8
                // gains a full 4 and lands on 12. tab_width must not be 0 here; walk_of sees to
                // that.
                col += tab_width - col % tab_width;
                joined = -1;
                ++at;
                continue;
            }
            uint32_t cp;
            const int len = intraline_char_len(p + at, size_t(n - at), &cp);
            if (len == 0) {
                col += 1;
                joined = -1;
                ++at;
                continue;
            }
            const int32_t w = text_char_columns(char32_t(cp));
            at += len;
            // A zero-width character with nothing to join, or beyond the joining limit, falls
            // through and takes a column of its own. These rules must stay in step with expand()
            // in qd_utils.cpp, or spans drift away from the text they belong to.
            if (w == 0 && joined >= 0 && joined < TEXT_MAX_JOINED) {
                ++joined;
                continue;
            }
            col += w < 1 ? 1 : w;
            joined = text_is_bidi_control(char32_t(cp)) ? -1 : 0;
        }
    }
};

// Saturates instead of wrapping, so a rectangle reaching far off the surface keeps its edge on the
// correct side.
int16_t clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }

// x of a column of the pane, or false when the pane does not show it.
bool column_x(const qd_pane_t &pane, int64_t col, int32_t *x) {
    // The range is half open, and x is left unset when the result is false.
    if (col < pane.col_start || col >= int64_t(pane.col_start) + pane.num_cols)
        return false;
    const int64_t at = pane.text_x + (col - pane.col_start) * int64_t(pane.cw);
    if (at > 32767)
        return false; // past anything a surface shows
    *x = int32_t(at);
    return true;
}

// The pane of the row being drawn whose text starts at x.
qd_pane_t pane_of(const qd_render_t *r, int16_t x, int64_t col_start) {
    qd_pane_t p;
    p.text_x = x;
    // A pane scrolled to a negative column draws its text from the start
    // and cuts it where it would have (the text routine's rule).
    p.col_start = std::max<int64_t>(col_start, 0);
    // A view of 80 columns scrolled to -5 shows 75 columns from column 0. Scrolled further left
    // than its width it shows 0, which the painting code treats as nothing to draw.
    p.num_cols = int32_t(std::clamp<int64_t>(int64_t{r->m_view->num_cols} + std::min<int64_t>(col_start, 0), 0, INT32_MAX));
    p.cw = std::max<int32_t>(TextWidth(" ", 0, 1), 1);
    p.top = r->y - r->font_size + 1;
    p.height = r->line_height;
    p.tab_width = ql_prefs_get_tab_width();
    return p;
}

// The walk keeps a pointer into text without copying, so the text must outlive it. The width is
// raised to at least 1 because it is used as a divisor.
column_walk_t walk_of(std::string_view text, int32_t tab_width) {
    return {reinterpret_cast<const unsigned char *>(text.data()),
            int32_t(std::min<size_t>(text.size(), INT32_MAX)), std::max(tab_width, 1)};
}

} // namespace

// Walks from the start of the text on each call, so the cost grows with byte; for several offsets
// in one text, a single column_walk_t is cheaper.
int64_t qd_marks_column_at(std::string_view text, int32_t byte, int32_t tab_width) {
    column_walk_t w = walk_of(text, tab_width);
    w.advance_to(byte);
    return w.col;
}

RGBColor qd_marks_span_colour() {
    // Stronger: each channel moved away from the strongest (more saturated),
    // then a little darker, so black text stays easy to read on it.
    const int32_t c = ql_prefs_get_color_change();
    const int32_t ch[3] = {(c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff};
    const int32_t top = std::max({ch[0], ch[1], ch[2]});
    int32_t packed = 0;
    // For 255, 200, 200 the gap of 55 becomes 99, giving 255, 156, 156, and darkening then gives
    // 229, 140, 140. The floor at 0 keeps a negative channel from spilling its sign bits into the
    // others.
    for (int32_t v : ch)
        packed = (packed << 8) | std::max(0, top - (top - v) * 9 / 5);
    RGBColor out;
    qd_utils_rgbcolor_from_int(qd_utils_darken(packed, 0.9f), &out);
    return out;
}

// Needs the spans in ascending order, since one forward walk serves them all. The pen colour is
// put back at the end, ready for the text drawn next.
void qd_marks_paint_spans(const qd_pane_t &pane, std::string_view text,
                          const std::vector<intraline_span_t> &spans, const RGBColor &colour) {
    if (spans.empty() || pane.num_cols <= 0)
        return;
    RGBColor saved;
    GetForeColor(&saved);
    RGBForeColor(&colour);
    column_walk_t w = walk_of(text, pane.tab_width);
    const int64_t first = pane.col_start, end = int64_t(pane.col_start) + pane.num_cols;
    for (const intraline_span_t &sp : spans) {
        w.advance_to(sp.begin);
        // Both ends are clipped to the pane. With columns 10 to 29 shown, a span over columns 5 to
        // 13 gives c0 = 10 and c1 = 14, four columns painted from text_x.
        const int64_t c0 = std::max(w.col, first);
        w.advance_to(sp.end);
        const int64_t c1 = std::min(w.col, end);
        // Later spans start no further left, so none of them can be visible either.
        if (c0 >= end)
            break;
        // The span is empty or ends left of the first column shown; a later one may still be
        // visible.
        if (c1 <= c0)
            continue;
        Rect rect;
        rect.top = clamp16(pane.top);
        rect.bottom = clamp16(int64_t(pane.top) + pane.height);
        rect.left = clamp16(pane.text_x + (c0 - first) * pane.cw);
        rect.right = clamp16(pane.text_x + (c1 - first) * pane.cw);
        PaintRect(&rect);
    }
    RGBForeColor(&saved);
}

void qd_marks_draw_eol(const qd_pane_t &pane, int16_t y, std::string_view text, int32_t marks,
                       bool left_side, int16_t font_size) {
    const bool open = marks & (left_side ? INTRALINE_LEFT_NO_NEWLINE : INTRALINE_RIGHT_NO_NEWLINE);
    bool cr = marks & (left_side ? INTRALINE_LEFT_CR : INTRALINE_RIGHT_CR);
    if (!cr && !open)
        return;
    const int32_t len = int32_t(std::min<size_t>(text.size(), INT32_MAX));
    // The flag alone is not enough: the mark is drawn only if the text given really ends in a
    // carriage return.
    cr = cr && len > 0 && text[size_t(len) - 1] == '\r';
    column_walk_t w = walk_of(text, pane.tab_width);
    // Stops before the carriage return, so its mark stands on the column that byte itself takes.
    w.advance_to(cr ? len - 1 : len);
    const int64_t cr_col = w.col;
    // After the carriage return's own mark, the missing newline's.
    const int64_t open_col = cr ? cr_col + 2 : w.col;

    RGBColor saved;
    GetForeColor(&saved);
    RGBForeColor(&k_faint);
    // Four fifths of the text size, but at least 4: a size of 10 gives 8. Positions still use the
    // pane's full-size column width.
    TextSize(int16_t(std::max(4, font_size * 4 / 5)));
    int32_t x;
    if (cr && column_x(pane, cr_col, &x)) {
        MoveTo(clamp16(x), y);
        DrawText(k_cr_mark, 0, int16_t(sizeof(k_cr_mark) - 1));
    }
    if (open && column_x(pane, open_col, &x)) {
        MoveTo(clamp16(x + 1), y);
        DrawText(k_no_newline_mark, 0, int16_t(sizeof(k_no_newline_mark) - 1));
    }
    // Restores the size passed in, not one read from the surface, so font_size must be the size
    // the caller is drawing with.
    TextSize(font_size);
    RGBForeColor(&saved);
}

namespace {

// A line of the block on the left, all its bytes.
std::string_view block_left_text(const diff_file_t *f, const diff_t *d, int32_t li) {
    const int32_t line = d->deletes[li];
    // An index outside the file's lines yields an empty text, so the list built from these keeps
    // one entry per block line.
    if (line < 0 || line >= f->n_newlines)
        return {};
    return {f->bytes + f->newlines[line], size_t(diff_left_line_bytes(f, line))};
}

std::string_view block_right_text(const diff_t *d, int32_t ri) {
    return {diff_stored_right_text(d->changes[ri]), size_t(diff_stored_right_length(d->changes[ri]))};
}

// Fills segment `seg` of the changed block d, whose rows number `rows`.
void fill_segment(const diff_file_t *f, const diff_t *d, int32_t seg, int32_t rows,
                  intraline_segment_t *out) {
    const int32_t first = seg * QD_WITHIN_SEGMENT_ROWS;
    // A block of 300 rows has two segments, rows 0 to 127 and 128 to 299; one of 255 rows has a
    // single segment. qd_within_row repeats this split to choose seg, so the two must change
    // together.
    const int32_t segs = std::max(1, rows / QD_WITHIN_SEGMENT_ROWS);
    const int32_t end = seg == segs - 1 ? rows : first + QD_WITHIN_SEGMENT_ROWS;
    // These starting values make the loops below run zero times for a side with no line in the
    // segment.
    int32_t l0 = INT32_MAX, l1 = -1, r0 = INT32_MAX, r1 = -1;
    for (int32_t i = first; i < end; ++i) {
        int32_t li, ri;
        diff_changed_row_lines(d, i, &li, &ri);
        if (li >= 0) {
            l0 = std::min(l0, li);
            l1 = std::max(l1, li);
        }
        if (ri >= 0) {
            r0 = std::min(r0, ri);
            r1 = std::max(r1, ri);
        }
    }
    std::vector<std::string_view> left, right;
    // Takes every line from lowest to highest without gaps, so a line's place in the result is its
    // block index minus left_first.
    for (int32_t li = l0; li <= l1; ++li)
        left.push_back(block_left_text(f, d, li));
    for (int32_t ri = r0; ri <= r1; ++ri)
        right.push_back(block_right_text(d, ri));
    out->left_first = l1 >= 0 ? l0 : 0;
    out->right_first = r1 >= 0 ? r0 : 0;
    out->matched = intraline_block_spans(left, right, &out->left, &out->right);
}

} // namespace

const intraline_row_t &qd_render_within_row(qd_render_t *r, const diff_t *d, int32_t i,
                                            std::optional<std::string_view> ltext,
                                            std::optional<std::string_view> rtext) {
    return qd_within_row(r->intraline, r->f, d, i, ltext, rtext,
                         ql_prefs_get_highlight_intraline() != 0);
}

const intraline_row_t &qd_within_row(intraline_cache_t *cache, const diff_file_t *f, const diff_t *d,
                                     int32_t i, std::optional<std::string_view> ltext,
                                     std::optional<std::string_view> rtext, bool want_spans) {
    intraline_cache_use(cache, f->layout_serial);
    // d must be an element of f->diffs, as its position there is the block's key in the cache.
    const int32_t block = int32_t(d - f->diffs);
    int32_t li, ri;
    diff_changed_row_lines(d, i, &li, &ri);
    // The test for a negative index comes first because a row without a left line has no entry in
    // deletes to read.
    const bool left_open = li >= 0 && diff_left_line_unterminated(f, d->deletes[li]);
    const bool right_open = ri >= 0 && diff_right_line_unterminated(f, d, ri);
    // The callback captures this call's locals by reference, so it must run before the call
    // returns and must not be stored.
    return intraline_cache_row_with(
        cache, block, i, ltext, rtext, left_open, right_open, want_spans, [&](intraline_row_t *row) {
            const int32_t rows = diff_rows_of(d);
            const int32_t segs = std::max(1, rows / QD_WITHIN_SEGMENT_ROWS);
            // The last segment also holds the remainder: of 300 rows, row 270 divides to 2 but
            // belongs to segment 1.
            const int32_t seg = std::min(i / QD_WITHIN_SEGMENT_ROWS, segs - 1);
            const intraline_segment_t &s = intraline_cache_segment(
                cache, block, seg,
                [&](intraline_segment_t *out) { fill_segment(f, d, seg, rows, out); });
            if (!s.matched) {
                // Past the work limit: the pair alone, character by character.
                if (ltext && rtext)
                    row->too_long = !intraline_spans(*ltext, *rtext, &row->left, &row->right);
                return;
            }
            auto take = [](const std::vector<intraline_line_t> &lines, int32_t at,
                           std::vector<intraline_span_t> *spans) {
                // A line outside the segment's result leaves the row's spans as they were.
                if (at >= 0 && at < int32_t(lines.size()))
                    *spans = lines[size_t(at)].spans;
            };
            if (ltext && li >= 0)
                take(s.left, li - s.left_first, &row->left);
            if (rtext && ri >= 0)
                take(s.right, ri - s.right_first, &row->right);
        });
}

// Call it after the row's background and before its text. The row is returned even when nothing is
// painted, because qd_render_within_marks needs its marks.
const intraline_row_t &qd_render_within(qd_render_t *r, const diff_t *d, int32_t i,
                                        std::optional<std::string_view> ltext, int16_t left_x,
                                        std::optional<std::string_view> rtext, int16_t right_x) {
    const intraline_row_t &row = qd_render_within_row(r, d, i, ltext, rtext);
    if (ql_prefs_get_highlight_intraline() && !row.too_long) {
        const RGBColor shade = qd_marks_span_colour();
        if (ltext)
            qd_marks_paint_spans(pane_of(r, left_x, r->m_view->left_col_start), *ltext, row.left, shade);
        if (rtext)
            qd_marks_paint_spans(pane_of(r, right_x, r->m_view->right_col_start), *rtext, row.right, shade);
    }
    return row;
}

void qd_render_within_marks(qd_render_t *r, const intraline_row_t &row,
                            std::optional<std::string_view> ltext, int16_t left_x,
                            std::optional<std::string_view> rtext, int16_t right_x) {
    // Marks describe a pair of lines, so a row with one side gets none.
    if (row.marks == 0 || !ltext || !rtext)
        return;
    const int16_t y = int16_t(r->y);
    qd_marks_draw_eol(pane_of(r, left_x, r->m_view->left_col_start), y, *ltext, row.marks, true,
                      r->font_size);
    qd_marks_draw_eol(pane_of(r, right_x, r->m_view->right_col_start), y, *rtext, row.marks, false,
                      r->font_size);
}
