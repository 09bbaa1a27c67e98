// The rows one after another from any row, finding text in them, and the
// row of a line of either file.
#include "diff.h"
#include "diff_rows.h"
#include "engine_test_util.h"
#include "ql_prefs.h"

#include <gtest/gtest.h>

#include <random>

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

namespace {

// Rows of the comparison on display as "left text|right text|right line",
// a side without a line as "-".
std::vector<std::string> sides_of(diff_file_t *f)
{
    std::vector<std::string> out;
    diff_rows_t w;
    diff_rows_begin(&w, f);
    diff_row_t r;
    while (diff_rows_next(&w, &r))
        out.push_back((r.left ? std::string(r.left, size_t(r.left_length)) : "-") + "|" +
                      (r.right ? std::string(r.right, size_t(r.right_length)) : "-") + "|" +
                      std::to_string(r.right_line));
    return out;
}

class AlignedRows : public testing::Test {
protected:
    void TearDown() override
    {
        ql_prefs_set_align_similar_lines(0);
        diff_free_file();
    }
    void build(const char *left, const char *diff)
    {
        diff_opts_t opts{};
        diff_build_from_text(the_file, left, diff, &opts);
    }
};

// A locale file with a key inserted, and two lines that share nothing
// after a line changed in its value.
const char kLocale[] = "greeting = \"Hello\"\nfarewell = \"Goodbye\"\nthanks = \"Thank you\"\nend\n";
const char kLocaleDiff[] =
    "1,3c1,4\n< greeting = \"Hello\"\n< farewell = \"Goodbye\"\n< thanks = \"Thank you\"\n---\n"
    "> greeting = \"Bonjour\"\n> welcome = \"Bienvenue\"\n> farewell = \"Au revoir\"\n"
    "> thanks = \"Merci\"\n";

TEST_F(AlignedRows, SimilarLinesShareARowAndALineAloneGetsAnEmptySide)
{
    ql_prefs_set_align_similar_lines(0);
    build(kLocale, kLocaleDiff);
    // Off: row i of the block pairs line i with line i.
    const std::vector<std::string> in_order = {
        "||-1",
        "greeting = \"Hello\"|greeting = \"Bonjour\"|0",
        "farewell = \"Goodbye\"|welcome = \"Bienvenue\"|1",
        "thanks = \"Thank you\"|farewell = \"Au revoir\"|2",
        "-|thanks = \"Merci\"|3",
        "end|end|4",
    };
    EXPECT_EQ(sides_of(the_file), in_order);
    EXPECT_EQ(the_file->n_effective_lines, 7);

    ql_prefs_set_align_similar_lines(1);
    const uint64_t before = the_file->layout_serial;
    diff_relayout(the_file);
    EXPECT_NE(the_file->layout_serial, before);
    const std::vector<std::string> aligned = {
        "||-1",
        "greeting = \"Hello\"|greeting = \"Bonjour\"|0",
        "-|welcome = \"Bienvenue\"|1",
        "farewell = \"Goodbye\"|farewell = \"Au revoir\"|2",
        "thanks = \"Thank you\"|thanks = \"Merci\"|3",
        "end|end|4",
    };
    EXPECT_EQ(sides_of(the_file), aligned);
    EXPECT_EQ(the_file->n_effective_lines, 7);
    // The queries answer for the same rows: right lines, the row of a line
    // of either side, finding text.
    const int32_t right_of_row[] = {-1, 0, 1, 2, 3, 4};
    for (int32_t row = 1; row <= 6; ++row)
        EXPECT_EQ(diff_get_right_line_for_row(the_file, row), right_of_row[row - 1]) << row;
    EXPECT_EQ(diff_row_for_line(the_file, DIFF_FIND_LEFT, 1), 4);
    EXPECT_EQ(diff_row_for_line(the_file, DIFF_FIND_RIGHT, 1), 3);
    EXPECT_EQ(diff_find_row(the_file, "Goodbye", DIFF_FIND_BOTH, true, 1, 6, 1), 4);
    EXPECT_EQ(diff_find_row(the_file, "Bienvenue", DIFF_FIND_BOTH, true, 1, 6, 1), 3);
    int32_t li, ri;
    diff_changed_row_lines(&the_file->diffs[0], 1, &li, &ri);
    EXPECT_EQ(li, -1);
    EXPECT_EQ(ri, 1);

    // Off again: the rows as ever.
    ql_prefs_set_align_similar_lines(0);
    diff_relayout(the_file);
    EXPECT_EQ(sides_of(the_file), in_order);
}

TEST_F(AlignedRows, LinesThatShareLittleTakeARowEachAndLaterDifferencesMoveDown)
{
    ql_prefs_set_align_similar_lines(1);
    build("x = 1;\nThis program is free software\nmid\nlast\n",
          "1,2c1,2\n< x = 1;\n< This program is free software\n---\n> x = 2;\n"
          "> Licensed under the Apache License\n4c4\n< last\n---\n> LAST\n");
    const std::vector<std::string> want = {
        "||-1",
        "x = 1;|x = 2;|0",
        "This program is free software|-|-1",
        "-|Licensed under the Apache License|1",
        "mid|mid|2",
        // A one-line change that shares nothing: a row for each side.
        "last|-|-1",
        "-|LAST|3",
    };
    EXPECT_EQ(sides_of(the_file), want);
    ASSERT_EQ(the_file->n_diffs, 2);
    EXPECT_EQ(diff_rows_of(&the_file->diffs[0]), 3);
    EXPECT_EQ(the_file->diffs[1].effective_line_start, 6);
    EXPECT_EQ(diff_get_next_diff_for_effective_line(the_file, 2), &the_file->diffs[1]);
    EXPECT_EQ(the_file->n_effective_lines, 8);
}

TEST_F(AlignedRows, LinesAreMeasuredPastAZeroByte)
{
    // Alike only up to their zero bytes: the line that shares its words
    // after them is the partner, the other one gets a row of its own.
    ql_prefs_set_align_similar_lines(1);
    const std::string line("k\0alpha beta gamma", 18), other("k\0zeta eta theta", 16);
    diff_opts_t opts{};
    diff_build_from_text(the_file, line + "\n",
                         "1c1,2\n< " + line + "\n---\n> " + line + " delta\n> " + other + "\n", &opts);
    const std::vector<std::string> want = {
        "||-1",
        line + "|" + line + " delta|0",
        "-|" + other + "|1",
    };
    EXPECT_EQ(sides_of(the_file), want);
}

TEST_F(AlignedRows, BlocksPastTheBoundAndBlocksAlreadyInOrderKeepTheirRows)
{
    ql_prefs_set_align_similar_lines(1);
    // Every line alike its partner: nothing to move, nothing kept.
    build("a = 1;\nb = 2;\n", "1,2c1,2\n< a = 1;\n< b = 2;\n---\n> a = 10;\n> b = 20;\n");
    EXPECT_EQ(the_file->diffs[0].aligned, nullptr);
    EXPECT_EQ(the_file->aligned_rows, nullptr);
    // More lines than the bound on a side: in order.
    std::string left, diff = "1," + std::to_string(DIFF_ALIGN_MAX_LINES + 1) + "c1," +
                             std::to_string(DIFF_ALIGN_MAX_LINES + 2) + "\n",
                      rights = "> inserted line here\n";
    for (int i = 0; i <= DIFF_ALIGN_MAX_LINES; ++i) {
        left += "key" + std::to_string(i) + " = old\n";
        diff += "< key" + std::to_string(i) + " = old\n";
        rights += "> key" + std::to_string(i) + " = new\n";
    }
    build(left.c_str(), (diff + "---\n" + rights).c_str());
    EXPECT_EQ(the_file->diffs[0].aligned, nullptr);
    EXPECT_EQ(diff_rows_of(&the_file->diffs[0]), DIFF_ALIGN_MAX_LINES + 2);
}

// The row of a line as a walk of every row from the first finds it, and the
// right lines the walk counts.
int32_t walked_row_for_line(diff_file_t *f, int32_t side, int32_t line, int32_t *right_lines)
{
    diff_rows_t w;
    diff_rows_begin(&w, f);
    diff_row_t r;
    int32_t found = -1;
    *right_lines = 0;
    while (diff_rows_next(&w, &r)) {
        if (found < 0 && line >= 0 && (side == DIFF_FIND_LEFT ? r.left_line : r.right_line) == line)
            found = r.row;
        if (r.right_line >= 0)
            *right_lines = r.right_line + 1;
    }
    return found;
}

// Go to Line counts from the list of differences; over random pairs, with
// and without similar lines aligned, every line of both sides (and lines
// past the end) finds the row the walk of all rows finds.
TEST_F(AlignedRows, LinesFindTheRowsAWalkFinds)
{
    qltest::TempDir dir;
    std::mt19937 rng(21);
    const char *words[] = {"alpha", "beta", "gamma", "delta beta", "alpha gamma", ""};
    for (int round = 0; round < 60; ++round) {
        ql_prefs_set_align_similar_lines(round % 2);
        std::string left, right;
        const int n_left = int(rng() % 12), n_right = int(rng() % 12);
        for (int i = 0; i < n_left; ++i)
            left += std::string(words[rng() % 6]) + "\n";
        for (int i = 0; i < n_right; ++i)
            right += std::string(words[rng() % 6]) + "\n";
        if (round % 5 == 4 && !right.empty())
            right.pop_back(); // a last line without a newline
        qltest::compare_texts(dir, left, right, the_file);
        ASSERT_EQ(the_file->outcome, DIFF_OUTCOME_OK);
        ASSERT_TRUE(the_file->in_order);
        for (int32_t side : {DIFF_FIND_LEFT, DIFF_FIND_RIGHT}) {
            int32_t walked_lines = 0;
            walked_row_for_line(the_file, side, -1, &walked_lines);
            if (side == DIFF_FIND_RIGHT) {
                EXPECT_EQ(diff_lines_on_side(the_file, side), walked_lines) << left << "|" << right;
            }
            for (int32_t line = -1; line <= 14; ++line)
                EXPECT_EQ(diff_row_for_line(the_file, side, line), walked_row_for_line(the_file, side, line, &walked_lines))
                    << side << " " << line << "\n" << left << "|\n" << right;
        }
    }
}

} // namespace

