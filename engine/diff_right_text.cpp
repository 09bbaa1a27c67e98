// The right file's own text for the rows the diff program calls unchanged:
// with an ignore option on, such a row can differ in its bytes from the left
// line beside it ("Hello" against "hello" with the case ignored).
#define QL_ASSERT_SOURCE "diff"
#include "diff.h"

#include "ql_assert.h"

namespace {

// Where the left and the right lines go on after a difference (0-based).
int64_t left_end(const diff_t &d)
{
    return d.type == DIFF_ADDED ? int64_t{d.f1_line_start} + 1 : int64_t{d.f1_line_start} + d.f1_n_lines;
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
    int64_t right = lineno;
    if (lo > 0)
        right = lineno - left_end(f->diffs[lo - 1]) + right_end(f->diffs[lo - 1]);
    if (right < 0 || right >= f->n_right_lines)
        return NULL;
    int32_t start = f->right_newlines[right];
    if (n_bytes != NULL)
        *n_bytes = f->right_newlines[right + 1] - start - 1;
    return f->right_bytes + start;
}
