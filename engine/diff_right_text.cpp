// The right file's own text for the rows the diff program calls unchanged:
// with an ignore option on, such a row can differ in its bytes from the left
// line beside it ("Hello" against "hello" with the case ignored).
#define QL_ASSERT_SOURCE "diff"
#include "diff.h"
#include "diff_private.h"

#include "ql_assert.h"

namespace {

// Where a difference's left and right lines start and where they go on
// after it (0-based). An addition comes after its left line, a removal after
// its right line.
int64_t left_start(const diff_t &d)
{
    return d.type == DIFF_ADDED ? int64_t{d.f1_line_start} + 1 : d.f1_line_start;
}

int64_t left_end(const diff_t &d)
{
    return d.type == DIFF_ADDED ? int64_t{d.f1_line_start} + 1 : int64_t{d.f1_line_start} + d.f1_n_lines;
}

int64_t right_start(const diff_t &d)
{
    return d.type == DIFF_REMOVED ? int64_t{d.f2_line_start} + 1 : d.f2_line_start;
}

int64_t right_end(const diff_t &d)
{
    return d.type == DIFF_REMOVED ? int64_t{d.f2_line_start} + 1 : int64_t{d.f2_line_start} + d.f2_n_lines;
}

} // namespace

const char *diff_get_right_text_for_orig_line(const diff_file_t *f, int32_t lineno, int32_t *n_bytes)
{
    QL_ASSERT(f != NULL);
    if (f->right_bytes == NULL || !f->in_order || lineno < 0 || lineno >= f->n_newlines)
        return NULL;
    // The first difference whose left lines end after lineno.
    int32_t lo = 0, hi = f->n_diffs;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (left_end(f->diffs[mid]) > lineno)
            hi = mid;
        else
            lo = mid + 1;
    }
    if (lo < f->n_diffs && f->diffs[lo].type != DIFF_ADDED && f->diffs[lo].f1_line_start <= lineno)
        return NULL; // a removed or changed line: its right side is the difference's
    // The unchanged stretch around lineno, on both sides. Where its two sides
    // differ in length the program hid a difference in it (blank lines
    // ignored) and the lines can't be paired: the left text stays.
    int64_t l0 = lo > 0 ? left_end(f->diffs[lo - 1]) : 0, r0 = lo > 0 ? right_end(f->diffs[lo - 1]) : 0;
    int64_t l1 = lo < f->n_diffs ? left_start(f->diffs[lo]) : f->n_newlines;
    int64_t r1 = lo < f->n_diffs ? right_start(f->diffs[lo]) : f->n_right_lines;
    if (l1 - l0 != r1 - r0)
        return NULL;
    int64_t right = lineno - l0 + r0;
    if (right < 0 || right >= f->n_right_lines)
        return NULL;
    int32_t start = f->right_newlines[right];
    if (n_bytes != NULL)
        *n_bytes = f->right_newlines[right + 1] - start - 1;
    return f->right_bytes + start;
}

int32_t diff_widest_right_text(const diff_file_t *f)
{
    // Measured as the left lines are, so that both panes agree.
    return diff_widest_line(f->right_bytes, f->n_right_bytes, f->right_newlines, f->n_right_lines, NULL);
}
