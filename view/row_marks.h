// What a pane draws on a row besides its background and text: the spans
// that differ within paired changed lines, on a stronger shade of the change
// colour, and the faint end-of-line marks of a pair that differs only where
// nothing shows (a carriage return, a missing final newline). The diff view's
// panes and the selected-line pane both draw through these.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "intraline.h"
#include "qd_surface.h"

// Where one pane's text of the row being drawn lies.
struct qd_pane_t {
    int32_t text_x;    // x of column col_start
    int64_t col_start; // first column shown
    int32_t num_cols;  // columns shown (the text is cut there)
    int32_t cw;        // width of a column in pixels
    int32_t top;       // top of the row
    int32_t height;    // height of the row
    int32_t tab_width;
};

// Paints the spans of text on the row in colour, within the pane's columns.
// Every byte of text is a part of it (a zero byte is a column, drawn as its
// control picture).
void qd_marks_paint_spans(const qd_pane_t &pane, std::string_view text,
                          const std::vector<intraline_span_t> &spans, const RGBColor &colour);

// Draws the marks of `marks` (INTRALINE_*) that belong to this side, left
// or right, after the text whose baseline is at y, at a smaller size
// than font_size, in a faint grey.
void qd_marks_draw_eol(const qd_pane_t &pane, int16_t y, std::string_view text, int32_t marks,
                       bool left_side, int16_t font_size);

// The shade the differing spans are painted on: the change colour, stronger.
RGBColor qd_marks_span_colour();

// Where column counting of a text reaches at a byte offset: the column a
// character starting there is drawn at, counted as the pane's text routine
// counts (ql_text.h), tabs moving to the next stop.
int64_t qd_marks_column_at(std::string_view text, int32_t byte, int32_t tab_width);

struct qd_render_t;
struct diff_t;
struct diff_file_t;

// Row i of the changed block d, showing ltext and rtext (either may be
// absent, a row with one side):
// its spans (when highlighting is on) from the matching of the block's lines
// as a whole, and its end-of-line marks when it pairs two lines, from the
// diff view's cache, computed on first use; drawn nowhere. Valid until the
// next call.
const intraline_row_t &qd_render_within_row(qd_render_t *r, const diff_t *d, int32_t i,
                                            std::optional<std::string_view> ltext,
                                            std::optional<std::string_view> rtext);
// The same for any comparison f with a cache of its own (the report, the
// printing), its spans computed when want_spans.
const intraline_row_t &qd_within_row(intraline_cache_t *cache, const diff_file_t *f, const diff_t *d,
                                     int32_t i, std::optional<std::string_view> ltext,
                                     std::optional<std::string_view> rtext, bool want_spans);
// The same, its spans painted under both panes' texts when highlighting is
// on. left_x and right_x are the x of each pane's text.
const intraline_row_t &qd_render_within(qd_render_t *r, const diff_t *d, int32_t i,
                                        std::optional<std::string_view> ltext, int16_t left_x,
                                        std::optional<std::string_view> rtext, int16_t right_x);
// The row's end-of-line marks after both panes' texts.
void qd_render_within_marks(qd_render_t *r, const intraline_row_t &row,
                            std::optional<std::string_view> ltext, int16_t left_x,
                            std::optional<std::string_view> rtext, int16_t right_x);

// Rows of a changed block matched as one run: a block of fewer than twice as
// many rows is matched whole, a taller one in runs of this many rows (the
// last run takes the rest).
constexpr int32_t QD_WITHIN_SEGMENT_ROWS = 128;
