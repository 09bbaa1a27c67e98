// Draws the comparison one row at a time on the current surface, working from a context that holds
// the geometry, the font and the view's position. qd_render_init must fill that context first;
// each qd_render_line call then moves the baseline down one row, so rows come out top to bottom in
// call order. Within a row the left gutter comes first, then the background, the right gutter and
// the texts, later parts covering earlier ones. The gutter and background steps put the surface's
// pen colour back when they paint, while the text step leaves it black.
#define QL_ASSERT_SOURCE "MyQuickDrawView"
#include "qd_render.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ql_assert.h"
#include "ql_prefs.h"
#include "qd_utils.h"

namespace {

// The line-number text of the row being drawn.
char prefix[32];

const RGBColor k_grey = {0x6666, 0x6666, 0x6666};

// Compares against the running row number in the view state, which is only read here: it must
// already stand at this row when drawing starts, or the wrong row gets the frame and the black
// gutter.
bool is_selected(const qd_render_t *r) {
    return r->m_view->selected_line == r->m_view->effective_line;
}

// r->y is a baseline, not a top edge: with font size 10 and baseline 12 the row starts at 3, and
// with a line height of 12 the next one starts at 15.
int16_t row_top(const qd_render_t *r) { return int16_t(r->y - r->font_size + 1); }

// The row's background area from x left to right: one pixel taller than the
// row, into the next, which paints over it.
Rect row_rect(const qd_render_t *r, int32_t left, int32_t right) {
    Rect rect;
    rect.top = row_top(r);
    rect.bottom = int16_t(rect.top + r->line_height + 1);
    rect.left = int16_t(left);
    rect.right = int16_t(right);
    return rect;
}

} // namespace

void qd_render_set_text_font() {
    static const unsigned char courier[] = "\x07" "Courier";
    int16_t font_num = 0;
    GetFNum(courier, &font_num);
    TextFont(font_num);
    TextSize(int16_t(ql_prefs_get_font_size()));
}

int32_t qd_render_number_digits(const diff_file_t *f) {
    int32_t digits = 1;
    // Both gutters are as wide: the widest number of either file.
    const int64_t lines = std::max(f->n_newlines, diff_get_right_line_count(f));
    for (int64_t widest = std::max<int64_t>(lines, 1); widest >= 10; widest /= 10)
        ++digits;
    return std::max(digits, 4);
}

int32_t qd_render_gutter_width(const diff_file_t *f) {
    if (ql_prefs_get_show_linenos() == 0)
        return 0;
    static const char eights[] = "8888888888";
    const int32_t digits = qd_render_number_digits(f);
    // Measures with whatever font is current, so the rows' font has to be set before. The count is
    // capped at ten because the string holds ten eights. If an eight is 7 pixels wide, five digits
    // need 8 + 35 + 8 = 51 pixels, more than the minimum of 40.
    const int32_t text = TextWidth(eights, 0, int16_t(std::min<int32_t>(digits, 10)));
    return std::max(QD_GUTTER_WIDTH, QD_GUTTER_MARGIN + text + QD_GUTTER_MARGIN);
}

int32_t qd_render_gutter_width_for_rows(const diff_file_t *f) {
    qd_render_set_text_font();
    return qd_render_gutter_width(f);
}

// An odd width gives its spare pixel to the right pane: 801 pixels from 0 split at 400.
int32_t qd_render_split_x(const Rect *bounds) {
    // Each pane begins with a gutter: the split halves the view.
    return bounds->left + (bounds->right - bounds->left) / 2;
}

// Starts from a cleared context, so y is 0 and the first row's baseline lies one line height down.
// The bounds are copied, but the file, view state and cache are kept as pointers and must outlive
// the context.
void qd_render_init(qd_render_t *r, const Rect *bounds, diff_file_t *f, view_state_t *state,
                    intraline_cache_t *intraline) {
    QL_ASSERT(r != NULL);
    QL_ASSERT(bounds != NULL);
    QL_ASSERT(f != NULL);
    QL_ASSERT(state != NULL);
    *r = qd_render_t{};
    r->m_view = state;
    r->intraline = intraline;
    r->bounds = *bounds;
    r->f = f;
    r->font_size = int16_t(ql_prefs_get_font_size());
    r->line_height = r->font_size + 2;
    static const unsigned char courier[] = "\x07" "Courier";
    GetFNum(courier, &r->font_num);
    TextFont(r->font_num);
    TextSize(r->font_size);
    // The gutter is measured at the font just set.
    r->digits = qd_render_number_digits(f);
    r->gutter = qd_render_gutter_width(f);
    r->split_x = qd_render_split_x(bounds);
    r->right_x = r->split_x + r->gutter + QD_GUTTER_MARGIN;
}

