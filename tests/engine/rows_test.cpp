// The rows one after another from any row, finding text in them, and the
// row of a line of either file.
#include "diff.h"
#include "diff_rows.h"
#include "engine_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Left a..h; right: "new" before the first line, b changed into two lines,
// d and e removed, "x" added after g, h changed, no newline at the end.
const char kLeft[] = "a\nb\nc\nd\ne\nf\ng\nh";
const char kDiff[] = "0a1\n> new\n2c3,4\n< b\n---\n> B1\n> B2\n4,5d5\n< d\n< e\n7a8\n> x\n"
                     "8c9\n< h\n\\ No newline at end of file\n---\n> H\n";

class Rows : public testing::Test {
protected:
    void SetUp() override
    {
        diff_opts_t opts{};
        diff_build_from_text(the_file, kLeft, kDiff, &opts);
    }
    void TearDown() override { diff_free_file(); }
};

// A row as the test helper writes it.
std::string as_text(const diff_row_t &r)
{
    const char *kind = r.type == DIFF_ADDED     ? "added"
                       : r.type == DIFF_REMOVED ? "removed"
                       : r.type == DIFF_CHANGED ? "changed"
                       : r.left_line < 0        ? "blank"
                                                : "same";
    std::string right;
    if (r.right && r.type != DIFF_REMOVED)
        right.assign(r.right, size_t(r.right_length));
    return std::string(kind) + "|" + std::to_string(r.left_line) + "|" + right;
}

TEST_F(Rows, WalkAndSeekGiveTheRowsOfTheLayout)
{
    const std::vector<std::string> want = qltest::rows_of(the_file);
    const int32_t n = int32_t(want.size());
    ASSERT_EQ(n, the_file->n_effective_lines - 1);
    for (int32_t from = 1; from <= n; ++from) {
        diff_rows_t w;
        ASSERT_TRUE(diff_rows_seek(&w, the_file, from));
        diff_row_t r;
        for (int32_t row = from; row <= n; ++row) {
            ASSERT_TRUE(diff_rows_next(&w, &r)) << from;
            EXPECT_EQ(r.row, row);
            EXPECT_EQ(as_text(r), want[size_t(row - 1)]) << from << " " << row;
        }
        EXPECT_FALSE(diff_rows_next(&w, &r));
    }
    diff_rows_t w;
    EXPECT_FALSE(diff_rows_seek(&w, the_file, 0));
    EXPECT_FALSE(diff_rows_seek(&w, the_file, the_file->n_effective_lines));
    // A record filled by hand is walked from the start.
    the_file->in_order = 0;
    ASSERT_TRUE(diff_rows_seek(&w, the_file, 7));
    diff_row_t r;
    ASSERT_TRUE(diff_rows_next(&w, &r));
    EXPECT_EQ(as_text(r), want[6]);
}

