// The comparison record and its counted arrays: creation, appends with the
// fixed growth steps, and release.
#define QL_ASSERT_SOURCE "diff"
#include "diff.h"
#include "diff_private.h"

#include "ql_assert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

diff_file_t g_file;
diff_file_t *the_file = &g_file;

namespace {

// Grows a counted array of T so that one slot stays spare after the next
// append: called when the capacity is not larger than the count plus one.
template <typename T>
T *grow(T *array, int32_t *n_alloc, int32_t step)
{
    int32_t old_alloc = *n_alloc;
    int32_t new_alloc = old_alloc + step;
    T *p = static_cast<T *>(diff_realloc(array, sizeof(T) * static_cast<size_t>(new_alloc)));
    if (p != NULL) {
        std::memset(static_cast<void *>(p + old_alloc), 0, sizeof(T) * static_cast<size_t>(step));
        *n_alloc = new_alloc;
    }
    return p;
}

} // namespace

diff_t *diff_new()
{
    diff_t *d = static_cast<diff_t *>(diff_calloc(1, sizeof(diff_t)));
    if (d == NULL)
        diff_out_of_memory();
    return d;
}

void diff_attach(diff_file_t *f, diff_t *d)
{
    QL_ASSERT(f != NULL);
    if (d == NULL)
        return;
    if (f->diffs == NULL) {
        QL_ASSERT(f->n_diffs == 0);
        QL_ASSERT(f->n_diffs_alloc == 0);
    }
    while (f->n_diffs_alloc <= f->n_diffs + 1) {
        diff_t *p = grow(f->diffs, &f->n_diffs_alloc, 32);
        if (p == NULL)
            diff_out_of_memory();
        f->diffs = p;
    }
    QL_ASSERT(f->n_diffs + 1 <= f->n_diffs_alloc);
    f->diffs[f->n_diffs++] = *d;
    // The record now owns the difference's arrays; only the shell goes.
    std::free(d);
}

void diff_append(diff_file_t *f, const diff_t &d)
{
    if (f->n_diffs_alloc <= f->n_diffs + 1) {
        // Steps of 32 that grow with the list, so that a long list is not
        // moved at every 32nd difference.
        int32_t step = std::max<int32_t>(32, f->n_diffs_alloc / 8 / 32 * 32);
        diff_t *p = grow(f->diffs, &f->n_diffs_alloc, step);
        if (p == NULL)
            diff_out_of_memory(); // the list as it was stays the record's
        f->diffs = p;
    }
    f->diffs[f->n_diffs++] = d;
}

void diff_trim(diff_file_t *f)
{
    // Whole steps of 32 with the spare slot kept.
    int32_t want = (f->n_diffs + 1 + 31) / 32 * 32;
    if (f->diffs == NULL || want >= f->n_diffs_alloc)
        return;
    auto *p = static_cast<diff_t *>(std::realloc(f->diffs, sizeof(diff_t) * static_cast<size_t>(want)));
    if (p != NULL) {
        f->diffs = p;
        f->n_diffs_alloc = want;
    }
}

void line_attach(diff_t *d, const char *s)
{
    QL_ASSERT(d != NULL);
    QL_ASSERT(s != NULL);
    if (d->changes == NULL) {
        QL_ASSERT(d->n_changes == 0);
        QL_ASSERT(d->n_changes_alloc == 0);
    }
    while (d->n_changes_alloc <= d->n_changes + 1) {
        char **p = grow(d->changes, &d->n_changes_alloc, 8);
        if (p == NULL)
            diff_out_of_memory();
        d->changes = p;
    }
    QL_ASSERT(d->n_changes + 1 <= d->n_changes_alloc);
    // Laid out as the store lays out a line: its size, then its bytes.
    const size_t n = std::strlen(s);
    char *block = static_cast<char *>(diff_malloc(sizeof(int32_t) + n + 1));
    if (block == NULL)
        diff_out_of_memory();
    const int32_t size = int32_t(std::min<size_t>(n, INT32_MAX));
    std::memcpy(block, &size, sizeof size);
    std::memcpy(block + sizeof size, s, n + 1);
    d->changes[d->n_changes++] = block + sizeof size;
}

void track_line_delete(diff_t *d, int32_t lineno)
{
    QL_ASSERT(d != NULL);
    if (d->deletes == NULL) {
        QL_ASSERT(d->n_deletes == 0);
        QL_ASSERT(d->n_deletes_alloc == 0);
    }
    while (d->n_deletes_alloc <= d->n_deletes + 1) {
        int32_t *p = grow(d->deletes, &d->n_deletes_alloc, 8);
        if (p == NULL)
            diff_out_of_memory();
        d->deletes = p;
    }
    QL_ASSERT(d->n_deletes + 1 <= d->n_deletes_alloc);
    d->deletes[d->n_deletes++] = lineno;
}

void handle_diff_set_type(diff_t *d, char c)
{
    QL_ASSERT(d != NULL);
    switch (c) {
    case 'a': d->type = DIFF_ADDED; break;
    case 'd': d->type = DIFF_REMOVED; break;
    case 'c': d->type = DIFF_CHANGED; break;
    default: d->type = DIFF_NONE; break;
    }
}

const char *diff_type_to_string(int32_t type)
{
    switch (type) {
    case DIFF_NONE: return "(none)";
    case DIFF_ADDED: return "added";
    case DIFF_REMOVED: return "removed";
    case DIFF_CHANGED: return "changed";
    default: return "UNKNOWN";
    }
}

void diff_release_diff(diff_t *d)
{
    for (int32_t k = 0; k < d->n_changes; k++)
        if (d->changes[k] != NULL)
            std::free(d->changes[k] - sizeof(int32_t)); // from its size on, as line_attach made it
    std::free(d->changes);
    d->changes = NULL;
    d->n_changes = 0;
    d->n_changes_alloc = 0;
    std::free(d->deletes);
    d->deletes = NULL;
    d->n_deletes = 0;
    d->n_deletes_alloc = 0;
}

void diff_drop_texts(diff_file_t *f)
{
    std::free(f->bytes);
    f->bytes = NULL;
    f->n_bytes = 0;
    std::free(f->newlines);
    f->newlines = NULL;
    f->n_newlines = 0;
    std::free(f->right_bytes);
    f->right_bytes = NULL;
    f->n_right_bytes = 0;
    std::free(f->right_newlines);
    f->right_newlines = NULL;
    f->n_right_lines = 0;
}

void diff_release_record(diff_file_t *f)
{
    QL_ASSERT(f->magic == QL_FILE_MAGIC);
    for (int32_t i = 0; i < f->n_diffs; i++) {
        // What the parser read lies in the store and goes with it.
        diff_t *d = &f->diffs[i];
        if (diff_store_owns(f->store, d->changes)) {
            d->changes = NULL;
            d->n_changes = 0;
        }
        if (diff_store_owns(f->store, d->deletes))
            d->deletes = NULL;
        diff_release_diff(d);
    }
    std::free(f->diffs);
    f->diffs = NULL;
    f->n_diffs = 0;
    f->n_diffs_alloc = 0;
    diff_drop_texts(f);
    std::free(f->aligned_rows);
    diff_store_free(f->store);
    f->store = NULL;
    *f = diff_file_t{};
}

void diff_free_file()
{
    if (the_file == NULL)
        return;
    diff_release_record(the_file);
}
