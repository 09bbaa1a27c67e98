// Whole comparisons with the real /usr/bin/diff on small fixture pairs: the
// rows they give, the left file's index, and how failed runs are told.
#include "diff.h"
#include "engine_test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using qltest::compare_texts;
using qltest::rows_of;
using qltest::TempDir;
using testing::ElementsAreArray;
using testing::HasSubstr;

namespace {

// One fixture pair with the display rows expected from it. The name only labels failure output,
// since every case runs inside a single test.
struct RowCase {
    const char *name;
    std::string left, right;
    // Each row reads kind, left line index counted from 0, then text, with -1 where the row has no
    // left line. Changed and added rows carry the right file's text, so a removed row's text is
    // empty. In a change of unequal size the lines pair from the top and the surplus stays
    // "changed": b, c against X gives "changed|1|X" and "changed|2|", while b against X, Y gives
    // "changed|1|X" and "changed|-1|Y". The first row is the blank one, even for two empty files.
    std::vector<std::string> rows;
};

const std::vector<RowCase> &row_cases()
{
    static const std::vector<RowCase> cases = {
        {"worked example", "a\nb\nc\nd\ne\n", "a\nB\nc\ne\nf\n",
         {"blank|-1|", "same|0|a", "changed|1|B", "same|2|c", "removed|3|", "same|4|e", "added|-1|f"}},
        {"addition before the first line", "b\n", "a\nb\n", {"blank|-1|", "added|-1|a", "same|0|b"}},
        {"more left than right", "a\nb\nc\nd\n", "a\nX\nd\n",
         {"blank|-1|", "same|0|a", "changed|1|X", "changed|2|", "same|3|d"}},
        {"more right than left", "a\nb\nc\n", "a\nX\nY\nc\n",
         {"blank|-1|", "same|0|a", "changed|1|X", "changed|-1|Y", "same|2|c"}},
        {"identical", "x\ny\n", "x\ny\n", {"blank|-1|", "same|0|x", "same|1|y"}},
        {"both empty", "", "", {"blank|-1|"}},
        {"empty left", "", "p\nq\n", {"blank|-1|", "added|-1|p", "added|-1|q"}},
        {"empty right", "p\nq\n", "", {"blank|-1|", "removed|0|", "removed|1|"}},
        {"left without final newline", "a\nb", "a\nB\n", {"blank|-1|", "same|0|a", "changed|1|B"}},
        {"right without final newline", "a\nb\n", "a\nB", {"blank|-1|", "same|0|a", "changed|1|B"}},
        {"both without final newline", "a\nb", "a\nB", {"blank|-1|", "same|0|a", "changed|1|B"}},
        {"only the final newline differs", "a\nb", "a\nb\n", {"blank|-1|", "same|0|a", "changed|1|b"}},
        {"unterminated last line removed", "a\nb", "a\n", {"blank|-1|", "same|0|a", "removed|1|"}},
        {"unterminated line added", "a\n", "a\nb", {"blank|-1|", "same|0|a", "added|-1|b"}},
        {"no newline at all", "abc", "abd", {"blank|-1|", "changed|0|abd"}},
        {"CRLF", "a\r\nb\r\n", "a\r\nB\r\n", {"blank|-1|", "same|0|a\r", "changed|1|B\r"}},
        {"CRLF against LF", "a\r\n", "a\n", {"blank|-1|", "changed|0|a"}},
    };
    return cases;
}

// Runs the whole table through a record of its own rather than the global one, so nothing carries
// over from one case to the next.
TEST(Compare, RowsOfFixturePairs)
{
    for (const RowCase &c : row_cases()) {
        TempDir dir;
        diff_file_t f{};
        testing::internal::CaptureStderr();
        compare_texts(dir, c.left, c.right, &f);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "") << c.name;
        EXPECT_THAT(rows_of(&f), ElementsAreArray(c.rows)) << c.name;
        // The engine counts one line more than the rows listed here: the worked example lists 7
        // rows and expects 8.
        EXPECT_EQ(f.n_effective_lines, static_cast<int32_t>(c.rows.size()) + 1) << c.name;
        EXPECT_EQ(f.outcome, DIFF_OUTCOME_OK) << c.name;
        // The diff program's own convention: 0 for no differences, 1 for some. A status of 1 is
        // thus an ordinary result and goes with DIFF_OUTCOME_OK. A missing final newline is enough
        // to give 1.
        EXPECT_EQ(f.exit_status, c.left == c.right ? 0 : 1) << c.name;
        EXPECT_EQ(f.message, "") << c.name;
        EXPECT_EQ(f.magic, QL_FILE_MAGIC) << c.name;
        // diff_free_file takes no argument and works on the_file, so the pointer is aimed at the
        // local record for the call. It must be put back before f goes out of scope, or later
        // tests would work on a dead object.
        diff_file_t *saved = the_file;
        the_file = &f;
        diff_free_file();
        the_file = saved;
    }
}