// A row on one side takes its deletion or addition colour whatever `changed` says; the flag counts
// only for a row that is not one-sided. Without it nothing is filled and what the surface already
// shows remains.
void qd_render_background(qd_render_t *r, int32_t sides, int32_t changed) {
    QL_ASSERT(r != NULL);
    bool has_colour = true;
    int32_t packed = 0;
    if (sides == QD_SIDE_LEFT)
        packed = ql_prefs_get_color_del();
    else if (sides == QD_SIDE_RIGHT)
        packed = ql_prefs_get_color_add();
    else if (changed)
        packed = ql_prefs_get_color_change();
    else
        has_colour = false;
    RGBColor colour;
    qd_utils_rgbcolor_from_int(packed, &colour);

    RGBColor saved;
    GetForeColor(&saved);
    Rect rect = row_rect(r, r->gutter, r->bounds.right - r->bounds.left);
    if (has_colour) {
        RGBForeColor(&colour);
        PaintRect(&rect);
    }
    if (is_selected(r)) {
        // The frame's lower edge must lie inside the row; on the extra pixel the next row's
        // background could paint it away.
        rect.bottom = int16_t(rect.bottom - 1);
        ForeColor(whiteColor);
        FrameRect(&rect);
    }
    RGBForeColor(&saved);
}

void qd_render_tweak_gutter_if_needed(qd_render_t *r, int32_t *did_tweak) {
    QL_ASSERT(r != NULL);
    QL_ASSERT(did_tweak != NULL);
    // Only the selected row is painted; on others the left gutter keeps what is already on the
    // surface. The flag tells the caller to write the number in white, as grey suits only the
    // unpainted cell.
    if (is_selected(r)) {
        RGBColor saved;
        GetForeColor(&saved);
        ForeColor(blackColor);
        Rect rect;
        rect.top = row_top(r);
        rect.left = 0;
        rect.bottom = int16_t(rect.top + r->line_height);
        rect.right = int16_t(r->gutter);
        PaintRect(&rect);
        RGBForeColor(&saved);
        *did_tweak = 1;
    } else {
        *did_tweak = 0;
    }
}

void qd_render_gutter_if_needed(qd_render_t *r, int32_t *left, int32_t lineno) {
    QL_ASSERT(r != NULL);
    QL_ASSERT(left != NULL);
    // *left is untouched here, so the caller must preset it; qd_render_line starts it at 8.
    if (ql_prefs_get_show_linenos() == 0)
        return;
    RGBColor saved;
    GetForeColor(&saved);
    int32_t did_tweak = 0;
    qd_render_tweak_gutter_if_needed(r, &did_tweak);
    if (did_tweak)
        ForeColor(whiteColor);
    else
        RGBForeColor(&k_grey);
    // Line numbers count from 0 here and from 1 on screen: 41 in four columns prints two blanks
    // and 42. A negative one leaves the cell without a number.
    if (lineno >= 0) {
        // Right-aligned in the columns of the widest number (four at least).
        int n = std::snprintf(prefix, sizeof(prefix), "%*d", int(r->digits), lineno + 1);
        // snprintf returns the length it wanted, which can exceed the buffer, or a negative value
        // on failure; the clamp keeps DrawText within what was written.
        n = std::clamp(n, 0, int(sizeof(prefix)) - 1);
        MoveTo(QD_GUTTER_MARGIN, int16_t(r->y));
        DrawText(prefix, 0, int16_t(n));
    }
    *left = r->gutter + QD_GUTTER_MARGIN;
    RGBForeColor(&saved);
}

void qd_draw_text(int16_t x, int16_t y, std::string_view text, int64_t col_start, int64_t count,
                  int32_t num_cols) {
    ForeColor(blackColor);
    // The end column moves with the scroll position: from column 20 with 80 columns shown, drawing
    // stops at 120 - 20 = 100.
    qd_utils_draw_text(x, y, text, ql_prefs_get_tab_width(), col_start + num_cols, col_start, count);
}

