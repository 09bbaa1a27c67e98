// The right file's own text for the rows the diff program calls unchanged:
// with an ignore option on, such a row can differ in its bytes from the left
// line beside it ("Hello" against "hello" with the case ignored).
#define QL_ASSERT_SOURCE "diff"
#include "diff.h"
#include "diff_private.h"

#include "ql_assert.h"

#include <algorithm>
#include <cstring>

const char *diff_get_right_text_for_orig_line(const diff_file_t *f, int32_t lineno, int32_t *n_bytes)
{
    QL_ASSERT(f != NULL);
    if (f->right_bytes == NULL || !f->in_order || lineno < 0 || lineno >= f->n_newlines)
        return NULL;
    const int64_t right = diff_paired_right_line(f, lineno);
    if (right < 0 || right >= f->n_right_lines)
        return NULL;
    int32_t start = f->right_newlines[right];
    if (n_bytes != NULL)
        *n_bytes = f->right_newlines[right + 1] - start - 1;
    return f->right_bytes + start;
}

int32_t diff_stored_length(const char *stored)
{
    int32_t size;
    std::memcpy(&size, stored - sizeof size, sizeof size);
    return size;
}

const char *diff_stored_right_text(const char *stored)
{
    if (stored[0] != '>')
        return stored;
    // A bare ">" (an empty right line written without its blank) has
    // nothing after the mark.
    return diff_stored_length(stored) <= 1 ? stored + 1 : stored + 2;
}

int32_t diff_stored_right_length(const char *stored)
{
    const int32_t size = diff_stored_length(stored);
    return std::max(size - int32_t(diff_stored_right_text(stored) - stored), 0);
}

int64_t diff_widest_right_text(const diff_file_t *f)
{
    // Measured as the left lines are, so that both panes agree.
    return diff_widest_line(f->right_bytes, f->n_right_bytes, f->right_newlines, f->n_right_lines, NULL);
}
