// Checks that a built comparison record keeps the promises the view relies
// on: every left line a difference names exists, every text is there, the
// row walk of the draw pass meets every difference at its first row and
// ends at n_effective_lines, and every query answers for every row. Reads
// every text it can reach, so a bad index shows under AddressSanitizer.
// Shared by the fuzz target and the bad-input table.
#pragma once

#include "diff.h"

#include <cstring>
#include <string>

namespace ql_check {

inline std::string fault(const char *what, long a, long b)
{
    return std::string(what) + " (" + std::to_string(a) + ", " + std::to_string(b) + ")";
}

inline volatile size_t g_sink; // keeps the reads from being optimised away
inline void sink(size_t v) { g_sink = g_sink + v; }

inline std::string left_line(const diff_file_t *f, int32_t line)
{
    if (line < 0 || line >= f->n_newlines)
        return fault("left line out of range", line, f->n_newlines);
    if (f->bytes == nullptr || f->newlines == nullptr)
        return fault("left line without text", line, f->n_newlines);
    int32_t off = f->newlines[line];
    if (off < 0 || off >= f->n_bytes)
        return fault("line offset outside the buffer", off, f->n_bytes);
    sink(std::strlen(f->bytes + off));
    return {};
}

inline std::string one_diff(const diff_file_t *f, const diff_t *d)
{
    if (d->f1_line_start < -1 || d->f1_line_start >= f->n_newlines)
        return fault("f1_line_start out of range", d->f1_line_start, f->n_newlines);
    if (d->f1_n_lines < 1)
        return fault("f1_n_lines below 1", d->f1_n_lines, 0);
    if (d->type != DIFF_ADDED && d->type != DIFF_REMOVED && d->type != DIFF_CHANGED)
        return fault("difference of no known type", d->type, d->f1_line_start);
    if (d->n_changes < 0 || d->n_deletes < 0)
        return fault("negative count", d->n_changes, d->n_deletes);
    if (d->n_changes > 0 && d->n_changes >= d->n_changes_alloc)
        return fault("changes without a spare slot", d->n_changes, d->n_changes_alloc);
    if (d->n_deletes > 0 && d->n_deletes >= d->n_deletes_alloc)
        return fault("deletes without a spare slot", d->n_deletes, d->n_deletes_alloc);
    for (int32_t k = 0; k < d->n_changes; k++) {
        if (d->changes[k] == nullptr)
            return fault("missing change text", k, d->n_changes);
        sink(std::strlen(d->changes[k]));
    }
    for (int32_t k = 0; k < d->n_deletes; k++) {
        std::string e = left_line(f, d->deletes[k]);
        if (!e.empty())
            return "deletes: " + e;
        if (k > 0 && d->deletes[k] <= d->deletes[k - 1])
            return fault("deletes not ascending", d->deletes[k - 1], d->deletes[k]);
    }
    return {};
}

// The row walk of the draw pass, from left line -1 to the last line.
inline std::string rows(diff_file_t *f)
{
    int32_t row = 1, met = 0;
    for (int64_t line = -1; line < f->n_newlines; line++) {
        diff_t *d = diff_get_diff_for_line(f, static_cast<int32_t>(line));
        if (d == nullptr) {
            if (line >= 0) {
                std::string e = left_line(f, static_cast<int32_t>(line));
                if (!e.empty())
                    return e;
            }
            row++;
            continue;
        }
        int32_t n = d->type == DIFF_REMOVED ? d->n_deletes
                  : d->type == DIFF_CHANGED ? (d->n_changes > d->n_deletes ? d->n_changes : d->n_deletes)
                                            : 1 + d->n_changes;
        if (d->effective_line_start != (d->type == DIFF_ADDED ? row + 1 : row))
            return fault("first row disagrees with the walk", d->effective_line_start, row);
        met++;
        row += n;
        line += d->f1_n_lines - 1;
    }
    if (row != f->n_effective_lines)
        return fault("row walk disagrees with n_effective_lines", row, f->n_effective_lines);
    // A difference the walk never meets has no row (the change menu would
    // jump nowhere): commands that do not fit must be dropped when parsed.
    if (met != f->n_diffs)
        return fault("differences without rows", met, f->n_diffs);
    return {};
}

// Everything at once; empty when the record is sound.
inline std::string record(diff_file_t *f)
{
    if (f->magic != QL_FILE_MAGIC)
        return fault("record not live", static_cast<long>(f->magic), 0);
    if (f->n_newlines < 0 || f->n_diffs < 0 || f->n_effective_lines < 2)
        return fault("bad counts", f->n_newlines, f->n_effective_lines);
    if (f->n_diffs > 0 && f->n_diffs >= f->n_diffs_alloc)
        return fault("diffs without a spare slot", f->n_diffs, f->n_diffs_alloc);
    for (int32_t i = 0; i < f->n_diffs; i++) {
        std::string e = one_diff(f, &f->diffs[i]);
        if (!e.empty())
            return "difference " + std::to_string(i) + ": " + e;
    }
    for (int32_t line = -1; line < f->n_newlines; line++) {
        diff_get_diff_for_line(f, line);
        sink(static_cast<size_t>(diff_get_length_for_orig_line(f, line)));
    }
    for (int32_t row = 0; row <= f->n_effective_lines; row++) {
        diff_t *next = diff_get_next_diff_for_effective_line(f, row);
        diff_t *prev = diff_get_prev_diff_for_effective_line(f, row);
        if ((next == nullptr) != (f->n_diffs == 0) || (prev == nullptr) != (f->n_diffs == 0))
            return fault("next/prev none while differences exist", row, f->n_diffs);
    }
    std::string e = rows(f);
    if (!e.empty())
        return e;
    sink(static_cast<size_t>(diff_get_longest_line_on_left(f)));
    sink(static_cast<size_t>(diff_get_longest_line_on_right(f)));
    diff_file_loaded(f);
    return {};
}

} // namespace ql_check
