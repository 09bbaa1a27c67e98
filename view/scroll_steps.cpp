#include "scroll_steps.h"

#include <algorithm>
#include <cmath>

namespace {

// Nudges v by whole floats until f(v) gives want; the first guess is at
// most a few floats off.
template <typename F> float settle(float v, int64_t want, F &&f) {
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
    const double row = double(float(scroll_row_range(n_effective_lines, num_lines)) * v + 0.5f);
    if (!(row == row))
        return 0;
    return int32_t(std::clamp(row, double(INT32_MIN), double(INT32_MAX)));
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

float scroll_value_for_move(int32_t n_effective_lines, int32_t num_lines, int32_t top, int32_t row) {
    float v = scroll_value_for_top_row(n_effective_lines, num_lines, row);
    auto at = [&](float x) { return std::max(scroll_top_row(n_effective_lines, num_lines, x), 1); };
    for (int i = 0; i < 64 && row > top && v < 1.0f && at(v) <= top; ++i)
        v = std::nextafter(v, 2.0f);
    for (int i = 0; i < 64 && row < top && v > 0.0f && at(v) >= top; ++i)
        v = std::nextafter(v, -1.0f);
    return v;
}

float scroll_value_to_show_row(int32_t n_effective_lines, int32_t num_lines, int32_t row) {
    const int32_t range = n_effective_lines - num_lines - 2;
    float v = std::min(float(std::max(row - 3, 0)) / float(range), 1.0f);
    // Past 2^23 rows the top row rounds to a step of two or more, even at
    // the end: down a float at a time until the row is not above it.
    for (int i = 0; i < 64 && v > 0.0f && scroll_top_row(n_effective_lines, num_lines, v) > row; ++i)
        v = std::nextafter(v, -1.0f);
    return v;
}

int64_t scroll_first_column(int64_t longest, int32_t num_cols, float v) {
    const int64_t range = longest - num_cols;
    if (v >= 1.0f)
        return range; // the end exactly, which a float near it may not hold
    const double col = double(float(range) * v);
    if (!(col == col))
        return 0;
    // The product rounds: near the top of a wide range it may pass the end.
    return int64_t(std::clamp(col, double(std::min<int64_t>(range, 0)),
                              double(std::max<int64_t>(range, 0))));
}

float scroll_value_for_column(int64_t longest, int32_t num_cols, int64_t col) {
    const int64_t range = longest - num_cols;
    if (col <= 0 || range <= 0)
        return 0.0f;
    if (col >= range)
        return 1.0f;
    return settle(float(double(col) / double(range)), col,
                  [&](float v) { return scroll_first_column(longest, num_cols, v); });
}