namespace {

// The first or last row in first..last holding the needle, found by reading
// every row in turn: what finding a row answers, however it searches.
int32_t find_row_by_reading(diff_file_t *f, const std::string &needle, int32_t sides, bool match_case,
                            int32_t first, int32_t last, int32_t direction)
{
    diff_rows_t w;
    diff_rows_begin(&w, f);
    diff_row_t r;
    int32_t found = -1;
    while (diff_rows_next(&w, &r)) {
        if (r.row < first || r.row > last)
            continue;
        const bool hit = ((sides & DIFF_FIND_LEFT) && r.left &&
                          diff_find_in_text(r.left, r.left_length, 0, needle, match_case) >= 0) ||
                         ((sides & DIFF_FIND_RIGHT) && r.right &&
                          diff_find_in_text(r.right, r.right_length, 0, needle, match_case) >= 0);
        if (hit && (found < 0 || direction < 0))
            found = r.row;
    }
    return found;
}

// The rows as a walk over every left line gives them: one for each line
// that starts no difference (line -1 too), a difference's own rows where it
// starts, its left lines passed over.
void walk_rows(diff_file_t *f, std::vector<int32_t> *starts, int32_t *n_rows)
{
    starts->clear();
    int32_t c = 1, next = 0;
    for (int32_t l = -1; l < f->n_newlines; l++) {
        const diff_t *d = next < f->n_diffs && f->diffs[next].f1_line_start == l ? &f->diffs[next++] : nullptr;
        if (d == nullptr) {
            c++;
            continue;
        }
        starts->push_back(d->type == DIFF_ADDED ? c + 1 : c);
        c += diff_rows_of(d);
        if (d->f1_n_lines > 1)
            l += d->f1_n_lines - 1;
    }
    *n_rows = c;
}

TEST(Layout, RowsCountedBetweenDifferencesAreThoseOfAWalk)
{
    qltest::TempDir dir;
    uint32_t seed = 99;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 60; ++round) {
        ql_prefs_set_align_similar_lines(int32_t(round % 2));
        std::string left, right;
        const int n = int(next(200));
        for (int i = 0; i < n; ++i) {
            const std::string line = "l" + std::to_string(next(round % 3 == 0 ? 4 : 1000));
            const uint32_t edit = next(round % 4 == 0 ? 3 : 12);
            if (edit != 0)
                left += line + "\n";
            if (edit != 1)
                right += (edit == 2 ? line + "x" : line) + "\n";
            if (edit == 3)
                right += "new\n";
        }
        if (next(3) == 0)
            right = "top\n" + right;
        qltest::compare_texts(dir, left, right, the_file);
        ASSERT_EQ(the_file->outcome, DIFF_OUTCOME_OK);
        ASSERT_TRUE(the_file->in_order);
        std::vector<int32_t> starts;
        int32_t rows = 0;
        walk_rows(the_file, &starts, &rows);
        EXPECT_EQ(the_file->n_effective_lines, rows) << "round " << round;
        ASSERT_EQ(int32_t(starts.size()), the_file->n_diffs) << "round " << round;
        for (int32_t k = 0; k < the_file->n_diffs; k++)
            EXPECT_EQ(the_file->diffs[k].effective_line_start, starts[size_t(k)]) << "round " << round << " difference " << k;
    }
    ql_prefs_set_align_similar_lines(0);
    diff_free_file();
}

