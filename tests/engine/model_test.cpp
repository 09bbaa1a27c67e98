// The comparison record: counted arrays, their growth, the type names and
// the release.
#include "diff.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(DiffModel, TypeNamesAndLetters)
{
    const struct {
        int32_t type;
        const char *name;
    } names[] = {{0, "(none)"}, {1, "added"}, {2, "removed"}, {3, "changed"}, {7, "UNKNOWN"}, {-1, "UNKNOWN"}};
    for (const auto &n : names)
        EXPECT_STREQ(diff_type_to_string(n.type), n.name) << n.type;

    const struct {
        char letter;
        int32_t type;
    } letters[] = {{'a', DIFF_ADDED}, {'d', DIFF_REMOVED}, {'c', DIFF_CHANGED},
                   {'A', DIFF_NONE},  {'C', DIFF_NONE},    {'x', DIFF_NONE}};
    for (const auto &l : letters) {
        diff_t d{};
        // A value that is no type shows that unknown letters, capitals included, really store
        // DIFF_NONE rather than leave the field alone.
        d.type = 99;
        handle_diff_set_type(&d, l.letter);
        EXPECT_EQ(d.type, l.type) << l.letter;
    }
}

TEST(DiffModel, ArraysGrowByStepsKeepingASpareSlot)
{
    diff_file_t f{};
    f.magic = QL_FILE_MAGIC;
    // Attaching no difference to a real record is allowed and allocates nothing; only a missing
    // record is an assertion.
    diff_attach(&f, nullptr);
    EXPECT_EQ(f.diffs, nullptr);
    EXPECT_EQ(f.n_diffs_alloc, 0);

    // The 31 differences leave one of the 32 slots free. The next attach doubles the array to 64
    // although that slot would have held it, which is how the spare slot shows.
    for (int i = 0; i < 31; i++) {
        diff_t *d = diff_new();
        d->f1_line_start = i;
        diff_attach(&f, d);
    }
    EXPECT_EQ(f.n_diffs, 31);
    EXPECT_EQ(f.n_diffs_alloc, 32);
    diff_attach(&f, diff_new());
    EXPECT_EQ(f.n_diffs_alloc, 64);
    EXPECT_EQ(f.diffs[30].f1_line_start, 30);
    EXPECT_EQ(f.diffs[40].f1_line_start, 0); // new slots are zero

    // Taken only after the last attach, because growing the array may move its elements.
    diff_t *d = &f.diffs[0];
    // The same rule on a smaller scale: seven entries fit in 8 slots with one spare, and the
    // eighth raises both arrays to 16.
    for (int k = 0; k < 7; k++) {
        line_attach(d, "> x");
        track_line_delete(d, k);
    }
    EXPECT_EQ(d->n_changes_alloc, 8);
    EXPECT_EQ(d->n_deletes_alloc, 8);
    line_attach(d, "> last");
    track_line_delete(d, 7);
    EXPECT_EQ(d->n_changes_alloc, 16);
    EXPECT_EQ(d->n_deletes_alloc, 16);
    EXPECT_STREQ(d->changes[7], "> last");
    EXPECT_EQ(d->deletes[7], 7);

    // The release clears every field, the paths and options included.
    f.f1_path = "left";
    f.opts.ignore_case = 1;
    f.longest_left = 3;
    // diff_free_file takes no argument and releases whatever the_file points to, so the pointer is
    // lent to the local record and put back for the tests that follow.
    diff_file_t *saved = the_file;
    the_file = &f;
    diff_free_file();
    the_file = saved;
    EXPECT_EQ(f.magic, 0u);
    EXPECT_EQ(f.diffs, nullptr);
    EXPECT_EQ(f.n_diffs, 0);
    EXPECT_EQ(f.n_diffs_alloc, 0);
    EXPECT_TRUE(f.f1_path.empty());
    EXPECT_EQ(f.opts.ignore_case, 0);
    EXPECT_EQ(f.longest_left, 0);
}

// A parsed record keeps its differences' arrays in its store; a difference
// built by hand and attached to it keeps its own, and the release frees
// each kind its own way (the sanitizer build tells a leak or a double free).
TEST(DiffModel, ParsedAndHandBuiltDifferencesAreReleasedTogether)
{
    diff_opts_t opts{};
    diff_build_from_text(the_file, "a\nb\nc\n", "1c1\n< a\n---\n> A\n", &opts);
    ASSERT_EQ(g_file.n_diffs, 1);
    ASSERT_NE(g_file.store, nullptr);
    // Stands for a change of the third line, "c": lines count from 0 here, while the "1c1" in the
    // parsed text counts from 1.
    diff_t *d = diff_new();
    d->f1_line_start = 2;
    d->f1_n_lines = 1;
    handle_diff_set_type(d, 'c');
    line_attach(d, "> C");
    track_line_delete(d, 2);
    diff_attach(&g_file, d);
    // Both kinds are read through the same array, so a reader need not know where a difference's
    // strings are held.
    EXPECT_STREQ(g_file.diffs[0].changes[0], "> A");
    EXPECT_STREQ(g_file.diffs[1].changes[0], "> C");
    diff_free_file();
    EXPECT_EQ(g_file.store, nullptr);
    EXPECT_EQ(g_file.magic, 0u);
}

TEST(DiffModel, NeverUsedRecordIsEmptyAndAnswersQueries)
{
    diff_file_t f{};
    EXPECT_EQ(f.n_diffs, 0);
    EXPECT_EQ(f.n_newlines, 0);
    EXPECT_EQ(f.n_effective_lines, 0);
    EXPECT_EQ(diff_get_diff_for_line(&f, -1), nullptr);
    EXPECT_EQ(diff_get_next_diff_for_effective_line(&f, 1), nullptr);
    EXPECT_EQ(diff_get_prev_diff_for_effective_line(&f, 1), nullptr);
    EXPECT_EQ(diff_get_length_for_orig_line(&f, -1), 0);
    EXPECT_EQ(diff_get_longest_line_on_left(&f), 0);
    EXPECT_EQ(diff_get_longest_line_on_right(&f), 0);
    EXPECT_FALSE(diff_file_loaded(&f));
}

TEST(DiffModelDeathTest, AttachToNoRecordIsAnAssertion)
{
    // The statement runs in a child process, so the abort does not end the test run. The pattern
    // accepts any line number, which lets the asserting code move.
    EXPECT_DEATH(diff_attach(nullptr, nullptr), "diff:[0-9]+: failed assertion `f != NULL'");
    EXPECT_DEATH(line_attach(nullptr, "x"), "failed assertion `d != NULL'");
}

} // namespace
