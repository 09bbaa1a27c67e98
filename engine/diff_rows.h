// The rows of the comparison on display, one after another from any row,
// with the texts each side shows; finding the rows whose text holds a
// search text; and the row of a given line of either file.
#pragma once

#include <cstdint>
#include <string_view>

#include "diff.h"

// One row: what each side shows. A side without a line has no text (null);
// an unchanged row shows the left text on both sides (the same pointer)
// unless the comparison kept the right file's own line for it.
struct diff_row_t {
    int32_t row;          // from 1
    int32_t type;         // of the difference the row belongs to; DIFF_NONE for an unchanged
                          // row (also the line an addition follows)
    const char *left;     // zero-terminated
    int32_t left_length;  // bytes
    int32_t left_line;    // 0-based left line, -1 for none (also the blank first row)
    const char *right;
    int32_t right_length;
    int32_t right_line;   // 0-based right line, -1 for none; counted only by a walk
                          // from the first row (diff_rows_begin), else -1
};

// A walk over the rows.
struct diff_rows_t {
    diff_file_t *f;
    int32_t n;          // left line the walk is at
    int32_t next_diff;  // in order: first difference not yet reached
    const diff_t *cur;  // difference whose rows are being given, or null
    int32_t i;          // rows of cur given so far
    int32_t row;        // last row given
    int32_t right_line; // right lines given so far; -1 when not counted
};

// Rows a difference takes: an addition shows the line it follows, then its
// lines; a removal its left lines; a change the longer of its two sides.
int32_t diff_rows_of(const diff_t *d);
// The last difference whose rows begin at or before row, by halves over a
// record whose differences are in order; -1 for none.
int32_t diff_at_or_before_row(const diff_file_t *f, int32_t row);

// Which lines row i of the changed block d pairs: *left its place in
// deletes, *right its place in changes, -1 for a side without a line.
void diff_changed_row_lines(const diff_t *d, int32_t i, int32_t *left, int32_t *right);

// Before row 1.
void diff_rows_begin(diff_rows_t *w, diff_file_t *f);
// Before the given row (from 1); false when the comparison has no such row.
bool diff_rows_seek(diff_rows_t *w, diff_file_t *f, int32_t row);
// The next row; false past the last.
bool diff_rows_next(diff_rows_t *w, diff_row_t *out);

// Sides a search looks at.
enum { DIFF_FIND_LEFT = 1, DIFF_FIND_RIGHT = 2, DIFF_FIND_BOTH = 3 };

// Where needle first occurs in text at or after offset from, or -1. Without
// match_case, letters of the Latin, Greek and Cyrillic alphabets match
// either case.
int32_t diff_find_in_text(const char *text, int32_t length, int32_t from, std::string_view needle,
                          bool match_case);
// The first (direction > 0) or last (direction < 0) row from `first` to
// `last` whose text on one of the sides holds needle; -1 when none does or
// needle is empty.
int32_t diff_find_row(diff_file_t *f, std::string_view needle, int32_t sides, bool match_case,
                      int32_t first, int32_t last, int32_t direction);

// The row that shows line `line` (0-based) of the left (DIFF_FIND_LEFT) or
// right (DIFF_FIND_RIGHT) file; -1 when that file has no such line.
int32_t diff_row_for_line(diff_file_t *f, int32_t side, int32_t line);
// How many lines the rows show of the left or right file.
int32_t diff_lines_on_side(diff_file_t *f, int32_t side);