TEST_F(Rows, LinesOfEitherFileFindTheirRows)
{
    // Rows: 1 blank, 2 new, 3 a, 4 B1/b, 5 B2, 6 c, 7 d, 8 e, 9 f, 10 g, 11 x, 12 h/H.
    const struct {
        int32_t side, line, row;
    } cases[] = {
        {DIFF_FIND_LEFT, 0, 3},  {DIFF_FIND_LEFT, 1, 4},   {DIFF_FIND_LEFT, 3, 7},
        {DIFF_FIND_LEFT, 7, 12}, {DIFF_FIND_LEFT, 8, -1},  {DIFF_FIND_RIGHT, 0, 2},
        {DIFF_FIND_RIGHT, 1, 3}, {DIFF_FIND_RIGHT, 3, 5},  {DIFF_FIND_RIGHT, 4, 6},
        {DIFF_FIND_RIGHT, 5, 9}, {DIFF_FIND_RIGHT, 7, 11}, {DIFF_FIND_RIGHT, 8, 12},
        {DIFF_FIND_RIGHT, 9, -1}, {DIFF_FIND_LEFT, -1, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(diff_row_for_line(the_file, c.side, c.line), c.row) << c.side << " " << c.line;
    EXPECT_EQ(diff_lines_on_side(the_file, DIFF_FIND_LEFT), 8);
    EXPECT_EQ(diff_lines_on_side(the_file, DIFF_FIND_RIGHT), 9);
}

TEST_F(Rows, FindTheFirstOrLastRowHoldingTheText)
{
    const struct {
        const char *needle;
        int32_t sides;
        bool match_case;
        int32_t first, last, direction, row;
    } cases[] = {
        {"B", DIFF_FIND_BOTH, true, 1, 100, 1, 4},    {"B", DIFF_FIND_LEFT, true, 1, 100, 1, -1},
        {"b", DIFF_FIND_LEFT, true, 1, 100, 1, 4},    {"b", DIFF_FIND_BOTH, false, 5, 100, 1, 5},
        {"b", DIFF_FIND_BOTH, false, 1, 100, -1, 5},  {"h", DIFF_FIND_RIGHT, true, 1, 100, 1, -1},
        {"h", DIFF_FIND_RIGHT, false, 1, 100, 1, 12}, {"c", DIFF_FIND_RIGHT, true, 1, 100, 1, 6},
        {"d", DIFF_FIND_RIGHT, true, 1, 100, 1, -1},  {"new", DIFF_FIND_BOTH, true, 3, 100, 1, -1},
        {"", DIFF_FIND_BOTH, true, 1, 100, 1, -1},    {"g", DIFF_FIND_BOTH, true, 11, 100, 1, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(diff_find_row(the_file, c.needle, c.sides, c.match_case, c.first, c.last, c.direction),
                  c.row)
            << c.needle << " " << c.sides << " " << c.first << " " << c.direction;
}

TEST(RowsOfAComparisonIgnoringCase, UnchangedRowsShowTheRightFilesOwnLine)
{
    qltest::TempDir dir;
    diff_opts_t opts{};
    opts.ignore_case = 1;
    qltest::compare_texts(dir, "Abc\nx\n", "abc\ny\n", the_file, &opts);
    // Rows: 1 blank, 2 Abc/abc, 3 x/y.
    diff_rows_t w;
    diff_row_t r;
    ASSERT_TRUE(diff_rows_seek(&w, the_file, 2));
    ASSERT_TRUE(diff_rows_next(&w, &r));
    EXPECT_EQ(std::string(r.left, size_t(r.left_length)), "Abc");
    EXPECT_EQ(std::string(r.right, size_t(r.right_length)), "abc");
    EXPECT_EQ(diff_find_row(the_file, "abc", DIFF_FIND_RIGHT, true, 1, 3, 1), 2);
    EXPECT_EQ(diff_find_row(the_file, "abc", DIFF_FIND_LEFT, true, 1, 3, 1), -1);
    EXPECT_EQ(diff_find_row(the_file, "abc", DIFF_FIND_BOTH, true, 1, 3, 1), 2);
    diff_free_file();
}

TEST(FindInText, CaseAndOffsets)
{
    const char text[] = "Hello World, hello";
    const int32_t n = int32_t(sizeof text - 1);
    EXPECT_EQ(diff_find_in_text(text, n, 0, "hello", true), 13);
    EXPECT_EQ(diff_find_in_text(text, n, 0, "hello", false), 0);
    EXPECT_EQ(diff_find_in_text(text, n, 1, "HELLO", false), 13);
    EXPECT_EQ(diff_find_in_text(text, n, 14, "hello", false), -1);
    EXPECT_EQ(diff_find_in_text(text, n, 0, "world,", false), 6);
    EXPECT_EQ(diff_find_in_text(text, n, 0, "\xc3\x84", false), -1);
    // Beyond ASCII: capitals and small letters of other alphabets, and bytes
    // that are not UTF-8 matching only themselves.
    const char other[] = "Stra\xc3\x9f" "e \xc3\xa9t\xc3\xa9 \xd0\x9c\xd0\xb8\xd1\x80 \xc4\x8c \xff!";
    const int32_t m = int32_t(sizeof other - 1);
    EXPECT_EQ(diff_find_in_text(other, m, 0, "\xc3\x89T\xc3\x89", false), 8);  // ÉTÉ
    EXPECT_EQ(diff_find_in_text(other, m, 0, "\xc3\x89T\xc3\x89", true), -1);
    EXPECT_EQ(diff_find_in_text(other, m, 0, "\xd0\xbc\xd0\x98\xd0\xa0", false), 14); // мИР
    EXPECT_EQ(diff_find_in_text(other, m, 0, "\xc4\x8d", false), 21);                  // č
    EXPECT_EQ(diff_find_in_text(other, m, 0, "\xff!", false), 24);
    EXPECT_EQ(diff_find_in_text(other, m, 9, "\xc3\xa9", false), 11);
    EXPECT_EQ(diff_find_in_text(text, n, n + 1, "o", true), -1);
    EXPECT_EQ(diff_find_in_text(nullptr, 0, 0, "o", true), -1);
}

} // namespace
