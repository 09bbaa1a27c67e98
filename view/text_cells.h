// Where the text routine puts each character of a text: its columns from
// the start (a tab to the next stop, a wide character two, zero-width ones
// joined to the character before, a directional control as its mark) and
// what it draws there. Columns stand at whole multiples of the font's
// column advance from the start of the run drawn, as the text routine
// places them; the find marks and the lower pane's choice of text measure
// with this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct qd_cell_t {
    int32_t byte;      // first byte in the text
    int32_t end;       // past its last byte, joined characters included
    int64_t col;       // first column
    int32_t cols;      // columns it takes
    bool tab;          // a tab: blank columns
    std::string shown; // the bytes drawn for it (a control's mark)
};

// The cells of the first `length` bytes of s (a zero byte is a character
// too), up to the first that starts at column `stop` or later, leaving out
// those that end at or before column `from`.
void qd_text_cells(const char *s, int32_t length, int32_t tab_width, int64_t stop,
                   std::vector<qd_cell_t> *out, int64_t from = 0);
// The cell holding byte `byte`, or the end when none does.
size_t qd_cell_of_byte(const std::vector<qd_cell_t> &cells, int32_t byte);
// Pixels per column in the current font: a long run of spaces measured, so
// that columns far from the start land where the text routine draws them.
double qd_column_advance();
// x of column col when column from is drawn at x0, in the current font.
int32_t qd_column_x(int32_t x0, int64_t col, int64_t from);
// Draws the cells from column first to end (exclusive) as the text routine
// does, column first at x0, baseline y, in the current fore colour.
void qd_draw_cells(const std::vector<qd_cell_t> &cells, int32_t x0, int32_t y, int64_t first,
                   int64_t end);
