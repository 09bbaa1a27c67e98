// The left file's line index, the rows of the aligned view, the questions the
// view, scrollers and menus ask of a comparison, and the comparison options.
#define QL_ASSERT_SOURCE "diff"
#include "diff.h"
#include "diff_private.h"
#include "diff_rows.h"

#include "ql_assert.h"
#include "ql_prefs.h"
#include "ql_text.h"

#include <algorithm>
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

    // Each left line that starts no difference takes one row (line -1, the
    // blank row before the first line, too); a difference takes its rows and
    // passes over its left lines. In order, the lines between differences
    // are counted, not walked.
    auto take_rows = [](diff_t *d, int32_t *c) {
        switch (d->type) {
        case DIFF_REMOVED:
            d->effective_line_start = *c;
            *c += d->n_deletes;
            break;
        case DIFF_CHANGED:
            d->effective_line_start = *c;
            *c += diff_rows_of(d);
            break;
        case DIFF_ADDED:
            d->effective_line_start = *c + 1;
            *c += 1 + d->n_changes;
            break;
        default:
            *c += 1;
            break;
        }
    };
    int32_t c = 1;
    if (f->in_order) {
        int64_t l = -1; // the first line not yet given its rows
        for (int32_t i = 0; i < f->n_diffs; i++) {
            diff_t *d = &f->diffs[i];
            c += static_cast<int32_t>(d->f1_line_start - l);
            take_rows(d, &c);
            l = int64_t{d->f1_line_start} + std::max(d->f1_n_lines, 1);
        }
        if (l < f->n_newlines)
            c += static_cast<int32_t>(f->n_newlines - l);
    } else {
        for (int32_t l = -1; l < f->n_newlines; l++) {
            diff_t *d = diff_get_diff_for_line(f, l);
            if (d == NULL) {
                c++;
                continue;
            }
            take_rows(d, &c);
            if (d->f1_n_lines > 1)
                l += d->f1_n_lines - 1;
        }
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
namespace {

// Hands each line's width in columns (tab width t) to take(line, width),
// passing over those marked in skip; stops early when take says so.
template <typename Take>
void walk_widths(const char *bytes, int32_t n_bytes, const int32_t *newlines, int32_t n_lines,
                 const std::vector<bool> *skip, int32_t t, Take take)
{
    if (n_lines <= 0)
        return;
    const char *b = bytes, *end = bytes + n_bytes;
    const char *tab = static_cast<const char *>(std::memchr(b, '\t', static_cast<size_t>(n_bytes)));
    const char *high = next_non_ascii(b, end);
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
        if (!take(n, w))
            return;
    }
}

// The widest of the right-side texts the differences hold.
int64_t widest_change(const diff_file_t *f, int32_t t)
{
    int64_t longest = 0;
    for (int32_t i = 0; i < f->n_diffs; i++) {
        const diff_t *d = &f->diffs[i];
        for (int32_t k = 0; k < d->n_changes; k++) {
            const char *text = d->changes[k];
            int64_t w = text_columns(text, size_t(diff_stored_length(text)), t);
            if (w > longest)
                longest = w;
        }
    }
    return longest;
}

// Whether the left line is shown on the left only (a removed or changed
// line), in a record whose differences are in order.
bool left_only(const diff_file_t *f, int32_t line)
{
    const int32_t k = diff_first_ending_after(f, line);
    if (k >= f->n_diffs)
        return false;
    const diff_t &d = f->diffs[k];
    if (d.type == DIFF_ADDED || d.f1_line_start > line)
        return false;
    const int32_t *end = d.deletes + d.n_deletes;
    const int32_t *at = std::lower_bound(static_cast<const int32_t *>(d.deletes), end, line);
    return at != end && *at == line;
}

} // namespace

int64_t diff_widest_line(const char *bytes, int32_t n_bytes, const int32_t *newlines, int32_t n_lines,
                         const std::vector<bool> *skip)
{
    int64_t longest = 0;
    walk_widths(bytes, n_bytes, newlines, n_lines, skip, ql_prefs_get_tab_width(), [&](int32_t, int64_t w) {
        if (w > longest)
            longest = w;
        return true;
    });
    return longest;
}

void diff_measure_texts(const diff_file_t *f, int32_t tab_width, const std::atomic<bool> *stop,
                        diff_widths_t *out)
{
    out->tab_width = tab_width;
    out->left_top.clear();
    out->right_own = -1;
    out->done = false;
    // The widest lines in a heap whose top is the narrowest of them.
    auto narrower = [](const diff_wide_line_t &a, const diff_wide_line_t &b) { return a.width > b.width; };
    auto &top = out->left_top;
    bool stopped = false;
    walk_widths(f->bytes, f->n_bytes, f->newlines, f->n_newlines, NULL, tab_width, [&](int32_t n, int64_t w) {
        if ((n & 0xffff) == 0 && stop->load(std::memory_order_relaxed)) {
            stopped = true;
            return false;
        }
        if (top.size() < DIFF_WIDEST_KEPT) {
            top.push_back({w, n});
            std::push_heap(top.begin(), top.end(), narrower);
        } else if (w > top.front().width) {
            std::pop_heap(top.begin(), top.end(), narrower);
            top.back() = {w, n};
            std::push_heap(top.begin(), top.end(), narrower);
        }
        return true;
    });
    if (stopped)
        return;
    std::sort_heap(top.begin(), top.end(), narrower); // widest first
    if (f->right_bytes != NULL) {
        int64_t longest = 0;
        walk_widths(f->right_bytes, f->n_right_bytes, f->right_newlines, f->n_right_lines, NULL, tab_width,
                    [&](int32_t n, int64_t w) {
                        if ((n & 0xffff) == 0 && stop->load(std::memory_order_relaxed)) {
                            stopped = true;
                            return false;
                        }
                        longest = std::max(longest, w);
                        return true;
                    });
        if (stopped)
            return;
        out->right_own = longest;
    }
    out->done = true;
}

void diff_take_widths(diff_file_t *f, const diff_widths_t &w)
{
    if (!w.done || w.left_top.empty())
        return;
    f->longest_left = w.left_top.front().width;
    if (!f->in_order)
        return;
    int64_t same = w.right_own;
    if (same < 0) {
        // The widest left line a same row shows on the right: the first of
        // the widest not shown on the left only, when the widest kept hold
        // one (all others are no wider).
        for (const diff_wide_line_t &l : w.left_top)
            if (!left_only(f, l.line)) {
                same = l.width;
                break;
            }
        if (same < 0 && static_cast<int32_t>(w.left_top.size()) < f->n_newlines)
            return; // measured when asked
        same = std::max<int64_t>(same, 0);
    }
    f->longest_right = std::max(same, w.widest_change >= 0 ? w.widest_change : widest_change(f, w.tab_width));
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
    int64_t longest = widest_change(f, ql_prefs_get_tab_width());
    std::vector<bool> deleted(static_cast<size_t>(f->n_newlines), false);
    for (int32_t i = 0; i < f->n_diffs; i++) {
        const diff_t *d = &f->diffs[i];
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
