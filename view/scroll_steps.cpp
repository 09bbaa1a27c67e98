#include "scroll_steps.h"

#include <cmath>

namespace {

// Nudges v by whole floats until f(v) gives want; the first guess is at
// most a few floats off.
template <typename F> float settle(float v, int32_t want, F &&f) {
    for (int i = 0; i < 64 && f(v) < want; ++i)
        v = std::nextafter(v, 2.0f);
    for (int i = 0; i < 64 && f(v) > want; ++i)
        v = std::nextafter(v, -1.0f);
    return v;
}

} // namespace

int32_t scroll_row_range(int32_t n_effective_lines, int32_t num_lines) {
    return n_effective_lines - (num_lines - 1);
}

int32_t scroll_top_row(int32_t n_effective_lines, int32_t num_lines, float v) {
    return int32_t(float(scroll_row_range(n_effective_lines, num_lines)) * v + 0.5f);
}

float scroll_value_for_top_row(int32_t n_effective_lines, int32_t num_lines, int32_t row) {
    const int32_t range = scroll_row_range(n_effective_lines, num_lines);
    if (row <= 1 || range <= 0)
        return 0.0f;
    if (row >= range)
        return 1.0f;
    return settle(float(row) / float(range), row, [&](float v) {
        return scroll_top_row(n_effective_lines, num_lines, v);
    });
}

int32_t scroll_first_column(int32_t longest, int32_t num_cols, float v) {
    return int32_t(float(longest - num_cols) * v);
}

float scroll_value_for_column(int32_t longest, int32_t num_cols, int32_t col) {
    const int32_t range = longest - num_cols;
    if (col <= 0 || range <= 0)
        return 0.0f;
    if (col >= range)
        return 1.0f;
    return settle(float(col) / float(range), col,
                  [&](float v) { return scroll_first_column(longest, num_cols, v); });
}