TEST(FindRow, AgreesWithReadingEveryRowOnManyComparisons)
{
    qltest::TempDir dir;
    const char *const words[] = {"ab", "Ab", "aB b", "\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89", "x", "",
                                 "ab ab", "\t", "zz"};
    const char *const needles[] = {"ab", "AB", "b", "\xc3\xa9", "\xc3\x89t", "x", "zz", "b a", "q"};
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    int compared = 0;
    for (int round = 0; round < 40; ++round) {
        ql_prefs_set_align_similar_lines(int32_t(round % 2));
        std::string left, right;
        const int n = 1 + int(next(30));
        for (int i = 0; i < n; ++i) {
            const std::string line = words[next(10)];
            const uint32_t edit = next(6);
            if (edit != 0)
                left += line + "\n";
            if (edit != 1)
                right += (edit == 2 ? std::string(words[next(10)]) : line) + "\n";
            if (edit == 3)
                right += std::string(words[next(10)]) + "\n";
        }
        qltest::compare_texts(dir, left, right, the_file);
        ASSERT_EQ(the_file->outcome, DIFF_OUTCOME_OK);
        const int32_t rows = the_file->n_effective_lines - 1;
        for (const char *needle : needles)
            for (int32_t sides : {int32_t(DIFF_FIND_LEFT), int32_t(DIFF_FIND_RIGHT), int32_t(DIFF_FIND_BOTH)})
                for (bool match_case : {false, true})
                    for (int32_t direction : {1, -1}) {
                        const int32_t first = 1 + int32_t(next(uint32_t(rows) + 1));
                        const int32_t last = first + int32_t(next(uint32_t(rows) + 1));
                        for (auto [a, b] : {std::pair{1, rows}, std::pair{first, last}}) {
                            EXPECT_EQ(diff_find_row(the_file, needle, sides, match_case, a, b, direction),
                                      find_row_by_reading(the_file, needle, sides, match_case, a, b, direction))
                                << "round " << round << " needle " << needle << " sides " << sides
                                << " case " << match_case << " rows " << a << ".." << b << " dir "
                                << direction;
                            ++compared;
                        }
                    }
    }
    ql_prefs_set_align_similar_lines(0);
    diff_free_file();
    EXPECT_GT(compared, 1000);
}

