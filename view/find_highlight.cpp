/*
 * Walks the visible rows again after they are drawn and paints each match over them. The row walk
 * sets the baseline in the shared render context, and the per-side helper reads it when it redraws
 * text. One cell buffer serves both sides of every row, so its contents last only until the next
 * side is laid out.
 */
#include "find_highlight.h"

#include <algorithm>
#include <vector>

#include "diff_rows.h"
#include "ql_prefs.h"
#include "qd_utils.h"
#include "text_cells.h"

namespace {

void mark_side(qd_render_t *r, const qd_find_t &find, const char *text, int32_t length, int32_t x0,
               int64_t col_start, int32_t row_top, std::vector<qd_cell_t> *cells) {
    if (!text || length <= 0)
        return;
    const int64_t from = std::max<int64_t>(col_start, 0);
    const int64_t shown_end = col_start + r->m_view->num_cols; // dots from here on
    if (shown_end <= from)
        return;
    // The characters the pane shows; only a match that has bytes among
    // theirs can show, so only their bytes are searched, whatever the
    // length of the line.
    qd_text_cells(text, length, ql_prefs_get_tab_width(), shown_end, cells, from);
    if (cells->empty())
        return;
    const int32_t n = int32_t(find.needle.size());
    // The byte range is widened by n - 1 at both ends to catch matches cut by the pane's edges.
    // With n = 3 and shown bytes 10 to 19, the search covers bytes 8 to 21.
    const int32_t lo = std::max(cells->front().byte - (n - 1), 0);
    const int32_t hi = int32_t(std::min<int64_t>(int64_t(cells->back().end) + n - 1, length));
    RGBColor fill;
    qd_utils_rgbcolor_from_int(QD_FIND_COLOR, &fill);
    // Each search resumes past the previous match, so matches never overlap: "aa" in "aaa" is
    // marked once.
    for (int32_t at = diff_find_in_text(text, hi, lo, find.needle, find.match_case); at >= 0;
         at = diff_find_in_text(text, hi, at + n, find.needle, find.match_case)) {
        // The cells the match covers; it may begin before the first shown.
        size_t k0 = at < cells->front().byte ? 0 : qd_cell_of_byte(*cells, at);
        size_t k1 = qd_cell_of_byte(*cells, at + n - 1);
        if (k0 >= cells->size())
            break; // past the columns shown
        if (k1 >= cells->size())
            k1 = cells->size() - 1;
        const qd_cell_t &last = (*cells)[k1];
        // Clipped to the shown columns, since a match or a wide cell can start before the first
        // column or run past the last.
        const int64_t c0 = std::max<int64_t>((*cells)[k0].col, from);
        const int64_t c1 = std::min<int64_t>(last.col + last.cols, shown_end);
        if (c1 <= c0)
            continue;
        const Rect box = {int16_t(row_top + 1), int16_t(qd_column_x(x0, c0, from)),
                          int16_t(row_top + r->line_height), int16_t(qd_column_x(x0, c1, from))};
        RGBForeColor(&fill);
        PaintRect(&box);
        ForeColor(blackColor);
        std::vector<qd_cell_t> run((*cells).begin() + std::ptrdiff_t(k0),
                                   (*cells).begin() + std::ptrdiff_t(k1) + 1);
        // The fill has just covered these characters, so they are drawn again in black on the
        // row's baseline.
        qd_draw_cells(run, x0, r->y, from, c1);
    }
}

} // namespace

void qd_find_highlight(qd_render_t *r, const qd_find_t &find, int32_t top) {
    if (find.needle.empty() || !r->f)
        return;
    diff_rows_t w;
    if (!diff_rows_seek(&w, r->f, std::max(top, 1)))
        return;
    RGBColor saved;
    GetForeColor(&saved);
    // The walk below moves the context's baseline and changes the pen colour; both are put back at
    // the end.
    const int32_t saved_y = r->y;
    // Where each pane's text begins, as the rows were drawn.
    const int32_t left_x = r->gutter + QD_GUTTER_MARGIN;
    const int32_t right_x = r->right_x;
    const view_state_t *v = r->m_view;
    std::vector<qd_cell_t> cells;
    diff_row_t row;
    r->y = 0;
    // Runs one row beyond num_lines so that a partly visible last row is marked too; the bottom
    // check ends it sooner when that row lies outside.
    for (int32_t k = 0; k <= v->num_lines && diff_rows_next(&w, &row); ++k) {
        r->y += r->line_height;
        const int32_t row_top = r->y - r->font_size + 1;
        if (row_top >= r->bounds.bottom)
            break;
        if (find.sides & DIFF_FIND_LEFT)
            mark_side(r, find, row.left, row.left_length, left_x, v->left_col_start, row_top, &cells);
        if (find.sides & DIFF_FIND_RIGHT)
            mark_side(r, find, row.right, row.right_length, right_x, v->right_col_start, row_top, &cells);
    }
    r->y = saved_y;
    RGBForeColor(&saved);
}