TEST(Compare, LeftFileIsIndexedInPlace)
{
    TempDir dir;
    compare_texts(dir, "a\nb\n", "a\nb\n", the_file);
    ASSERT_EQ(g_file.n_bytes, 5);
    // Each newline is overwritten with a zero and one more zero follows the text, so 4 bytes of
    // file become 5. The explicit length is needed because the expected string holds zeros itself.
    EXPECT_EQ(std::string(g_file.bytes, 5), std::string("a\0b\0\0", 5));
    ASSERT_EQ(g_file.n_newlines, 2);
    // The index holds the start of each line plus one closing entry, hence n_newlines + 1 values.
    // A line's length with its terminator is the next entry minus its own: 2 - 0 = 2 for "a".
    EXPECT_THAT(std::vector<int32_t>(g_file.newlines, g_file.newlines + 3), ElementsAreArray({0, 2, 4}));
    EXPECT_TRUE(diff_file_loaded(&g_file));

    // An unterminated last line is a line; its terminator is the extra byte.
    compare_texts(dir, "a\nbc", "a\nbc", the_file);
    ASSERT_EQ(g_file.n_newlines, 2);
    // "a\nbc" is 4 bytes, and the extra zero at offset 4 ends "bc". The closing entry is therefore
    // 5, and the last line measures 5 - 2 = 3 with its terminator.
    EXPECT_THAT(std::vector<int32_t>(g_file.newlines, g_file.newlines + 3), ElementsAreArray({0, 2, 5}));
    EXPECT_STREQ(g_file.bytes + g_file.newlines[1], "bc");

    // An empty left file leaves no buffer at all, so bytes is null and the record counts as not
    // loaded even though the comparison succeeded. Code that reads bytes has to allow for that.
    compare_texts(dir, "", "", the_file);
    EXPECT_EQ(g_file.bytes, nullptr);
    EXPECT_EQ(g_file.n_bytes, 0);
    EXPECT_FALSE(diff_file_loaded(&g_file));
}

// A missing file compares as an empty one, and the outcome stays OK. Only a missing left file is
// reported on stderr; a missing right one passes in silence.
TEST(Compare, MissingSides)
{
    TempDir dir;
    std::string there = dir.write("there", "p\nq\n");
    std::string gone = dir.path() + "/gone";
    diff_opts_t opts{};

    testing::internal::CaptureStderr();
    diff_file(gone.c_str(), there.c_str(), the_file, &opts);
    // Named as the caller named it.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "open() failed: " + gone + ": No such file or directory\n");
    EXPECT_THAT(rows_of(the_file), ElementsAreArray({"blank|-1|", "added|-1|p", "added|-1|q"}));
    EXPECT_EQ(g_file.n_effective_lines, 4);
    EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_OK);

    testing::internal::CaptureStderr();
    diff_file(there.c_str(), gone.c_str(), the_file, &opts);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_THAT(rows_of(the_file), ElementsAreArray({"blank|-1|", "removed|0|", "removed|1|"}));
}

TEST(Compare, LongLinesAreReadWhole)
{
    // The second change adds a last line without a newline. The diff program's remark about the
    // missing newline must not be counted as a change, so n_changes stays 1 there.
    for (size_t n : {300000u, 1500000u}) {
        TempDir dir;
        std::string big(n, 'x');
        compare_texts(dir, "a\n" + big + "\nz\n", "a\n" + big + "y\nz\n" + big, the_file);
        ASSERT_EQ(g_file.n_diffs, 2) << n;
        ASSERT_EQ(g_file.diffs[0].n_changes, 1) << n;
        // Stored right lines keep the "> " prefix from the diff output, so it is part of the
        // expected string.
        EXPECT_EQ(std::string(g_file.diffs[0].changes[0]), "> " + big + "y") << n;
        ASSERT_EQ(g_file.diffs[1].n_changes, 1) << n;
        EXPECT_EQ(std::string(g_file.diffs[1].changes[0]), "> " + big) << n;
        // Five rows (blank, a, the changed line, z, the added line) and the one extra that the
        // engine counts.
        EXPECT_EQ(g_file.n_effective_lines, 6) << n;
        EXPECT_EQ(diff_get_length_for_orig_line(the_file, 1), static_cast<int32_t>(n) + 1) << n;
    }
}

