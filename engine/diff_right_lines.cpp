// The right file's line numbers of the rows, from the layout alone: inside a
// difference from the diff program's own right line numbers, between two
// differences counted on from the one before, so every difference sets the
// count right again. Also which line of each side ends its file without a
// newline.
#define QL_ASSERT_SOURCE "diff"
#include "diff.h"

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
    case DIFF_CHANGED: return d.n_changes > d.n_deletes ? d.n_changes : d.n_deletes;
    default: return 0;
    }
}

// The first left line and the first right line after a difference.
int32_t left_next(const diff_t &d)
{
    return d.f1_line_start + (d.f1_n_lines > 1 ? d.f1_n_lines : 1);
}

int32_t right_next(const diff_t &d)
{
    // "5,7d4": the removed lines come after right line 4, counted from 1.
    return d.type == DIFF_REMOVED ? d.f2_line_start + 1 : d.f2_line_start + d.f2_n_lines;
}

// The last difference whose key is at most v, or -1; the keys ascend in a
// laid-out record.
template <typename Key>
int32_t last_at_most(const diff_file_t *f, int32_t v, Key key)
{
    if (f->in_order) {
        int32_t lo = 0, hi = f->n_diffs; // first with key > v
        while (lo < hi) {
            int32_t mid = lo + (hi - lo) / 2;
            if (key(f->diffs[mid]) > v)
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo - 1;
    }
    // A record filled by hand, in any order.
    int32_t found = -1;
    for (int32_t i = 0; i < f->n_diffs; i++)
        if (key(f->diffs[i]) <= v && (found < 0 || key(f->diffs[i]) > key(f->diffs[found])))
            found = i;
    return found;
}

} // namespace

int32_t diff_get_right_line_for_left_line(diff_file_t *f, int32_t lineno)
{
    QL_ASSERT(f != NULL);
    if (lineno < 0 || lineno >= f->n_newlines)
        return -1;
    int32_t k = last_at_most(f, lineno, [](const diff_t &d) { return d.f1_line_start; });
    if (k >= 0 && lineno < left_next(f->diffs[k])) {
        if (f->diffs[k].type != DIFF_ADDED)
            return -1; // removed or changed: not an unchanged row
        // The anchor of an addition: counted on from the difference before.
        k = last_at_most(f, lineno - 1, [](const diff_t &d) { return d.f1_line_start; });
    }
    if (k < 0)
        return lineno;
    const diff_t &d = f->diffs[k];
    int32_t right = right_next(d) + (lineno - left_next(d));
    return right >= 0 ? right : -1;
}

int32_t diff_get_right_line_for_row(diff_file_t *f, int32_t row)
{
    QL_ASSERT(f != NULL);
    if (row < 1 || row >= f->n_effective_lines)
        return -1;
    int32_t k = last_at_most(f, row, [](const diff_t &d) { return d.effective_line_start; });
    if (k < 0) // unchanged rows from the first: row 1 is the blank row
        return row >= 2 && row - 2 < f->n_newlines ? row - 2 : -1;
    const diff_t &d = f->diffs[k];
    const int32_t i = row - d.effective_line_start;
    if (i < rows_of(d)) {
        if (d.type == DIFF_REMOVED || i >= d.n_changes)
            return -1;
        return d.f2_line_start + i >= 0 ? d.f2_line_start + i : -1;
    }
    const int32_t after = i - rows_of(d); // unchanged rows after the difference
    if (left_next(d) + after >= f->n_newlines)
        return -1;
    int32_t right = right_next(d) + after;
    return right >= 0 ? right : -1;
}

int32_t diff_get_right_line_count(const diff_file_t *f)
{
    QL_ASSERT(f != NULL);
    if (f->n_diffs == 0)
        return f->n_newlines;
    // Counted on from the last difference to the end of the left file.
    const diff_t &d = f->diffs[f->n_diffs - 1];
    const int64_t count = int64_t{right_next(d)} + (int64_t{f->n_newlines} - left_next(d));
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
