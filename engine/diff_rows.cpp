/*
 * Turns a parsed comparison into side by side rows and finds the row on which a given line stands.
 * A walk is set up by diff_rows_begin or diff_rows_seek, and diff_rows_next then hands out one row
 * per call, switching between unchanged left lines, counted by n, and the rows of the current
 * difference, counted by i. For a record in order, count_rows reaches the same numbers from the
 * list of differences without building rows; otherwise the lookups walk. The two must agree on how
 * many rows and right lines a difference takes, so a change to one needs the same change in the
 * other.
 */
#include "diff_rows.h"

#include "ql_text.h"

#include <algorithm>
#include <cstring>

namespace {

int32_t rows_of(const diff_t &d) { return diff_rows_of(&d); }

// The layout numbers an addition from its first added line, but its rows here begin one earlier,
// with the unchanged line it follows.
int32_t first_row_of(const diff_t &d) {
    return d.type == DIFF_ADDED ? d.effective_line_start - 1 : d.effective_line_start;
}

// A line outside the file, such as -1 for the blank first row, gives an empty text and left_line
// -1. Rows with no left side at all are told apart from it by a null left, which the callers set
// afterwards.
void left_side(const diff_file_t *f, int32_t line, diff_row_t *out) {
    out->left_line = line;
    if (line < 0 || line >= f->n_newlines) {
        out->left = "";
        out->left_length = 0;
        out->left_line = -1;
        return;
    }
    out->left = f->bytes + f->newlines[line];
    out->left_length = diff_left_line_bytes(f, line);
}

// The right side of an unchanged row: the right file's own line where the
// comparison kept it (an ignore option on), else the left text itself.
void same_side(const diff_file_t *f, diff_row_t *out) {
    // Needs left_side to have run on out first: the line number picks the right text, and the left
    // text and length are the fallback.
    int32_t own_bytes = 0;
    const char *own = out->left_line >= 0 ? diff_get_right_text_for_orig_line(f, out->left_line, &own_bytes) : nullptr;
    out->right = own ? own : out->left;
    out->right_length = own ? own_bytes : out->left_length;
}

void right_side(const char *stored, diff_row_t *out) {
    out->right = diff_stored_right_text(stored);
    out->right_length = diff_stored_right_length(stored);
}

// The difference that starts at left line n, or null. In an ordered record next_diff moves forward
// only, so n must not go down during a walk; differences that start before n are passed over.
const diff_t *diff_at(diff_rows_t *w, int32_t n) {
    diff_file_t *f = w->f;
    if (!f->in_order)
        return diff_get_diff_for_line(f, n);
    while (w->next_diff < f->n_diffs && f->diffs[w->next_diff].f1_line_start < n)
        w->next_diff++;
    // Stepping past the match keeps the same difference from being given out again.
    if (w->next_diff < f->n_diffs && f->diffs[w->next_diff].f1_line_start == n)
        return &f->diffs[w->next_diff++];
    return nullptr;
}

} // namespace

// Halves the range until lo is the number of differences whose first row is at or before row, so
// lo - 1 is the last of them and -1 means none. Needs the layout's row numbers, ascending along
// the list.
int32_t diff_at_or_before_row(const diff_file_t *f, int32_t row) {
    int32_t lo = 0, hi = f->n_diffs;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (first_row_of(f->diffs[mid]) <= row)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo - 1;
}

// An addition counts one row more than its added lines, for the unchanged line above them. A
// change without pairing takes the longer side: 3 deletes against 5 changes make 5 rows, the last
// two without a left line.
int32_t diff_rows_of(const diff_t *d) {
    switch (d->type) {
    case DIFF_ADDED: return 1 + d->n_changes;
    case DIFF_REMOVED: return d->n_deletes;
    case DIFF_CHANGED: return d->aligned ? d->n_aligned : std::max(d->n_deletes, d->n_changes);
    default: return 1;
    }
}

// Gives places in the deletes and changes of d, not line numbers of the files; -1 stands for a
// side with nothing on that row. The pairing is stored as left, right, left, right, so row 2 reads
// entries 4 and 5.
void diff_changed_row_lines(const diff_t *d, int32_t i, int32_t *left, int32_t *right) {
    if (d->aligned) {
        const bool in = i >= 0 && i < d->n_aligned;
        *left = in ? d->aligned[2 * i] : -1;
        *right = in ? d->aligned[2 * i + 1] : -1;
        return;
    }
    *left = i >= 0 && i < d->n_deletes ? i : -1;
    *right = i >= 0 && i < d->n_changes ? i : -1;
}

void diff_rows_begin(diff_rows_t *w, diff_file_t *f) {
    *w = diff_rows_t{};
    w->f = f;
    w->n = -1;
}

