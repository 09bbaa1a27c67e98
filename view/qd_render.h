// The render context of one draw pass of the diff view and the functions
// that draw the parts of one row: background and selection frame, gutter
// cell and line number, and each pane's text.
#pragma once

#include <cstdint>
#include <string_view>

#include "diff.h"
#include "qd_surface.h"

struct intraline_cache_t;

// Positions and sizes of the current display of the diff view.
struct view_state_t {
    int32_t num_lines;       // rows the text area holds
    int32_t selected_line;   // selected row, -1 for none
    int32_t effective_line;  // the draw pass's running row number
    int32_t effective_start; // row drawn at the top (below 1: row 1)
    int32_t num_cols;        // text columns one pane shows
    int64_t left_col_start;  // first column shown in the left pane
    int64_t right_col_start; // first column shown in the right pane
};

// Sides of a row.
enum { QD_SIDE_LEFT = 1, QD_SIDE_RIGHT = 2, QD_SIDE_BOTH = 3 };

// Gutter geometry: the narrowest gutter, and the margin on each side of
// its numbers (the separator takes the last 2 pixels of the right one).
constexpr int32_t QD_GUTTER_WIDTH = 40;
constexpr int32_t QD_GUTTER_MARGIN = 8;

struct qd_render_t {
    diff_file_t *f;
    int32_t y;           // baseline of the row being drawn
    int32_t line_height; // font_size + 2
    Rect bounds;
    int32_t split_x;     // x at which the right pane begins
    int16_t font_num;
    int16_t font_size;
    view_state_t *m_view;
    intraline_cache_t *intraline; // rows of changed blocks compared within so far
    int32_t gutter;      // width of each pane's line-number gutter; 0 when hidden
    int32_t digits;      // columns of the widest line number of either file
    int32_t right_x;     // x at which the right pane's text begins (after its gutter)
};

// Sets the surface's text font and size for the comparison's rows.
void qd_render_set_text_font();
// Columns of the widest line number of f's two files, at least 4.
int32_t qd_render_number_digits(const diff_file_t *f);
// The gutter's width at the current text font: room for the widest line
// number, never below QD_GUTTER_WIDTH; 0 when line numbers are hidden.
int32_t qd_render_gutter_width(const diff_file_t *f);
// The same for the font of the rows (sets it).
int32_t qd_render_gutter_width_for_rows(const diff_file_t *f);

// The texts a row shows, as the draw pass hands them back for the selected
// row: a side without a line has none (null). Lengths in bytes.
struct qd_row_texts_t {
    bool selected = false; // the row drawn is the selected one
    const char *left = nullptr;
    int32_t left_length = 0;
    const char *right = nullptr;
    int32_t right_length = 0;
};

// x at which the right pane begins in a view of these bounds.
int32_t qd_render_split_x(const Rect *bounds);

void qd_render_init(qd_render_t *r, const Rect *bounds, diff_file_t *f, view_state_t *state,
                    intraline_cache_t *intraline);
void qd_render_background(qd_render_t *r, int32_t sides, int32_t changed);
void qd_render_tweak_gutter_if_needed(qd_render_t *r, int32_t *did_tweak);
void qd_render_gutter_if_needed(qd_render_t *r, int32_t *left, int32_t lineno);
// A pane's text from column col_start, cut after num_cols columns; the run
// ends at column count.
void qd_draw_text(int16_t x, int16_t y, std::string_view text, int64_t col_start, int64_t count,
                  int32_t num_cols);
// A row of left line lineno (-1: the blank first row) on the given sides;
// the row's texts when it is the selected one.
qd_row_texts_t qd_render_line(qd_render_t *r, int32_t lineno, int32_t sides);
qd_row_texts_t qd_render_none(qd_render_t *r, int32_t lineno);

// The colour of the line-number gutters: the background, lighter when every
// channel has room for it.
void qd_render_gutter_colour(RGBColor *out);
// The right pane's gutter cell of the row being drawn, with the number of
// right-file line right_line (none when negative), when line numbers are
// shown. Drawn after the row's background, which it covers.
void qd_render_right_gutter_if_needed(qd_render_t *r, int64_t right_line);

