// libFuzzer target for the diff engine: the left file and the diff
// program's output come from one input, the comparison record is built from
// them, every query is asked for every row and line, the rows are walked the
// way the draw pass walks them, and the record is released.
//
// Input: left-file bytes, the two bytes 0xFF 0x00, then the diff output.
// Without that separator the whole input is the diff output and the left
// file is empty.

#include "diff.h"
#include "ql_prefs.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// A broken promise of the record is a finding: print it and abort so that
// libFuzzer keeps the input.
[[noreturn]] void fail(const char *what, long a, long b)
{
    std::fprintf(stderr, "fuzz_engine: %s (%ld, %ld)\n", what, a, b);
    std::abort();
}

volatile size_t g_sink; // keeps the text reads below from being optimised away

// Touch a left line's text the way the renderer does (a C string at its
// index entry), so a bad index shows up as an out-of-bounds read.
void read_left_line(const diff_file_t *f, int32_t line)
{
    if (line < 0 || line >= f->n_newlines)
        fail("left line out of range", line, f->n_newlines);
    if (f->bytes == nullptr || f->newlines == nullptr)
        fail("left line without text", line, f->n_newlines);
    int32_t off = f->newlines[line];
    if (off < 0 || off >= f->n_bytes)
        fail("line offset outside the buffer", off, f->n_bytes);
    g_sink += std::strlen(f->bytes + off);
}

void check_diff(const diff_file_t *f, const diff_t *d)
{
    if (d->f1_line_start < -1 || d->f1_line_start >= f->n_newlines)
        fail("f1_line_start out of range", d->f1_line_start, f->n_newlines);
    if (d->f1_n_lines < 1)
        fail("f1_n_lines below 1", d->f1_n_lines, 0);
    if (d->n_changes < 0 || d->n_deletes < 0)
        fail("negative count", d->n_changes, d->n_deletes);
    if (d->n_changes > 0 && d->n_changes >= d->n_changes_alloc)
        fail("changes without a spare slot", d->n_changes, d->n_changes_alloc);
    if (d->n_deletes > 0 && d->n_deletes >= d->n_deletes_alloc)
        fail("deletes without a spare slot", d->n_deletes, d->n_deletes_alloc);
    for (int32_t k = 0; k < d->n_changes; k++) {
        if (d->changes[k] == nullptr)
            fail("missing change text", k, d->n_changes);
        g_sink += std::strlen(d->changes[k]);
    }
    for (int32_t k = 0; k < d->n_deletes; k++) {
        read_left_line(f, d->deletes[k]);
        if (k > 0 && d->deletes[k] <= d->deletes[k - 1])
            fail("deletes not ascending", d->deletes[k - 1], d->deletes[k]);
    }
}

// The row walk of the draw pass: from left line -1 to the last line, each
// difference met at its left line taking its rows. It must end exactly at
// n_effective_lines, and every difference must be met at its first row.
void walk_rows(diff_file_t *f)
{
    int32_t row = 1;
    int32_t met = 0;
    for (int64_t line = -1; line < f->n_newlines; line++) {
        diff_t *d = diff_get_diff_for_line(f, static_cast<int32_t>(line));
        if (d == nullptr) {
            if (line >= 0)
                read_left_line(f, static_cast<int32_t>(line));
            row++;
            continue;
        }
        int32_t rows = 0;
        switch (d->type) {
        case DIFF_REMOVED: rows = d->n_deletes; break;
        case DIFF_CHANGED: rows = d->n_changes > d->n_deletes ? d->n_changes : d->n_deletes; break;
        case DIFF_ADDED: rows = 1 + d->n_changes; break;
        default: fail("difference of no type in the layout", d->type, line);
        }
        if (d->effective_line_start < 1 || d->effective_line_start >= f->n_effective_lines + 1)
            fail("first row out of range", d->effective_line_start, f->n_effective_lines);
        if (d->effective_line_start != (d->type == DIFF_ADDED ? row + 1 : row))
            fail("first row disagrees with the walk", d->effective_line_start, row);
        met++;
        row += rows;
        line += d->f1_n_lines - 1;
    }
    if (row != f->n_effective_lines)
        fail("row walk disagrees with n_effective_lines", row, f->n_effective_lines);
    // A difference the walk never meets has no row: the change menu would
    // jump nowhere. Commands that do not fit are to be dropped when parsed.
    if (met != f->n_diffs)
        fail("differences without rows", met, f->n_diffs);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ql_prefs_set_defaults(); // tab width for the width queries; no store is touched
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view in(reinterpret_cast<const char *>(data), size);
    std::string_view left, output = in;
    size_t sep = in.find(std::string_view("\xff\x00", 2));
    if (sep != std::string_view::npos) {
        left = in.substr(0, sep);
        output = in.substr(sep + 2);
    }

    diff_opts_t opts{};
    diff_build_from_text(the_file, left, output, &opts);
    diff_file_t *f = the_file;

    if (f->magic != QL_FILE_MAGIC)
        fail("record not live after a build", static_cast<long>(f->magic), 0);
    if (f->n_newlines < 0 || f->n_diffs < 0 || f->n_effective_lines < 2)
        fail("bad counts", f->n_newlines, f->n_effective_lines);
    if (f->n_diffs > 0 && f->n_diffs >= f->n_diffs_alloc)
        fail("diffs without a spare slot", f->n_diffs, f->n_diffs_alloc);
    for (int32_t i = 0; i < f->n_diffs; i++)
        check_diff(f, &f->diffs[i]);

    for (int32_t line = -1; line < f->n_newlines; line++) {
        diff_get_diff_for_line(f, line);
        g_sink += static_cast<size_t>(diff_get_length_for_orig_line(f, line));
    }
    for (int32_t row = 0; row <= f->n_effective_lines; row++) {
        diff_t *next = diff_get_next_diff_for_effective_line(f, row);
        diff_t *prev = diff_get_prev_diff_for_effective_line(f, row);
        if ((next == nullptr) != (f->n_diffs == 0) || (prev == nullptr) != (f->n_diffs == 0))
            fail("next/prev none while differences exist", row, f->n_diffs);
    }
    walk_rows(f);
    g_sink += static_cast<size_t>(diff_get_longest_line_on_left(f));
    g_sink += static_cast<size_t>(diff_get_longest_line_on_right(f));
    diff_file_loaded(f);

    diff_free_file();
    if (f->magic != 0 || f->bytes != nullptr || f->diffs != nullptr)
        fail("record not cleared after release", static_cast<long>(f->magic), f->n_diffs);
    return 0;
}