TEST(FindInText, MatchesAcrossBlocksLongNeedlesAndTheEdgesOfCharacters)
{
    // A match across the edge of a block of folded text; a needle of a
    // thousand characters over a text that nearly holds it everywhere.
    std::string text(300000, 'a');
    text.replace(262140, 8, "NEEDLExy");
    const int32_t n = int32_t(text.size());
    EXPECT_EQ(diff_find_in_text(text.data(), n, 0, "needlexy", false), 262140);
    EXPECT_EQ(diff_find_in_text(text.data(), n, 262141, "needlexy", false), -1);
    const std::string needle = std::string(999, 'A') + "b";
    std::string hay(200000, 'a');
    EXPECT_EQ(diff_find_in_text(hay.data(), int32_t(hay.size()), 0, needle, false), -1);
    hay += "B";
    EXPECT_EQ(diff_find_in_text(hay.data(), int32_t(hay.size()), 0, needle, false), 200000 - 999);
    // Windows that nearly match everywhere, beyond ASCII too.
    const std::string middle = std::string(500, 'a') + "B" + std::string(499, 'a');
    std::string flat(100000, 'A');
    EXPECT_EQ(diff_find_in_text(flat.data(), int32_t(flat.size()), 0, middle, false), -1);
    flat.replace(60000, 1000, middle);
    EXPECT_EQ(diff_find_in_text(flat.data(), int32_t(flat.size()), 0, middle, false), 60000);
    const std::string accented = "\xc3\xa9" + std::string(300, 'e') + "\xc3\xa9";
    std::string es;
    for (int i = 0; i < 2000; ++i)
        es += "\xc3\x89" + std::string(300, 'E');
    EXPECT_EQ(diff_find_in_text(es.data(), int32_t(es.size()), 0, accented, false), 0);
    EXPECT_EQ(diff_find_in_text(es.data(), int32_t(es.size()), 1, accented, false), 302);
    // A needle that is part of a character matches no part of it; a byte
    // that is no character matches itself.
    const char umlaut[] = "x\xc3\xa4y\xa4z";
    EXPECT_EQ(diff_find_in_text(umlaut, 6, 0, "\xa4", false), 4);
    EXPECT_EQ(diff_find_in_text(umlaut, 6, 0, "\xc3", false), -1);
    EXPECT_EQ(diff_find_in_text(umlaut, 6, 0, "\xc3\x84Y", false), 1);
    // Bytes past a zero byte are text too.
    const char zero[] = "ab\0Cd";
    EXPECT_EQ(diff_find_in_text(zero, 5, 0, "cD", false), 3);
}

} // namespace

