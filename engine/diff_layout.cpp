// The left file's line index, the rows of the aligned view, the questions the
// view, scrollers and menus ask of a comparison, and the comparison options.
#define QL_ASSERT_SOURCE "diff"
#include "diff.h"
#include "diff_private.h"
#include "diff_rows.h"

#include "ql_assert.h"
#include "ql_prefs.h"
#include "ql_text.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

void diff_index_lines(diff_file_t *f)
{
    char *b = f->bytes;
    size_t size = static_cast<size_t>(f->n_bytes) - 1; // the text without the extra zero
    int32_t count = 0;
    for (const char *s = b; (s = static_cast<const char *>(std::memchr(s, '\n', size - (s - b)))) != NULL;
         s++)
        count++;
    // A last line without a newline is a line like any other; the extra
    // zero byte at the end of the buffer terminates it.
    bool unterminated = size > 0 && b[size - 1] != '\n';
    int32_t lines = count + (unterminated ? 1 : 0);
    if (lines == 0)
        return;
    f->newlines = static_cast<int32_t *>(diff_calloc(static_cast<size_t>(lines) + 1, sizeof(int32_t)));
    if (f->newlines == NULL)
        diff_out_of_memory(); // a text without its lines would be shown as another
    diff_hint_large(f->newlines, (static_cast<size_t>(lines) + 1) * sizeof(int32_t));
    int32_t k = 0;
    f->newlines[k++] = 0;
    for (char *s = b; k <= count && (s = static_cast<char *>(std::memchr(s, '\n', size - (s - b)))) != NULL;
         s++) {
        f->newlines[k++] = static_cast<int32_t>(s - b) + 1;
        *s = '\0';
    }
    if (unterminated)
        f->newlines[k++] = f->n_bytes;
    f->n_newlines = lines;
}

void diff_layout(diff_file_t *f)
{
    static std::atomic<uint64_t> serial{0}; // comparisons may be laid out off the main thread
    f->layout_serial = ++serial;
    // In order: every difference starts inside the file and after the left
    // lines of the one before it, so the walk below reaches each of them and
    // both their first lines and their first rows ascend.
    f->in_order = 1;
    for (int32_t i = 0; i < f->n_diffs && f->in_order; i++) {
        const diff_t &d = f->diffs[i];
        if (d.f1_line_start < -1 || d.f1_line_start >= f->n_newlines)
            f->in_order = 0;
        else if (i > 0) {
            const diff_t &p = f->diffs[i - 1];
            if (int64_t{d.f1_line_start} < int64_t{p.f1_line_start} + (p.f1_n_lines > 1 ? p.f1_n_lines : 1))
                f->in_order = 0;
        }
    }

    diff_align_blocks(f);

    int32_t c = 1;
    int32_t next = 0; // in order: the first difference not yet reached
    for (int32_t l = -1; l < f->n_newlines; l++) {
        diff_t *d;
        if (f->in_order)
            d = next < f->n_diffs && f->diffs[next].f1_line_start == l ? &f->diffs[next++] : NULL;
        else
            d = diff_get_diff_for_line(f, l);
        if (d == NULL) {
            c++;
            continue;
        }
        switch (d->type) {
        case DIFF_REMOVED:
            d->effective_line_start = c;
            c += d->n_deletes;
            break;
        case DIFF_CHANGED:
            d->effective_line_start = c;
            c += diff_rows_of(d);
            break;
        case DIFF_ADDED:
            d->effective_line_start = c + 1;
            c += 1 + d->n_changes;
            break;
        default:
            c++;
            break;
        }
        if (d->f1_n_lines > 1)
            l += d->f1_n_lines - 1;
    }
    f->n_effective_lines = c;
}

void diff_relayout(diff_file_t *f)
{
    QL_ASSERT(f != NULL);
    if (f->magic == QL_FILE_MAGIC)
        diff_layout(f);
}

