// Marks, in the rows the diff view shows, every place where the text being
// searched for occurs: a fill behind it and the text drawn again on top.
// Run after the rows are drawn.
#pragma once

#include <cstdint>
#include <string>

#include "qd_render.h"

struct qd_find_t {
    std::string needle; // empty: nothing is marked
    bool match_case = false;
    int32_t sides = 3;  // DIFF_FIND_LEFT, DIFF_FIND_RIGHT or both
};

// The fill of a match.
constexpr int32_t QD_FIND_COLOR = 0xFFE135;

// r: the render context of the pass, after its walk; top: the first row drawn.
void qd_find_highlight(qd_render_t *r, const qd_find_t &find, int32_t top);