// Leaves the walk just before row, so that the next diff_rows_next returns it; false when there is
// no such row.
bool diff_rows_seek(diff_rows_t *w, diff_file_t *f, int32_t row) {
    diff_rows_begin(w, f);
    if (row < 1 || row >= f->n_effective_lines)
        return false;
    // The right lines above row are not counted here, so rows read after a seek carry right_line
    // -1.
    w->right_line = -1;
    // Without order there is nothing to search by, so the rows above are read and dropped.
    if (!f->in_order) {
        diff_row_t skip;
        while (w->row < row - 1)
            if (!diff_rows_next(w, &skip))
                return false;
        w->right_line = -1;
        return true;
    }
    const int32_t k = diff_at_or_before_row(f, row);
    w->next_diff = k + 1;
    if (k < 0) {
        w->n = row - 2; // rows 1, 2, ... show lines -1, 0, ...
        w->row = row - 1;
        return true;
    }
    const diff_t &d = f->diffs[k];
    const int32_t start = first_row_of(d);
    if (row < start + rows_of(d)) {
        w->cur = &d;
        w->i = row - start;
        w->n = d.f1_line_start;
    } else {
        w->n = d.f1_line_start + std::max(d.f1_n_lines, 1) + (row - (start + rows_of(d)));
    }
    w->row = row - 1;
    return true;
}

bool diff_rows_next(diff_rows_t *w, diff_row_t *out) {
    diff_file_t *f = w->f;
    for (;;) {
        if (w->cur) {
            const diff_t &d = *w->cur;
            if (w->i < rows_of(d)) {
                const int32_t i = w->i++;
                *out = diff_row_t{};
                out->row = ++w->row;
                out->right_line = -1;
                // The first row of an addition shows the unchanged line it follows, so it is typed
                // as unchanged.
                out->type = d.type == DIFF_ADDED && i == 0 ? DIFF_NONE : d.type;
                if (d.type == DIFF_ADDED && i == 0) {
                    left_side(f, d.f1_line_start, out);
                    same_side(f, out);
                } else if (d.type == DIFF_ADDED) {
                    left_side(f, -1, out);
                    out->left = nullptr;
                    right_side(d.changes[i - 1], out);
                } else {
                    left_side(f, -1, out);
                    out->left = nullptr;
                    if (d.type == DIFF_CHANGED) {
                        int32_t li, ri;
                        diff_changed_row_lines(&d, i, &li, &ri);
                        if (li >= 0)
                            left_side(f, d.deletes[li], out);
                        if (ri >= 0)
                            right_side(d.changes[ri], out);
                    } else if (d.type == DIFF_REMOVED) {
                        if (i < d.n_deletes)
                            left_side(f, d.deletes[i], out);
                    } else {
                        left_side(f, d.f1_line_start, out);
                        same_side(f, out);
                    }
                }
                // The blank first row has an empty right text too, but left_line -1 with a left
                // that is not null, which keeps it out of the count.
                if (w->right_line >= 0 && out->right && (out->left_line >= 0 || out->left == nullptr))
                    out->right_line = w->right_line++;
                return true;
            }
            // Goes on after the left lines the difference covered, then falls through, since the
            // next difference may start right there.
            w->n = d.f1_line_start + std::max(d.f1_n_lines, 1);
            w->cur = nullptr;
        }
        // An empty left file still gets past this test once, with n at -1, so the blank row or an
        // addition at the top is shown.
        if (w->n >= f->n_newlines)
            return false;
        if (const diff_t *d = diff_at(w, w->n)) {
            w->cur = d;
            w->i = 0;
            continue;
        }
        *out = diff_row_t{};
        out->row = ++w->row;
        left_side(f, w->n, out);
        same_side(f, out);
        out->right_line = -1;
        if (w->right_line >= 0 && out->left_line >= 0)
            out->right_line = w->right_line++;
        w->n++;
        return true;
    }
}

