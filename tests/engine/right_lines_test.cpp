// Right-side line numbers of the rows, and the lines that end their file
// without a newline.
#include "diff.h"
#include "engine_test_util.h"
#include "pair_gen.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using qltest::TempDir;

namespace {

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l))
        out.push_back(l);
    return out;
}

TEST(RightLines, OfEveryKindOfRow)
{
    diff_opts_t opts{};
    // Left a, b, c, d, e; right a, B, c, e, f.
    diff_build_from_text(the_file, "a\nb\nc\nd\ne\n", "2c2\n< b\n---\n> B\n4d3\n< d\n5a5\n> f\n", &opts);
    ASSERT_EQ(g_file.n_effective_lines, 8);
    // Rows 1 blank, 2 a|a, 3 b|B, 4 c|c, 5 d|-, 6 e|e, 7 -|f.
    const int32_t want[] = {-1, -1, 0, 1, 2, -1, 3, 4, -1};
    for (int32_t row = 0; row <= 8; row++)
        EXPECT_EQ(diff_get_right_line_for_row(the_file, row), want[row]) << "row " << row;
    const int32_t by_left[] = {-1, 0, -1, 2, -1, 3, -1};
    for (int32_t l = -1; l <= 5; l++)
        EXPECT_EQ(diff_get_right_line_for_left_line(the_file, l), by_left[l + 1]) << "left " << l;
    diff_free_file();
    EXPECT_EQ(diff_get_right_line_for_row(the_file, 1), -1);
}

TEST(RightLines, NumberEveryRightLineOnceInOrderAndShowIt)
{
    // Whatever the shape of the differences, the rows with a right line
    // number the right file 0, 1, 2, ... and show that line's text.
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"", "x\ny\nz\n"},
        {"x\ny\nz\n", ""},
        {"a\nb\nc\nd\n", "c\nd\n"},
        {"a\nb\n", "a\nb\nc\nd\n"},
        {"a\nb\nc\nd\n", "a\nX\nY\nZ\nd\n"},
        {"a\nb\nc\nd\n", "a\nX\nd\n"},
        {"a\nb", "a\nc"},
        {"same\n", "same\n"},
    };
    for (uint64_t seed : {1, 2, 3}) {
        std::string l, r;
        ql_pair_gen_texts(3000, seed, &l, &r);
        pairs.emplace_back(l, r);
    }
    TempDir dir;
    for (const auto &[left, right] : pairs) {
        SCOPED_TRACE(left.substr(0, 40) + " | " + right.substr(0, 40));
        qltest::compare_texts(dir, left, right, the_file);
        ASSERT_EQ(g_file.outcome, DIFF_OUTCOME_OK);
        const std::vector<std::string> right_lines = lines_of(right);
        const std::vector<std::string> rows = qltest::rows_of(the_file);
        ASSERT_EQ(int32_t(rows.size()), g_file.n_effective_lines - 1);
        int32_t next = 0;
        for (int32_t row = 1; row < g_file.n_effective_lines; row++) {
            const std::string &desc = rows[size_t(row - 1)];
            const int32_t n = diff_get_right_line_for_row(the_file, row);
            if (n < 0)
                continue;
            ASSERT_EQ(n, next) << "row " << row << ": " << desc;
            next++;
            ASSERT_LT(size_t(n), right_lines.size());
            const std::string text = desc.substr(desc.find('|', desc.find('|') + 1) + 1);
            EXPECT_EQ(text, right_lines[size_t(n)]) << "row " << row;
            if (desc.starts_with("same|")) {
                const int32_t l = std::stoi(desc.substr(5));
                EXPECT_EQ(diff_get_right_line_for_left_line(the_file, l), n) << "row " << row;
            }
        }
        EXPECT_EQ(size_t(next), right_lines.size());
        EXPECT_EQ(size_t(diff_get_right_line_count(the_file)), right_lines.size());
    }
    diff_free_file();
}

TEST(RightLines, LastLinesWithoutANewline)
{
    struct Case {
        const char *left, *right;
        bool left_open, right_open;
    } cases[] = {
        {"a\nb", "a\nb\n", true, false},
        {"a\nb\n", "a\nb", false, true},
        {"a\nb", "a\nc", true, true},
        {"a\nb\n", "a\nc\n", false, false},
        {"a", "", true, false},
        {"", "x", false, true},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.left) + " | " + c.right);
        qltest::compare_texts(dir, c.left, c.right, the_file);
        ASSERT_EQ(g_file.outcome, DIFF_OUTCOME_OK);
        ASSERT_GE(g_file.n_diffs, 1);
        const int32_t last = g_file.n_newlines - 1;
        EXPECT_EQ(diff_left_line_unterminated(the_file, last), c.left_open);
        for (int32_t l = 0; l < last; l++)
            EXPECT_FALSE(diff_left_line_unterminated(the_file, l));
        const diff_t *d = &g_file.diffs[g_file.n_diffs - 1];
        EXPECT_EQ(diff_right_line_unterminated(the_file, d, d->n_changes - 1), c.right_open);
        for (int32_t k = 0; k + 1 < d->n_changes; k++)
            EXPECT_FALSE(diff_right_line_unterminated(the_file, d, k));
    }
    diff_free_file();
}

} // namespace

namespace {

TEST(RightLines, AStretchHidingADifferenceHasNoNumbers)
{
    // Blank lines ignored: the removed blank line is no difference, so the
    // unchanged stretch before X|Y has five left lines and four right ones.
    // Its lines can't be paired and get no number; the change after it and
    // the lines after that are numbered again.
    TempDir dir;
    diff_opts_t opts{};
    opts.ignore_blank_lines = 1;
    qltest::compare_texts(dir, "a\nb\n\nc\nX\nd\n", "a\nb\nc\nY\nd\n", the_file, &opts);
    ASSERT_EQ(g_file.outcome, DIFF_OUTCOME_OK);
    ASSERT_EQ(g_file.n_diffs, 1);
    for (int32_t l = 0; l < 4; l++)
        EXPECT_EQ(diff_get_right_line_for_left_line(the_file, l), -1) << "left " << l;
    const int32_t change = g_file.diffs[0].effective_line_start;
    EXPECT_EQ(diff_get_right_line_for_row(the_file, change), 3);
    EXPECT_EQ(diff_get_right_line_for_row(the_file, change + 1), 4);
    EXPECT_EQ(diff_get_right_line_for_left_line(the_file, 5), 4);
    EXPECT_EQ(diff_get_right_line_count(the_file), 5);
    diff_free_file();
}

} // namespace