TEST(Compare, AwkwardPathsReachTheProgramWhole)
{
    TempDir dir;
    // Spaces, quotes, a semicolon, a command substitution and a newline would be split or expanded
    // if the path passed through a shell. The byte 0xff is not valid UTF-8, so a path can't be
    // treated as text either.
    const char *names[] = {"with space", "quote\"s'", "semi;colon", "-leading-hyphen", "caf\xc3\xa9\xff",
                           "$(touch pwned)", "new\nline"};
    for (const char *name : names) {
        std::string l = dir.write(std::string("L") + name, "a\nb\n");
        std::string r = dir.write(std::string(name), "a\nc\n");
        diff_opts_t opts{};
        testing::internal::CaptureStderr();
        diff_file(l.c_str(), r.c_str(), the_file, &opts);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;
        EXPECT_THAT(rows_of(the_file), ElementsAreArray({"blank|-1|", "same|0|a", "changed|1|c"})) << name;
        EXPECT_EQ(g_file.f2_path, r) << name;
    }
    // A bare hyphen is standard input, as for the diff program (here
    // /dev/null, so nothing ever waits on a terminal, however the test is
    // run); a file of that name is reached as ./-.
    const int saved_stdin = dup(0);
    // Descriptor 0 is replaced for the whole process, which is why a duplicate of the old one is
    // held until the end of the test.
    const int null = open("/dev/null", O_RDONLY);
    ASSERT_GE(null, 0);
    ASSERT_EQ(dup2(null, 0), 0);
    close(null);
    const std::string cwd = std::filesystem::current_path();
    // The relative names "./-" and "r" below resolve only from inside the temporary directory.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    dir.write("-", "a\n");
    dir.write("r", "a\n");
    diff_opts_t opts{};
    diff_file("./-", "r", the_file, &opts);
    EXPECT_EQ(g_file.n_newlines, 1);
    EXPECT_EQ(g_file.n_diffs, 0);
    // Standard input is empty here, so the left side has no lines and the single line of "r" is
    // one addition. Had the file named "-" been read instead, there would be no difference, as in
    // the run before.
    diff_file("-", "r", the_file, &opts);
    EXPECT_EQ(g_file.n_newlines, 0);
    EXPECT_EQ(g_file.n_diffs, 1);
    diff_file("r", "-", the_file, &opts);
    EXPECT_EQ(g_file.n_diffs, 1);
    EXPECT_EQ(g_file.f2_path, "-");
    EXPECT_EQ(access((dir.path() + "/pwned").c_str(), F_OK), -1);
    // Working directory and standard input belong to the process, so later tests would inherit
    // both if they were not restored.
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    dup2(saved_stdin, 0);
    close(saved_stdin);
}

// Each pair differs only in what its option ignores, so the same files give one difference with
// the option off and none with it on. The initialisers are positional and follow the member order
// of diff_opts_t; members not listed are zero.
TEST(Compare, EachOptionChangesTheResult)
{
    const struct {
        const char *name;
        diff_opts_t opts;
        std::string left, right;
    } cases[] = {
        {"ignore case", {1, 0, 0, 0}, "Hello\n", "hELLO\n"},
        {"ignore all space", {0, 1, 0, 0}, "a b\n", "ab\n"},
        {"ignore space change", {0, 0, 1, 0}, "a b\n", "a   b\n"},
        {"ignore blank lines", {0, 0, 0, 1}, "a\nb\n", "a\n\nb\n"},
    };
    for (const auto &c : cases) {
        TempDir dir;
        diff_opts_t off{};
        compare_texts(dir, c.left, c.right, the_file, &off);
        EXPECT_EQ(g_file.n_diffs, 1) << c.name;
        compare_texts(dir, c.left, c.right, the_file, &c.opts);
        EXPECT_EQ(g_file.n_diffs, 0) << c.name;
        // Compares the whole structure byte for byte, so the record must hold the options exactly
        // as they were passed in.
        EXPECT_EQ(std::memcmp(diff_get_opts(the_file), &c.opts, sizeof c.opts), 0) << c.name;
    }
}

