// Whole-row and whole-column moves of the diff view, in terms of its
// scrollers' values: the draw pass turns a vertical value into the top row
// and a horizontal value into a pane's first column; these give the value
// that makes it land exactly on a wanted row or column.
#pragma once

#include <cstdint>

// Rows the top row can take beyond the first: the draw pass's top row is
// (this x value + 0.5), truncated.
int32_t scroll_row_range(int32_t n_effective_lines, int32_t num_lines);
// The top row the draw pass derives from value v.
int32_t scroll_top_row(int32_t n_effective_lines, int32_t num_lines, float v);
// The value whose top row is `row` (0 for the first row, which every top
// row below 1 shows too; 1 at or past the last top row).
float scroll_value_for_top_row(int32_t n_effective_lines, int32_t num_lines, int32_t row);
// The value for a move of the top row from `top` to `row`: the value for
// `row`, or where past 2^23 rows `row` has none of its own, the nearest
// beyond it, so that a move of one row still moves.
float scroll_value_for_move(int32_t n_effective_lines, int32_t num_lines, int32_t top, int32_t row);
// The value that brings `row` into view aiming at three rows above it:
// max(row - 3, 0) / (n_effective_lines - num_lines - 2), a range a little
// shorter than the draw pass's, so that further down fewer rows stand above
// it, down to none near the end; at most 1. Past 2^23 rows a float's
// rounding can put the row above the top row: then the nearest value below
// that does not. For a range of at least 1.
float scroll_value_to_show_row(int32_t n_effective_lines, int32_t num_lines, int32_t row);

// The first column the draw pass derives for a pane whose longest line is
// `longest` (may be negative when everything fits), within the pane's range
// (v of 1 gives the last first column exactly). Columns in 64 bits: a line
// of tabs may be wider than 32 bits count; a narrow pane shows fewer than
// no columns.
int64_t scroll_first_column(int64_t longest, int32_t num_cols, float v);
// The value whose first column is `col`, or the nearest the value can come
// to it: a float holds no more than 2^24 steps, so on a line wider than
// that only some columns have a value of their own.
float scroll_value_for_column(int64_t longest, int32_t num_cols, int64_t col);
