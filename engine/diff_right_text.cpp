// The right file's own text for the rows the diff program calls unchanged:
// with an ignore option on, such a row can differ in its bytes from the left
// line beside it ("Hello" against "hello" with the case ignored).
#define QL_ASSERT_SOURCE "diff"
#include "diff.h"
#include "diff_private.h"
#include "ql_prefs.h"

#include "ql_assert.h"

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

int32_t diff_widest_right_text(const diff_file_t *f)
{
    const int32_t t = ql_prefs_get_tab_width();
    int64_t longest = 0;
    // Measured as the left lines are, so that both panes agree.
    for (int32_t n = 0; n < f->n_right_lines; n++) {
        const char *s = f->right_bytes + f->right_newlines[n];
        const char *end = f->right_bytes + (n + 1 < f->n_right_lines ? f->right_newlines[n + 1] : f->n_right_bytes);
        int64_t w = end - s;
        if (t > 1)
            for (; s < end; s++)
                w += *s == '\t' ? t - 1 : 0;
        if (w > longest)
            longest = w;
    }
    return longest > INT32_MAX ? INT32_MAX : static_cast<int32_t>(longest);
}
