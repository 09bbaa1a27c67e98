/*
 * Reduces the differences of a comparison to one kind per pixel row of a vertical track, and maps
 * a height on that track back to a mark. Ready-made marks and difference records both go through
 * pixel_kinds, which adds up per kind how much of each pixel row is covered and lets the largest
 * sum win. The lookup by height weighs its row with the same overlap and winner functions, so both
 * settle a row by the same rule.
 */
#include "change_map.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "diff.h"
#include "ql_prefs.h"
#include "qd_utils.h"

namespace {

// Height a mark thinner than this is given, so that it still counts.
constexpr float k_thinnest = 1.0f / 64.0f;
// Kinds in the order they win a tie.
constexpr std::array<int32_t, 3> k_kinds = {DIFF_CHANGED, DIFF_REMOVED, DIFF_ADDED};

int32_t slot_of(int32_t kind) {
    for (size_t i = 0; i < k_kinds.size(); ++i)
        if (k_kinds[i] == kind)
            return int32_t(i);
    return -1;
}

// How much of pixel row p the mark covers.
float overlap(const change_map_mark_t &m, int32_t p) {
    // A mark of zero height at 5.0 ends at 5.015625 and so gives row 5 a weight of 1/64.
    const float top = m.y, bottom = m.y + std::max(m.h, k_thinnest);
    return std::max(0.0f, std::min(bottom, float(p) + 1.0f) - std::max(top, float(p)));
}

// The strict comparison leaves a tie with the earlier slot: 0.5 changed against 0.5 removed yields
// changed. A row without any weight yields 0.
int32_t winner(const std::array<float, 3> &w) {
    int32_t best = -1;
    for (int32_t i = 0; i < 3; ++i)
        if (w[size_t(i)] > 0.0f && (best < 0 || w[size_t(i)] > w[size_t(best)]))
            best = i;
    return best < 0 ? 0 : k_kinds[size_t(best)];
}

} // namespace

namespace {

// floor and ceil of a value within the track's pixel rows, without a call
// into the maths library for each of a million marks.
int32_t floor_px(float v) {
    // The cast truncates toward zero, so -0.5 becomes 0 and has to be stepped down to -1.
    const int32_t i = int32_t(v);
    return float(i) > v ? i - 1 : i;
}

int32_t ceil_px(float v) {
    const int32_t i = int32_t(v);
    return float(i) < v ? i + 1 : i;
}

// The kinds of pixel rows first_px .. first_px + n_px - 1 for the n marks
// mark_at(0) .. mark_at(n - 1).
template <typename MarkAt>
std::vector<int32_t> pixel_kinds(size_t n, MarkAt mark_at, int32_t first_px, int32_t n_px) {
    std::vector<int32_t> kinds(size_t(std::max(n_px, 0)), 0);
    if (n_px <= 0)
        return kinds;
    std::vector<std::array<float, 3>> weight(size_t(n_px), {0.0f, 0.0f, 0.0f});
    const int32_t last_px = first_px + n_px - 1;
    for (size_t k = 0; k < n; ++k) {
        const change_map_mark_t m = mark_at(k);
        const int32_t slot = slot_of(m.kind);
        // A NaN would pass the range test below and reach the integer casts, so such marks are
        // dropped here.
        if (slot < 0 || !std::isfinite(m.y) || !std::isfinite(m.h))
            continue;
        const float bottom = m.y + std::max(m.h, k_thinnest);
        if (bottom <= float(first_px) || m.y >= float(last_px) + 1.0f)
            continue;
        const int32_t from = std::max(first_px, floor_px(std::max(m.y, float(first_px))));
        // Less one because the bottom is exclusive: a mark from 2.0 to 3.5 covers rows 2 and 3,
        // one ending at 3.0 only row 2.
        const int32_t to = std::min(last_px, ceil_px(std::min(bottom, float(last_px) + 1.0f)) - 1);
        for (int32_t p = from; p <= to; ++p)
            weight[size_t(p - first_px)][size_t(slot)] += overlap(m, p);
    }
    for (int32_t i = 0; i < n_px; ++i)
        kinds[size_t(i)] = winner(weight[size_t(i)]);
    return kinds;
}

} // namespace

std::vector<int32_t> change_map_pixel_kinds(const std::vector<change_map_mark_t> &marks,
                                            int32_t first_px, int32_t n_px) {
    return pixel_kinds(marks.size(), [&marks](size_t k) { return marks[k]; }, first_px, n_px);
}

change_map_mark_t change_map_mark_of(const diff_t &d, float top, float len, float n) {
    // n must not be zero. With top 10, len 400 and n 200, a difference starting at row 50 with 10
    // changes lies at 110 and is 20 high.
    const float mark_y = (float(d.effective_line_start) / n) * len + top;
    const float mark_h = len * (float(d.n_changes + d.n_deletes) / n);
    return {mark_y, mark_h, d.type};
}

std::vector<int32_t> change_map_record_kinds(const diff_file_t *f, float top, float len, int32_t first_px,
                                             int32_t n_px) {
    // Without rows no mark is computed, which avoids the division by zero and leaves each pixel
    // row at 0.
    const size_t n = f->n_effective_lines > 0 ? size_t(std::max(f->n_diffs, 0)) : 0;
    const float rows = float(f->n_effective_lines);
    return pixel_kinds(
        n, [f, top, len, rows](size_t k) { return change_map_mark_of(f->diffs[k], top, len, rows); }, first_px,
        n_px);
}

int32_t change_map_mark_at(const std::vector<change_map_mark_t> &marks, float y, float reach) {
    if (!std::isfinite(y))
        return -1;
    const int32_t p = int32_t(std::floor(y));
    std::array<float, 3> w = {0.0f, 0.0f, 0.0f};
    for (const change_map_mark_t &m : marks) {
        const int32_t slot = slot_of(m.kind);
        if (slot >= 0)
            w[size_t(slot)] += overlap(m, p);
    }
    const int32_t shown = winner(w);
    // The winning kind decides, so y may lie inside a mark of a losing kind and still return the
    // first mark of the winner.
    if (shown != 0) {
        for (size_t i = 0; i < marks.size(); ++i)
            if (marks[i].kind == shown && overlap(marks[i], p) > 0.0f)
                return int32_t(i);
    }
    int32_t nearest = -1;
    float best = reach;
    for (size_t i = 0; i < marks.size(); ++i) {
        const change_map_mark_t &m = marks[i];
        if (slot_of(m.kind) < 0)
            continue;
        const float bottom = m.y + std::max(m.h, k_thinnest);
        const float dist = y < m.y ? m.y - y : y > bottom ? y - bottom : 0.0f;
        // A distance equal to reach still counts, while among equally near marks the first one
        // stays.
        if (dist <= best) {
            if (nearest < 0 || dist < best)
                nearest = int32_t(i);
            best = dist;
        }
    }
    return nearest;
}

int32_t change_map_color(int32_t kind) {
    int32_t row = kind == DIFF_ADDED     ? ql_prefs_get_color_add()
                  : kind == DIFF_REMOVED ? ql_prefs_get_color_del()
                                         : ql_prefs_get_color_change();
    return qd_utils_darken(row, 0.75f);
}
