// Questions asked of a laid-out comparison: next and previous difference,
// line widths with their caches, and the options of a comparison.
#include "diff.h"
#include "engine_test_util.h"
#include "ql_prefs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <cstring>
#include <sys/stat.h>

using qltest::TempDir;

namespace {

class Queries : public testing::Test {
protected:
    void SetUp() override
    {
        diff_opts_t opts{};
        // Left a, b, c, d, e; right a, B, c, e, f.
        diff_build_from_text(the_file, "a\nb\nc\nd\ne\n", "2c2\n< b\n---\n> B\n4d3\n< d\n5a5\n> f\n", &opts);
    }
    void TearDown() override { diff_free_file(); }
};

TEST_F(Queries, NextAndPreviousDifference)
{
    ASSERT_EQ(g_file.n_effective_lines, 8);
    diff_t *change = &g_file.diffs[0], *removal = &g_file.diffs[1], *addition = &g_file.diffs[2];
    EXPECT_EQ(change->effective_line_start, 3);
    EXPECT_EQ(removal->effective_line_start, 5);
    EXPECT_EQ(addition->effective_line_start, 7);
    const struct {
        int32_t row;
        diff_t *next, *prev;
    } cases[] = {
        {0, change, change},  {1, change, change},    {3, removal, change},    {4, removal, change},
        {5, addition, change}, {6, addition, removal}, {7, addition, removal}, {10, addition, addition},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(diff_get_next_diff_for_effective_line(the_file, c.row), c.next) << c.row;
        EXPECT_EQ(diff_get_prev_diff_for_effective_line(the_file, c.row), c.prev) << c.row;
    }
    EXPECT_EQ(diff_get_diff_for_line(the_file, 1), change);
    EXPECT_EQ(diff_get_diff_for_line(the_file, 4), addition);
    EXPECT_EQ(diff_get_diff_for_line(the_file, 0), nullptr);
    EXPECT_EQ(diff_get_diff_for_line(the_file, -1), nullptr);
    EXPECT_EQ(diff_get_diff_for_line(the_file, 99), nullptr);
}

TEST_F(Queries, WidthsCountTerminatorsAndPrefixes)
{
    ASSERT_EQ(ql_prefs_get_tab_width(), 4);
    EXPECT_EQ(diff_get_length_for_orig_line(the_file, -1), 0);
    EXPECT_EQ(diff_get_length_for_orig_line(the_file, 0), 2);
    EXPECT_EQ(diff_get_length_for_orig_line(the_file, 4), 3); // the last line runs to the buffer's end
    EXPECT_EQ(diff_get_longest_line_on_left(the_file), 3);
    EXPECT_EQ(diff_get_longest_line_on_right(the_file), 3);

    // Tabs count the tab width; right texts are measured with their prefix.
    diff_opts_t opts{};
    diff_build_from_text(the_file, "\tx\ny\n", "2c2\n< y\n---\n> \t\tlong\n", &opts);
    EXPECT_EQ(diff_get_length_for_orig_line(the_file, 0), 6);
    EXPECT_EQ(diff_get_longest_line_on_left(the_file), 6);
    EXPECT_EQ(diff_get_longest_line_on_right(the_file), 2 + 8 + 4);

    // The caches hold until the next comparison.
    g_file.longest_left = 42;
    EXPECT_EQ(diff_get_longest_line_on_left(the_file), 42);
}

// The widest-line queries agree with measuring every line on its own, for
// every tab width, on lines of tabs, no tabs, empty lines, wide and invalid
// UTF-8 and a last line without a newline.
TEST_F(Queries, WidestLinesAgreeWithEachLinesWidth)
{
    std::string wide;
    for (int i = 0; i < 20; i++)
        wide += "\xe6\xbc\xa2"; // two columns, three bytes
    const std::string left = "\t\tab\n\nplain line\n\t\n  x\t\ty\tz\n\ncaf\xc3\xa9\tx\n" + wide
                           + "\t\n\xff\xfe\tbad\n\tend";
    const std::string output = "2,3c2\n< \n< plain line\n---\n> short\n5d3\n<   x\t\ty\tz\n";
    for (int32_t t : {0, 1, 2, 4, 8, 16}) {
        ql_prefs_set_tab_width(t);
        diff_opts_t opts{};
        diff_build_from_text(the_file, left, output, &opts);
        ASSERT_EQ(g_file.n_newlines, 10);
        int32_t all = 0, same = 0;
        for (int32_t n = 0; n < g_file.n_newlines; n++) {
            all = std::max(all, diff_get_length_for_orig_line(the_file, n));
            if (n != 1 && n != 2 && n != 4)
                same = std::max(same, diff_get_length_for_orig_line(the_file, n));
        }
        EXPECT_EQ(diff_get_longest_line_on_left(the_file), all) << t;
        EXPECT_EQ(diff_get_longest_line_on_right(the_file), std::max(same, 7)) << t; // "> short"
    }
    ql_prefs_set_defaults();
}

TEST_F(Queries, UnterminatedLastLineIsMeasured)
{
    diff_opts_t opts{};
    diff_build_from_text(the_file, "a\nlast", "2c2\n< last\n\\ No newline at end of file\n---\n> LAST!\n", &opts);
    ASSERT_EQ(g_file.n_newlines, 2);
    EXPECT_EQ(diff_get_length_for_orig_line(the_file, 1), 5);
    EXPECT_EQ(g_file.diffs[0].effective_line_start, 3);
    EXPECT_EQ(g_file.n_effective_lines, 4);
    EXPECT_EQ(diff_get_longest_line_on_right(the_file), 7);
}

TEST_F(Queries, LengthOfALineOutsideTheFileIsAnAssertion)
{
    EXPECT_DEATH(diff_get_length_for_orig_line(the_file, 5),
                 "failed assertion `lineno >= 0 && lineno < f->n_newlines'");
}

TEST(Options, LoadedFromPreferencesAndReRun)
{
    ql_prefs_set_ignore_case(1);
    ql_prefs_set_ignore_all_whitespace(2);
    ql_prefs_set_ignore_whitespace_changes(3);
    ql_prefs_set_ignore_blank_lines(4);
    ql_prefs_set_ignore_line_endings(5);
    ql_prefs_set_encoding("KOI8-R");
    diff_opts_t opts;
    std::memset(static_cast<void *>(&opts), 0x55, sizeof opts);
    diff_load_opts_from_prefs(&opts);
    EXPECT_EQ(opts.ignore_case, 1);
    EXPECT_EQ(opts.ignore_all_space, 2);
    EXPECT_EQ(opts.ignore_space_changes, 3);
    EXPECT_EQ(opts.ignore_blank_lines, 4);
    EXPECT_EQ(opts.ignore_line_endings, 5);
    EXPECT_STREQ(opts.encoding, "KOI8-R");
    ql_prefs_set_defaults();

    // A re-run with other options builds the comparison anew from the same
    // paths, kept whole however long.
    TempDir dir;
    std::string deep = dir.path();
    for (int i = 0; i < 6; i++) {
        deep += "/" + std::string(100, static_cast<char>('a' + i));
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    std::string l = dir.write(deep.substr(dir.path().size() + 1) + "/left", "Hello\n");
    std::string r = dir.write("right", "hello\n");
    ASSERT_GT(l.size(), 600u);
    diff_opts_t off{};
    diff_file(l.c_str(), r.c_str(), the_file, &off);
    EXPECT_EQ(g_file.n_diffs, 1);
    EXPECT_EQ(g_file.f1_path, l);
    EXPECT_EQ(diff_get_longest_line_on_left(the_file), 7);

    diff_opts_t toggled = *diff_get_opts(the_file);
    toggled.ignore_case = 1;
    diff_set_opts(the_file, &toggled);
    EXPECT_EQ(g_file.n_diffs, 0);
    EXPECT_EQ(g_file.f1_path, l);
    EXPECT_EQ(g_file.f2_path, r);
    EXPECT_EQ(diff_get_opts(the_file)->ignore_case, 1);
    // The widest line is the new run's own, measured while it ran.
    EXPECT_EQ(g_file.longest_left, 7);

    // The record's own options may be passed: they are copied first.
    diff_set_opts(the_file, diff_get_opts(the_file));
    EXPECT_EQ(g_file.n_diffs, 0);
    EXPECT_EQ(diff_get_opts(the_file)->ignore_case, 1);
}

// The widest lines a run measures while the diff program computes are the
// ones a measure after it finds: over random pairs with tabs, characters
// beyond ASCII and wide lines removed or changed, with and without an
// ignore option (the right file's own lines kept), at two tab widths.
TEST(Widths, MeasuredDuringTheRunAsAfterIt)
{
    TempDir dir;
    std::mt19937 rng(7);
    const int32_t tab_width = ql_prefs_get_tab_width();
    for (int round = 0; round < 40; ++round) {
        ql_prefs_set_tab_width(round % 2 ? 3 : 8);
        std::vector<std::string> lines;
        const int n = 1 + int(rng() % 150);
        for (int i = 0; i < n; ++i) {
            std::string line(rng() % 40, 'a' + char(rng() % 3));
            if (rng() % 5 == 0)
                line += "\t\xc3\xa9\t";
            lines.push_back(line);
        }
        std::string left, right;
        for (int i = 0; i < n; ++i) {
            const bool wide = round % 4 == 3 && i % 2 == 0; // wide lines, all removed
            left += (wide ? std::string(200 + i, 'w') : lines[size_t(i)]) + "\n";
            if (!wide && rng() % 6 != 0)
                right += lines[size_t(i)] + (rng() % 9 == 0 ? "X" : "") + "\n";
        }
        diff_opts_t opts{};
        opts.ignore_case = round % 3 == 0;
        qltest::compare_texts(dir, left, right, &g_file, &opts);
        ASSERT_EQ(g_file.outcome, DIFF_OUTCOME_OK);
        const int64_t during_left = g_file.longest_left, during_right = g_file.longest_right;
        g_file.longest_left = g_file.longest_right = 0;
        const int64_t after_left = diff_get_longest_line_on_left(&g_file);
        const int64_t after_right = diff_get_longest_line_on_right(&g_file);
        EXPECT_EQ(during_left, after_left) << round;
        if (during_right != 0 || round % 4 != 3) {
            EXPECT_EQ(during_right, after_right) << round;
        }
    }
    ql_prefs_set_tab_width(tab_width);
    diff_free_file();
}

} // namespace