TEST(Compare, SwitchesFollowTableOrderBeforeTheMarker)
{
    TempDir dir;
    std::string log = dir.path() + "/argv";
    // Stands in for the diff program and writes each argument on a line of its own. "b c" arriving
    // as one line shows that it was passed as a single argument.
    std::string prog = dir.script("fake-diff", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + log + "'");
    diff_set_program(prog.c_str());
    diff_opts_t all{1, 1, 1, 1};
    diff_file("-x", "b c", the_file, &all);
    // Null brings back the default program, which the last check confirms. Without this, later
    // comparisons would run the script.
    diff_set_program(nullptr);
    std::ifstream in(log);
    std::vector<std::string> args;
    for (std::string s; std::getline(in, s);)
        args.push_back(s);
    // Without the "--" marker, the file name "-x" would be read as an option.
    EXPECT_THAT(args, ElementsAreArray({"-N", "--ignore-case", "--ignore-all-space", "--ignore-space-change",
                                        "--ignore-blank-lines", "--", "-x", "b c"}));
    EXPECT_STREQ(diff_get_program(), "/usr/bin/diff");
}

} // namespace

namespace {

// The right side of every row the diff program calls unchanged, as the
// engine tells it (the left text where it keeps no right text).
std::vector<std::string> right_of_unchanged(diff_file_t *f)
{
    std::vector<std::string> out;
    for (int32_t l = 0; l < f->n_newlines; l++) {
        int32_t n = -1;
        const char *t = diff_get_right_text_for_orig_line(f, l, &n);
        // A dash marks a line for which the engine returned null: a removed line, or one with no
        // right text kept.
        out.push_back(t ? std::string(t, static_cast<size_t>(n)) : std::string("-"));
    }
    return out;
}

} // namespace

TEST(Compare, EachSideShowsItsOwnTextWhenLinesAreTakenAsEqual)
{
    TempDir dir;
    // Case ignored: "A"~"a", "b"~"B", "e"~"E" are unchanged rows; X, Y are
    // added after the first line, c is removed.
    const std::string left = "A\nb\nc\nd\ne\n", right = "a\nX\nY\nB\nd\nE\n";
    diff_opts_t ignore_case{};
    ignore_case.ignore_case = 1;
    compare_texts(dir, left, right, the_file, &ignore_case);
    ASSERT_EQ(g_file.outcome, DIFF_OUTCOME_OK);
    ASSERT_EQ(g_file.n_diffs, 2);
    EXPECT_THAT(right_of_unchanged(the_file), ElementsAreArray({"a", "B", "-", "d", "E"}));

    // The right pane is as wide as the right file's own widest line.
    diff_opts_t space{};
    space.ignore_space_changes = 1;
    compare_texts(dir, "a b\n", "a     b\n", the_file, &space);
    EXPECT_EQ(g_file.n_diffs, 0);
    // "a b" is 3 columns and "a     b" is 7. Taking the difference cancels whatever both figures
    // add for line ends.
    EXPECT_EQ(diff_get_longest_line_on_right(the_file) - diff_get_longest_line_on_left(the_file), 4);
    // ... counted in columns, as the left lines are: a wide character is two.
    compare_texts(dir, "\xe6\xbc\xa2 \xe5\xad\x97\n", "\xe6\xbc\xa2     \xe5\xad\x97\n", the_file, &space);
    EXPECT_EQ(g_file.n_diffs, 0);
    EXPECT_EQ(diff_get_longest_line_on_left(the_file), 2 + 1 + 2 + 2); // the last line takes in the extra zero
    EXPECT_EQ(diff_get_longest_line_on_right(the_file), 2 + 5 + 2 + 2);

    // Where the program hid blank lines, the stretch can't be paired line by
    // line: the left text stays there, and only there.
    diff_opts_t blank{};
    blank.ignore_blank_lines = 1;
    blank.ignore_case = 1;
    compare_texts(dir, "a\n\nb\nC\nd\n", "a\nb\nx\nc\nd\n", the_file, &blank);
    ASSERT_EQ(g_file.n_diffs, 1);
    EXPECT_THAT(right_of_unchanged(the_file), ElementsAreArray({"-", "-", "-", "c", "d"}));

    // Without an ignore option the right file isn't read.
    diff_opts_t none{};
    compare_texts(dir, left, right, the_file, &none);
    // With nothing ignored, lines the program calls unchanged are identical, so the left text
    // serves for both sides.
    EXPECT_EQ(g_file.right_bytes, nullptr);
    EXPECT_THAT(right_of_unchanged(the_file), ElementsAreArray({"-", "-", "-", "-", "-"}));
}