namespace {

// The walk from row 1 counts a right line on every row that shows one: a
// row with a right text and either a left line or no left side at all.
// Right lines the rows of d show, counted so.
int32_t right_lines_of(const diff_t &d) {
    switch (d.type) {
    // An addition at the top of the file has the blank row as its first, which shows no right
    // line.
    case DIFF_ADDED: return (d.f1_line_start >= 0 ? 1 : 0) + d.n_changes;
    case DIFF_REMOVED: return 0;
    case DIFF_CHANGED: return d.n_changes;
    default: return d.f1_line_start >= 0 ? 1 : 0;
    }
}

// The place of line in the ascending deletes of d; -1 when it is not there.
int32_t place_in_deletes(const diff_t &d, int32_t line) {
    const int32_t *end = d.deletes + d.n_deletes;
    const int32_t *at = std::lower_bound(static_cast<const int32_t *>(d.deletes), end, line);
    return at != end && *at == line ? int32_t(at - d.deletes) : -1;
}

// The row within d (from 0) showing the left line, or the right line that
// is the `right`-th the rows of d show; -1 when none does.
int32_t row_in_diff(const diff_t &d, int32_t side, int32_t line, int32_t right) {
    const bool left = side == DIFF_FIND_LEFT;
    switch (d.type) {
    case DIFF_ADDED:
        if (left)
            return line == d.f1_line_start ? 0 : -1;
        if (d.f1_line_start >= 0 && right-- == 0)
            return 0;
        return right < d.n_changes ? 1 + right : -1;
    case DIFF_REMOVED:
        return left ? place_in_deletes(d, line) : -1;
    case DIFF_CHANGED: {
        const int32_t k = left ? place_in_deletes(d, line) : right;
        if (k < 0)
            return -1;
        if (!d.aligned)
            return k >= 0 && k < (left ? d.n_deletes : d.n_changes) ? k : -1;
        for (int32_t i = 0; i < d.n_aligned; ++i)
            if (d.aligned[2 * i + (left ? 0 : 1)] == k)
                return i;
        return -1;
    }
    default:
        return (left ? line == d.f1_line_start : right == 0 && d.f1_line_start >= 0) ? 0 : -1;
    }
}

// What a walk of the rows would meet, from the list of differences alone:
// the row showing a line of either side (found_row, or -1), and how many
// right lines there are. The unchanged lines between two differences take a
// row and a right line each; a difference's rows are counted from its
// lines. With line -1 nothing is looked for.
int32_t count_rows(const diff_file_t *f, int32_t side, int32_t line, int32_t *right_lines) {
    int32_t n = -1;         // the next left line an unchanged row shows
    int64_t row = 0;        // rows passed
    int64_t right = 0;      // right lines passed
    const bool left = side == DIFF_FIND_LEFT;
    auto in_gap = [&](int32_t stop) -> int64_t {
        // Lines n .. stop-1, line -1 being the blank first row.
        if (line < 0 || stop <= n)
            return -1;
        const int32_t from = std::max(n, 0);
        int64_t at = -1;
        if (left && line >= from && line < stop)
            at = line;
        else if (!left && line >= right && line < right + (stop - from))
            at = from + (line - right);
        return at < 0 ? -1 : row + (at - n) + 1;
    };
    for (int32_t k = 0; k < f->n_diffs; ++k) {
        const diff_t &d = f->diffs[k];
        const int64_t hit = in_gap(d.f1_line_start);
        if (hit >= 0)
            return int32_t(hit);
        // The blank line -1 takes a row but no right line, hence the different starting points of
        // the two sums.
        if (d.f1_line_start > n) {
            row += d.f1_line_start - n;
            right += d.f1_line_start - std::max(n, 0);
        }
        if (line >= 0) {
            // A right line below the count would give a negative place, which row_in_diff does not
            // expect.
            const int32_t i = left || line >= right ? row_in_diff(d, side, line, int32_t(line - right)) : -1;
            if (i >= 0)
                return int32_t(row + 1 + i);
        }
        row += rows_of(d);
        right += right_lines_of(d);
        n = d.f1_line_start + std::max(d.f1_n_lines, 1);
    }
    const int64_t hit = in_gap(f->n_newlines);
    if (hit >= 0)
        return int32_t(hit);
    // Reached when nothing was found, so the right lines of the tail still matter but its rows do
    // not.
    if (f->n_newlines > n)
        right += f->n_newlines - std::max(n, 0);
    if (right_lines)
        *right_lines = int32_t(std::min<int64_t>(right, INT32_MAX));
    return -1;
}

} // namespace

// In an ordered record the cost grows with the differences, otherwise with the rows, as each is
// built until one matches.
int32_t diff_row_for_line(diff_file_t *f, int32_t side, int32_t line) {
    if (!f || line < 0)
        return -1;
    if (f->in_order)
        return count_rows(f, side, line, nullptr);
    diff_rows_t w;
    diff_rows_begin(&w, f);
    diff_row_t r;
    while (diff_rows_next(&w, &r))
        if ((side == DIFF_FIND_LEFT ? r.left_line : r.right_line) == line)
            return r.row;
    return -1;
}

int32_t diff_lines_on_side(diff_file_t *f, int32_t side) {
    if (!f)
        return 0;
    if (side == DIFF_FIND_LEFT)
        return f->n_newlines;
    if (f->in_order) {
        int32_t n = 0;
        count_rows(f, side, -1, &n);
        return n;
    }
    diff_rows_t w;
    diff_rows_begin(&w, f);
    diff_row_t r;
    int32_t n = 0;
    // Right lines are numbered from 0 as the walk meets them, so the last number plus one is their
    // count, and 0 stays when no row has one.
    while (diff_rows_next(&w, &r))
        if (r.right_line >= 0)
            n = r.right_line + 1;
    return n;
}