diff_t *diff_get_diff_for_line(diff_file_t *f, int32_t lineno)
{
    QL_ASSERT(f != NULL);
    if (f->in_order) {
        int32_t lo = 0, hi = f->n_diffs; // first with f1_line_start >= lineno
        while (lo < hi) {
            int32_t mid = lo + (hi - lo) / 2;
            if (f->diffs[mid].f1_line_start >= lineno)
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo < f->n_diffs && f->diffs[lo].f1_line_start == lineno ? &f->diffs[lo] : NULL;
    }
    // A record filled by hand, in any order.
    for (int32_t i = 0; i < f->n_diffs; i++)
        if (f->diffs[i].f1_line_start == lineno)
            return &f->diffs[i];
    return NULL;
}

// The differences of a laid-out record take rows in list order, so their
// first rows ascend and can be searched by halves.
diff_t *diff_get_next_diff_for_effective_line(diff_file_t *f, int32_t row)
{
    QL_ASSERT(f != NULL);
    if (f->n_diffs == 0)
        return NULL;
    int32_t found = -1;
    if (f->in_order) {
        int32_t lo = 0, hi = f->n_diffs; // first with effective_line_start > row
        while (lo < hi) {
            int32_t mid = lo + (hi - lo) / 2;
            if (f->diffs[mid].effective_line_start > row)
                hi = mid;
            else
                lo = mid + 1;
        }
        found = lo < f->n_diffs ? lo : -1;
    } else {
        for (int32_t i = 0; i < f->n_diffs && found < 0; i++)
            if (f->diffs[i].effective_line_start > row)
                found = i;
    }
    return &f->diffs[found >= 0 ? found : f->n_diffs - 1];
}

diff_t *diff_get_prev_diff_for_effective_line(diff_file_t *f, int32_t row)
{
    QL_ASSERT(f != NULL);
    if (f->n_diffs == 0)
        return NULL;
    int32_t found = -1;
    if (f->in_order) {
        int32_t lo = 0, hi = f->n_diffs; // first with effective_line_start >= row
        while (lo < hi) {
            int32_t mid = lo + (hi - lo) / 2;
            if (f->diffs[mid].effective_line_start >= row)
                hi = mid;
            else
                lo = mid + 1;
        }
        found = lo - 1;
    } else {
        for (int32_t i = f->n_diffs - 1; i >= 0 && found < 0; i--)
            if (f->diffs[i].effective_line_start < row)
                found = i;
    }
    return &f->diffs[found >= 0 ? found : 0];
}

int32_t diff_left_line_bytes(const diff_file_t *f, int32_t lineno)
{
    QL_ASSERT(f != NULL);
    if (lineno < 0 || lineno >= f->n_newlines)
        return 0;
    const int32_t start = f->newlines[lineno];
    const int32_t end = f->newlines[lineno + 1]; // past the terminator
    return std::max(end - start - 1, 0);
}

int32_t diff_get_length_for_orig_line(diff_file_t *f, int32_t lineno)
{
    QL_ASSERT(f != NULL);
    if (lineno == -1)
        return 0;
    QL_ASSERT(lineno >= 0 && lineno < f->n_newlines);
    int32_t start = f->newlines[lineno];
    int32_t span = lineno + 1 < f->n_newlines ? f->newlines[lineno + 1] - start : f->n_bytes - start;
    int32_t t = ql_prefs_get_tab_width();
    if (t < 1)
        return span;
    // In columns (characters, wide ones two), the terminator one of them.
    // Counted wide: a long enough line of tabs is wider than 32 bits.
    int64_t width = text_columns(f->bytes + start, static_cast<size_t>(span), t);
    return width > INT32_MAX ? INT32_MAX : static_cast<int32_t>(width);
}

namespace {

// The first byte at or after p, before end, that is not ASCII; end if none.
// Eight bytes at a time, as most text is ASCII throughout.
const char *next_non_ascii(const char *p, const char *end)
{
    constexpr uint64_t HIGH = 0x8080808080808080ull;
    while (p < end && reinterpret_cast<uintptr_t>(p) % 8 != 0 && static_cast<unsigned char>(*p) < 0x80)
        p++;
    while (end - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        if (w & HIGH)
            break;
        p += 8;
    }
    while (p < end && static_cast<unsigned char>(*p) < 0x80)
        p++;
    return p;
}

} // namespace

// Each line measures as diff_get_length_for_orig_line says. A line of ASCII
// alone is its span plus t - 1 for every tab in it; the tabs and the bytes
// that are not ASCII are found by walks over the whole text, not line by
// line, so that a text of many short lines is measured at the speed of a
// search. Only a line holding other bytes has its columns counted.
int64_t diff_widest_line(const char *bytes, int32_t n_bytes, const int32_t *newlines, int32_t n_lines,
                         const std::vector<bool> *skip)
{
    if (n_lines <= 0)
        return 0;
    const int32_t t = ql_prefs_get_tab_width();
    const char *b = bytes, *end = bytes + n_bytes;
    const char *tab = static_cast<const char *>(std::memchr(b, '\t', static_cast<size_t>(n_bytes)));
    const char *high = next_non_ascii(b, end);
    int64_t longest = 0;
    for (int32_t n = 0; n < n_lines; n++) {
        const int32_t start = newlines[n];
        const int32_t stop = n + 1 < n_lines ? newlines[n + 1] : n_bytes;
        int64_t tabs = 0;
        while (tab != NULL && tab < b + stop) {
            tabs++;
            tab = static_cast<const char *>(std::memchr(tab + 1, '\t', static_cast<size_t>(end - tab - 1)));
        }
        const bool ascii = high >= b + stop;
        if (!ascii)
            high = next_non_ascii(b + stop, end);
        if (skip != NULL && (*skip)[static_cast<size_t>(n)])
            continue;
        int64_t w = int64_t{stop} - start;
        if (t >= 1)
            w = ascii ? w + (t - 1) * tabs : text_columns(b + start, static_cast<size_t>(stop - start), t);
        if (w > longest)
            longest = w;
    }
    return longest;
}

// The widest left line, passing over those marked in skip (when given).
static int64_t widest_left_line(diff_file_t *f, const std::vector<bool> *skip)
{
    return diff_widest_line(f->bytes, f->n_bytes, f->newlines, f->n_newlines, skip);
}

int64_t diff_get_longest_line_on_left(diff_file_t *f)
{
    QL_ASSERT(f != NULL);
    if (f->longest_left > 0)
        return f->longest_left;
    f->longest_left = widest_left_line(f, NULL);
    return f->longest_left;
}

int64_t diff_get_longest_line_on_right(diff_file_t *f)
{
    QL_ASSERT(f != NULL);
    if (f->longest_right > 0)
        return f->longest_right;
    int64_t longest = 0;
    std::vector<bool> deleted(static_cast<size_t>(f->n_newlines), false);
    for (int32_t i = 0; i < f->n_diffs; i++) {
        const diff_t *d = &f->diffs[i];
        for (int32_t k = 0; k < d->n_changes; k++) {
            int32_t t = ql_prefs_get_tab_width();
            const char *text = d->changes[k];
            int64_t w = text_columns(text, size_t(diff_stored_length(text)), t);
            if (w > longest)
                longest = w;
        }
        for (int32_t k = 0; k < d->n_deletes; k++) {
            int32_t lineno = d->deletes[k];
            QL_ASSERT(lineno >= 0 && lineno < f->n_newlines);
            deleted[static_cast<size_t>(lineno)] = true;
        }
    }
    int64_t same = f->right_bytes != NULL ? diff_widest_right_text(f) // the right file's own lines
                                          : widest_left_line(f, &deleted); // lines a same row shows on the right
    if (same > longest)
        longest = same;
    f->longest_right = longest;
    return longest;
}

bool diff_file_loaded(diff_file_t *f)
{
    QL_ASSERT(f != NULL);
    return f->bytes != NULL;
}

void diff_load_opts_from_prefs(diff_opts_t *opts)
{
    QL_ASSERT(opts != NULL);
    *opts = diff_opts_t{};
    opts->ignore_case = ql_prefs_get_ignore_case();
    opts->ignore_all_space = ql_prefs_get_ignore_all_whitespace();
    opts->ignore_space_changes = ql_prefs_get_ignore_whitespace_changes();
    opts->ignore_blank_lines = ql_prefs_get_ignore_blank_lines();
    opts->ignore_line_endings = ql_prefs_get_ignore_line_endings();
    std::snprintf(opts->encoding, sizeof opts->encoding, "%s", ql_prefs_get_encoding());
}

const diff_opts_t *diff_get_opts(diff_file_t *f)
{
    QL_ASSERT(f != NULL);
    return &f->opts;
}

void diff_set_opts(diff_file_t *f, const diff_opts_t *opts)
{
    QL_ASSERT(f != NULL);
    QL_ASSERT(opts != NULL);
    std::string f1 = f->f1_path, f2 = f->f2_path;
    diff_opts_t o = *opts;
    diff_file(f1.c_str(), f2.c_str(), f, &o);
}