namespace {

TEST(ZeroByteInALine, IsACharacterOfTheLineOnBothSides)
{
    // "abc\0def" against "abc\0xyz", and an unchanged line after them with
    // a zero byte too, the last one without a newline.
    const std::string left("abc\0def\nsame\0tail", 17);
    const std::string diff("1c1\n< abc\0def\n---\n> abc\0xyz\n", 28);
    diff_opts_t opts{};
    diff_build_from_text(the_file, left, diff, &opts);
    ASSERT_EQ(the_file->outcome, DIFF_OUTCOME_OK);
    diff_rows_t w;
    diff_row_t r;
    ASSERT_TRUE(diff_rows_seek(&w, the_file, 2));
    ASSERT_TRUE(diff_rows_next(&w, &r));
    EXPECT_EQ(std::string(r.left, size_t(r.left_length)), std::string("abc\0def", 7));
    EXPECT_EQ(std::string(r.right, size_t(r.right_length)), std::string("abc\0xyz", 7));
    ASSERT_TRUE(diff_rows_next(&w, &r));
    EXPECT_EQ(std::string(r.left, size_t(r.left_length)), std::string("same\0tail", 9));
    EXPECT_EQ(diff_left_line_bytes(the_file, 1), 9);
    // Found past the zero byte, on the side that holds it.
    EXPECT_EQ(diff_find_row(the_file, "def", DIFF_FIND_LEFT, true, 1, 10, 1), 2);
    EXPECT_EQ(diff_find_row(the_file, "XYZ", DIFF_FIND_RIGHT, false, 1, 10, 1), 2);
    EXPECT_EQ(diff_find_row(the_file, "xyz", DIFF_FIND_LEFT, false, 1, 10, 1), -1);
    EXPECT_EQ(diff_find_row(the_file, "tail", DIFF_FIND_RIGHT, true, 1, 10, -1), 3);
    // Every character counts in the widths: "abc", the zero byte, "xyz" and
    // the terminator's column on the right, as on the left.
    EXPECT_EQ(diff_get_longest_line_on_left(the_file), 10);
    EXPECT_GE(diff_get_longest_line_on_right(the_file), 8);
    diff_free_file();
}

} // namespace