qd_row_texts_t qd_render_line(qd_render_t *r, int32_t lineno, int32_t sides) {
    QL_ASSERT(r != NULL);
    QL_ASSERT(r->f != NULL);
    QL_ASSERT(lineno >= -1 && lineno < r->f->n_newlines);
    r->y += r->line_height;
    int32_t left_x = 8;
    qd_render_gutter_if_needed(r, &left_x, lineno);

    const char *text = "";
    int32_t length = 0; // columns
    int32_t bytes = 0;  // a zero byte inside the line is a character of it
    // For -1 the text stays an empty string rather than null, so the blank first row still counts
    // as having a left text, of length 0.
    if (lineno >= 0) {
        text = r->f->bytes + r->f->newlines[lineno];
        length = diff_get_length_for_orig_line(r->f, lineno);
        bytes = diff_left_line_bytes(r->f, lineno);
    }
    qd_render_background(r, sides, 0);
    qd_render_right_gutter_if_needed(
        r, sides & QD_SIDE_RIGHT ? diff_get_right_line_for_left_line(r->f, lineno) : -1);

    const view_state_t *v = r->m_view;
    qd_row_texts_t shown;
    shown.selected = is_selected(r);
    if (sides & QD_SIDE_LEFT) {
        qd_draw_text(int16_t(left_x), int16_t(r->y), std::string_view(text, size_t(bytes)),
                     v->left_col_start, length, v->num_cols);
        // Points into the file's own bytes without copying: it is valid only as long as they are,
        // and its end is given by the length alone.
        shown.left = text;
        shown.left_length = bytes;
    }
    if (sides & QD_SIDE_RIGHT) {
        // With an ignore option on, the right file's own line may differ.
        int32_t right_bytes = 0;
        const char *right = diff_get_right_text_for_orig_line(r->f, lineno, &right_bytes);
        shown.right = right ? right : text;
        shown.right_length = right ? right_bytes : bytes;
        qd_draw_text(int16_t(r->right_x), int16_t(r->y),
                     std::string_view(shown.right, size_t(shown.right_length)), v->right_col_start,
                     right ? right_bytes : length, v->num_cols);
    }
    if (!shown.selected)
        return {};
    return shown;
}

qd_row_texts_t qd_render_none(qd_render_t *r, int32_t lineno) {
    return qd_render_line(r, lineno, QD_SIDE_BOTH);
}

void qd_render_gutter_colour(RGBColor *out) {
    qd_utils_rgbcolor_from_int(ql_prefs_get_color_background(), out);
    // 0xcccb is 52427, and 1.2 times that is about 62912, which still fits in 16 bits. One
    // brighter channel leaves all three unchanged, so the hue is never shifted; black stays black.
    if (out->red <= 0xcccb && out->green <= 0xcccb && out->blue <= 0xcccb)
        *out = {uint16_t(float(out->red) * 1.2f), uint16_t(float(out->green) * 1.2f),
                uint16_t(float(out->blue) * 1.2f)};
}

void qd_render_right_gutter_if_needed(qd_render_t *r, int64_t right_line) {
    QL_ASSERT(r != NULL);
    if (r->gutter <= 0)
        return;
    RGBColor saved;
    GetForeColor(&saved);
    // The cell as the left gutter's: its colour, black when selected, and the
    // separator on its right.
    Rect rect = row_rect(r, r->split_x, r->split_x + r->gutter);
    const bool selected = is_selected(r);
    RGBColor cell;
    qd_render_gutter_colour(&cell);
    RGBForeColor(&cell);
    PaintRect(&rect);
    if (selected) {
        // Black stops at the row's own height, while the cell colour beneath reaches one pixel
        // further.
        rect.bottom = int16_t(rect.top + r->line_height);
        ForeColor(blackColor);
        PaintRect(&rect);
    }
    RGBForeColor(&k_grey);
    // Painted after the black so that it shows on the selected row too: with the split at 400 and
    // a gutter of 40 it covers 438 and 439. The grey pen also serves the number of an unselected
    // row.
    Rect separator = row_rect(r, rect.right - 2, rect.right);
    PaintRect(&separator);
    if (right_line >= 0) {
        if (selected)
            ForeColor(whiteColor);
        // Right-aligned in the columns of the widest number, as on the left.
        int n = std::snprintf(prefix, sizeof(prefix), "%*lld", int(r->digits),
                              static_cast<long long>(right_line) + 1);
        n = std::clamp(n, 0, int(sizeof(prefix)) - 1);
        MoveTo(int16_t(r->split_x + QD_GUTTER_MARGIN), int16_t(r->y));
        DrawText(prefix, 0, int16_t(n));
    }
    RGBForeColor(&saved);
}
