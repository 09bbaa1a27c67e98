#include "find_highlight.h"

#include <algorithm>
#include <vector>

#include "diff_rows.h"
#include "ql_prefs.h"
#include "qd_utils.h"

namespace {

// One pane's text as drawn: tabs expanded, one byte per column, and the
// column at which each byte of the text starts.
struct Expanded {
    std::string text;
    std::vector<int32_t> column; // one per byte, and one past the end
};

void expand(const char *s, int32_t length, int32_t tab_width, Expanded *out) {
    out->text.clear();
    out->column.clear();
    if (tab_width < 1)
        tab_width = 1;
    for (int32_t i = 0; i < length; ++i) {
        out->column.push_back(int32_t(out->text.size()));
        if (s[i] == '\t') {
            do
                out->text.push_back(' ');
            while (out->text.size() % size_t(tab_width) != 0);
        } else {
            out->text.push_back(s[i]);
        }
    }
    out->column.push_back(int32_t(out->text.size()));
}

// Width of columns from..to of the expanded text, as the surface measures
// them (a few bytes before go along, as in the drawing of the text).
int32_t width_of(const std::string &t, int32_t from, int32_t to) {
    if (to <= from)
        return 0;
    const int32_t base = std::max(from - 3, 0);
    return TextWidth(t.data() + base, int16_t(from - base), int16_t(to - from));
}

void mark_side(qd_render_t *r, const qd_find_t &find, const char *text, int32_t length, int32_t x0,
               int32_t col_start, int32_t row_top, Expanded *e) {
    if (!text || length <= 0)
        return;
    const int32_t num_cols = r->m_view->num_cols;
    const int32_t from = std::max(col_start, 0);
    const int32_t shown_end = col_start + num_cols; // dots from here on
    bool expanded = false;
    RGBColor fill;
    qd_utils_rgbcolor_from_int(QD_FIND_COLOR, &fill);
    const int32_t n = int32_t(find.needle.size());
    for (int32_t at = diff_find_in_text(text, length, 0, find.needle, find.match_case); at >= 0;
         at = diff_find_in_text(text, length, at + n, find.needle, find.match_case)) {
        if (!expanded) {
            expand(text, length, ql_prefs_get_tab_width(), e);
            expanded = true;
        }
        const int32_t c0 = std::max(e->column[size_t(at)], from);
        const int32_t c1 = std::min(e->column[size_t(at + n)], shown_end);
        if (c0 >= shown_end)
            break;
        if (c1 <= c0)
            continue;
        const int32_t left = x0 + width_of(e->text, from, c0);
        const int32_t right = x0 + width_of(e->text, from, c1);
        const Rect box = {int16_t(row_top + 1), int16_t(left), int16_t(row_top + r->line_height),
                          int16_t(right)};
        RGBForeColor(&fill);
        PaintRect(&box);
        ForeColor(blackColor);
        MoveTo(int16_t(left), int16_t(r->y));
        const int32_t base = std::max(c0 - 3, 0);
        DrawText(e->text.data() + base, int16_t(c0 - base), int16_t(c1 - c0));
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
    const int32_t saved_y = r->y;
    const int32_t left_x = ql_prefs_get_show_linenos() ? 48 : 8;
    const int32_t right_x = r->split_x + 8;
    const view_state_t *v = r->m_view;
    Expanded e;
    diff_row_t row;
    r->y = 0;
    for (int32_t k = 0; k <= v->num_lines && diff_rows_next(&w, &row); ++k) {
        r->y += r->line_height;
        const int32_t row_top = r->y - r->font_size + 1;
        if (row_top >= r->bounds.bottom)
            break;
        if (find.sides & DIFF_FIND_LEFT)
            mark_side(r, find, row.left, row.left_length, left_x, v->left_col_start, row_top, &e);
        if (find.sides & DIFF_FIND_RIGHT)
            mark_side(r, find, row.right, row.right_length, right_x, v->right_col_start, row_top, &e);
    }
    r->y = saved_y;
    RGBForeColor(&saved);
}
