// The right file's line numbers of the rows, from the layout alone: inside a
// difference from the diff program's own right line numbers, between two
// differences counted on from the one before, so every difference sets the
// count right again. Also which line of each side ends its file without a
// newline.
#define QL_ASSERT_SOURCE "diff"
#include "diff.h"
#include "diff_private.h"
#include "diff_rows.h"

#include "ql_assert.h"

#include <cstdint>

namespace {

// Rows a difference takes; the anchor row of an addition is an unchanged row
// and not counted.
int32_t rows_of(const diff_t &d)
{
    switch (d.type) {
    case DIFF_ADDED: return d.n_changes;
    case DIFF_REMOVED: return d.n_deletes;
    case DIFF_CHANGED: return diff_rows_of(&d);
    default: return 0;
    }
}

int32_t to_line(int64_t v)
{
    return v < 0 || v > INT32_MAX ? -1 : static_cast<int32_t>(v);
}

} // namespace

int32_t diff_first_ending_after(const diff_file_t *f, int32_t lineno)
{
    if (f->in_order) {
        int32_t lo = 0, hi = f->n_diffs;
        while (lo < hi) {
            int32_t mid = lo + (hi - lo) / 2;
            if (diff_left_end(f->diffs[mid]) > lineno)
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    }
    int32_t found = f->n_diffs; // a record filled by hand, in any order
    for (int32_t i = 0; i < f->n_diffs; i++)
        if (diff_left_end(f->diffs[i]) > lineno &&
            (found == f->n_diffs || diff_left_end(f->diffs[i]) < diff_left_end(f->diffs[found])))
            found = i;
    return found;
}

int64_t diff_paired_right_line(const diff_file_t *f, int32_t lineno)
{
    const int32_t k = diff_first_ending_after(f, lineno);
    if (k < f->n_diffs && f->diffs[k].type != DIFF_ADDED && f->diffs[k].f1_line_start <= lineno)
        return -1; // a removed or changed line: its right side is the difference's
    // The stretch of unchanged lines around lineno, on both sides.
    const diff_t *before = NULL; // the difference that ends last before it
    if (f->in_order) {
        before = k > 0 ? &f->diffs[k - 1] : NULL;
    } else {
        for (int32_t i = 0; i < f->n_diffs; i++)
            if (diff_left_end(f->diffs[i]) <= lineno &&
                (before == NULL || diff_left_end(f->diffs[i]) > diff_left_end(*before)))
                before = &f->diffs[i];
    }
    const int64_t l0 = before ? diff_left_end(*before) : 0, r0 = before ? diff_right_end(*before) : 0;
    const int64_t l1 = k < f->n_diffs ? diff_left_start(f->diffs[k]) : f->n_newlines;
    int64_t r1 = r0 + (l1 - l0);
    if (k < f->n_diffs)
        r1 = diff_right_start(f->diffs[k]);
    else if (f->right_bytes != NULL)
        r1 = f->n_right_lines;
    if (l1 - l0 != r1 - r0)
        return -1;
    return lineno - l0 + r0;
}

int32_t diff_get_right_line_for_left_line(diff_file_t *f, int32_t lineno)
{
    QL_ASSERT(f != NULL);
    if (lineno < 0 || lineno >= f->n_newlines)
        return -1;
    return to_line(diff_paired_right_line(f, lineno));
}

int32_t diff_get_right_line_for_row(diff_file_t *f, int32_t row)
{
    QL_ASSERT(f != NULL);
    if (row < 1 || row >= f->n_effective_lines)
        return -1;
    // The last difference starting at row or before it.
    const diff_t *p = diff_get_prev_diff_for_effective_line(f, row + 1);
    if (p == NULL || p->effective_line_start > row) // unchanged rows from row 1, the blank row
        return diff_get_right_line_for_left_line(f, row - 2);
    const diff_t &d = *p;
    const int32_t i = row - d.effective_line_start;
    if (i < rows_of(d)) {
        if (d.type == DIFF_REMOVED)
            return -1;
        int32_t li, ri = i < d.n_changes ? i : -1;
        if (d.type == DIFF_CHANGED)
            diff_changed_row_lines(&d, i, &li, &ri);
        return ri < 0 ? -1 : to_line(int64_t{d.f2_line_start} + ri);
    }
    // An unchanged row after the difference.
    const int64_t lineno = diff_left_end(d) + (i - rows_of(d));
    return lineno > INT32_MAX ? -1 : diff_get_right_line_for_left_line(f, static_cast<int32_t>(lineno));
}

int32_t diff_get_right_line_count(const diff_file_t *f)
{
    QL_ASSERT(f != NULL);
    if (f->right_bytes != NULL)
        return f->n_right_lines;
    if (f->n_diffs == 0)
        return f->n_newlines;
    // Counted on from the last difference to the end of the left file.
    const diff_t &d = f->diffs[f->n_diffs - 1];
    const int64_t count = diff_right_end(d) + (int64_t{f->n_newlines} - diff_left_end(d));
    return count < 0 ? 0 : count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}

bool diff_left_line_unterminated(const diff_file_t *f, int32_t lineno)
{
    QL_ASSERT(f != NULL);
    // The index of a last line without a newline ends at the extra zero byte.
    return f->n_newlines > 0 && lineno == f->n_newlines - 1 && f->newlines != NULL &&
           f->newlines[f->n_newlines] == f->n_bytes;
}

bool diff_right_line_unterminated(const diff_file_t *f, const diff_t *d, int32_t k)
{
    QL_ASSERT(f != NULL);
    if (!f->right_unterminated || d == NULL || k != d->n_changes - 1)
        return false;
    // The noted line is the last right line shown: that of the last
    // difference holding right lines.
    for (int32_t i = f->n_diffs - 1; i >= 0; i--)
        if (f->diffs[i].n_changes > 0)
            return &f->diffs[i] == d;
    return false;
}
