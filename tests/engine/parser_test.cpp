// The output parser on canned diff outputs: the command forms, bodies, the
// note line, and every kind of line that breaks the format.
#include "diff.h"
#include "engine_test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAreArray;

namespace {

// One difference as text: type, left start+count, right start+count, the
// left lines it removes, the right texts it holds.
std::string describe(const diff_t &d)
{
    // Starts are the command's numbers less one, and a single number counts as one line. So
    // "2,3c4,6" prints "1+2 3+3", and the 0 in "1d0" prints as "-1+1", which stands for the place
    // before the first line.
    std::string s = std::string(diff_type_to_string(d.type)) + " " + std::to_string(d.f1_line_start) + "+"
                  + std::to_string(d.f1_n_lines) + " " + std::to_string(d.f2_line_start) + "+"
                  + std::to_string(d.f2_n_lines) + " [";
    // The list holds the body lines actually read, not the range of the command: "3,4d2" without a
    // body prints "2+2" followed by empty brackets.
    for (int32_t k = 0; k < d.n_deletes; k++)
        s += (k ? "," : "") + std::to_string(d.deletes[k]);
    s += "]";
    for (int32_t k = 0; k < d.n_changes; k++)
        s += std::string(" {") + d.changes[k] + "}";
    return s;
}

// The parser checks commands against the number of left lines, so the choice of text matters:
// "7d6" is out of range on these five lines, while "5,7c8" is valid on the eight below.
const std::string kLeft5 = "a\nb\nc\nd\ne\n";
const std::string kLeft8 = "1\n2\n3\n4\n5\n6\n7\n8\n";
// Diff prints this after a line that ends its file without a newline. The cases put it in each
// spot where it can turn up and expect it to leave no trace in the texts or the outcome.
const std::string kNote = "\\ No newline at end of file\n";

// One canned output with everything expected of it. The differences are in the form describe()
// gives, and err is the whole of stderr, so an extra message fails the case as much as a missing
// one.
struct ParseCase {
    const char *name;
    std::string left, output;
    std::vector<std::string> diffs;
    std::string err;
    int32_t outcome;
};

const std::vector<ParseCase> &parse_cases()
{
    static const std::vector<ParseCase> cases = {
        {"worked example", kLeft5, "2c2\n< b\n---\n> B\n4d3\n< d\n5a5\n> f\n",
         {"changed 1+1 1+1 [1] {> B}", "removed 3+1 2+1 [3]", "added 4+1 4+1 [] {> f}"}, "", DIFF_OUTCOME_OK},
        {"empty output", kLeft5, "", {}, "", DIFF_OUTCOME_OK},
        {"addition before the first line", kLeft8, "0a1,2\n", {"added -1+1 0+2 []"}, "", DIFF_OUTCOME_OK},
        {"left range removed", kLeft8, "3,4d2\n", {"removed 2+2 1+1 []"}, "", DIFF_OUTCOME_OK},
        {"left range changed", kLeft8, "5,7c8\n", {"changed 4+3 7+1 []"}, "", DIFF_OUTCOME_OK},
        {"removed from the start", kLeft8, "1,3d0\n", {"removed 0+3 -1+1 []"}, "", DIFF_OUTCOME_OK},
        {"both ranges", kLeft8, "2,3c4,6\n", {"changed 1+2 3+3 []"}, "", DIFF_OUTCOME_OK},
        {"commands without bodies", kLeft8, "1d1\n3d2\n", {"removed 0+1 0+1 []", "removed 2+1 1+1 []"}, "",
         DIFF_OUTCOME_OK},
        {"added body holding - and <", kLeft5, "1a2,3\n> x\n-- y\n< z\n",
         {"added 0+1 1+2 [] {> x} {-- y} {< z}"}, "", DIFF_OUTCOME_OK},
        {"three left lines, one right", kLeft8, "2,4c2\n< 2\n< 3\n< 4\n---\n> x\n", {"changed 1+3 1+1 [1,2,3] {> x}"},
         "", DIFF_OUTCOME_OK},
        {"note line in an added block", kLeft5, "5a6\n> f\n" + kNote, {"added 4+1 5+1 [] {> f}"}, "",
         DIFF_OUTCOME_OK},
        {"note line in a removed block", kLeft5, "5d4\n< e\n" + kNote, {"removed 4+1 3+1 [4]"}, "",
         DIFF_OUTCOME_OK},
        {"note line before the separator", kLeft5, "5c5\n< e\n" + kNote + "---\n> E\n",
         {"changed 4+1 4+1 [4] {> E}"}, "", DIFF_OUTCOME_OK},
        {"note line after the separator", kLeft5, "5c5\n< e\n---\n> E\n" + kNote, {"changed 4+1 4+1 [4] {> E}"},
         "", DIFF_OUTCOME_OK},
        {"binary files", kLeft5, "Binary files x and y differ\n", {}, "", DIFF_OUTCOME_BINARY},
        {"binary verdict after a difference", kLeft5, "1d0\n< a\nBinary files x and y differ\n",
         {"removed 0+1 -1+1 [0]"}, "load_diff: UNEXPECTED TOKEN: Binary files x and y differ\n", DIFF_OUTCOME_FAILED},
        {"directory output after a difference", kLeft5, "1d0\n< a\nOnly in x: y\n2d0\n< b\n",
         {"removed 0+1 -1+1 [0]"}, "load_diff: UNEXPECTED TOKEN: Only in x: y\n", DIFF_OUTCOME_FAILED},
        {"second separator", kLeft5, "2c2\n< b\n---\n> B\n---\n> C\n4d3\n< d\n", {"changed 1+1 1+1 [1] {> B}"},
         "load_diff: UNEXPECTED TOKEN: ---\n", DIFF_OUTCOME_FAILED},
        {"right line in a removal", kLeft5, "4d3\n> d\n5d3\n", {"removed 3+1 2+1 []"},
         "load_diff: UNEXPECTED TOKEN: > d\n", DIFF_OUTCOME_FAILED},
        {"more left lines than the command names", kLeft5, "4d3\n< d\n< e\n", {"removed 3+1 2+1 [3]"},
         "load_diff: UNEXPECTED TOKEN: < e\n", DIFF_OUTCOME_FAILED},
        {"empty line where a command belongs", kLeft5, "\n1d0\n", {}, "load_diff: UNEXPECTED TOKEN: \n",
         DIFF_OUTCOME_FAILED},
        {"digit line of no form skipped with its body", kLeft5, "1d0\n< a\n2\n< b\n3d1\n< c\n",
         {"removed 0+1 -1+1 [0]", "removed 2+1 0+1 [2]"}, "handle_diff_change_command: __2__\n",
         DIFF_OUTCOME_FAILED},
        {"digit line of no form first", kLeft5, "9zz\n< q\n1d0\n< a\n", {"removed 0+1 -1+1 [0]"},
         "handle_diff_change_command: __9zz__\n", DIFF_OUTCOME_FAILED},
        {"left line beyond the file", kLeft5, "7d6\n< g\n1d0\n< a\n", {"removed 0+1 -1+1 [0]"},
         "handle_diff_change_command: OUT OF RANGE: 7d6\n", DIFF_OUTCOME_FAILED},
        {"range running backwards", kLeft5, "3,1d0\n", {}, "handle_diff_change_command: OUT OF RANGE: 3,1d0\n",
         DIFF_OUTCOME_FAILED},
        {"right range running backwards", kLeft5, "1c3,2\n", {},
         "handle_diff_change_command: OUT OF RANGE: 1c3,2\n", DIFF_OUTCOME_FAILED},
        {"number beyond 32 bits", kLeft5, "4294967297d1\n1d0\n", {"removed 0+1 -1+1 []"},
         "handle_diff_change_command: OUT OF RANGE: 4294967297d1\n", DIFF_OUTCOME_FAILED},
        {"huge digit run", kLeft5, "1" + std::string(40, '9') + "a1\n", {},
         "handle_diff_change_command: OUT OF RANGE: 1" + std::string(40, '9') + "a1\n", DIFF_OUTCOME_FAILED},
        {"removal of line 0", kLeft5, "0d0\n", {}, "handle_diff_change_command: OUT OF RANGE: 0d0\n",
         DIFF_OUTCOME_FAILED},
        {"negative number", kLeft5, "-1d0\n", {}, "load_diff: UNEXPECTED TOKEN: -1d0\n", DIFF_OUTCOME_FAILED},
        {"addition after a left range", kLeft5, "2,3a4\n> x\n", {},
         "handle_diff_change_command: OUT OF RANGE: 2,3a4\n", DIFF_OUTCOME_FAILED},
        {"commands out of order", kLeft5, "3d2\n< c\n1d0\n< a\n", {"removed 2+1 1+1 [2]"},
         "handle_diff_change_command: OUT OF RANGE: 1d0\n", DIFF_OUTCOME_FAILED},
        {"overlapping commands", kLeft5, "1,2d0\n< a\n< b\n2d1\n< b\n", {"removed 0+2 -1+1 [0,1]"},
         "handle_diff_change_command: OUT OF RANGE: 2d1\n", DIFF_OUTCOME_FAILED},
        {"any command on an empty left file but an addition", "", "1d0\n< a\n0a1\n> a\n", {"added -1+1 0+1 [] {> a}"},
         "handle_diff_change_command: OUT OF RANGE: 1d0\n", DIFF_OUTCOME_FAILED},
        {"CR kept in texts", "a\r\n", "1c1\r\n< a\r\n---\r\n> b\r\n", {"changed 0+1 0+1 [0] {> b\r}"}, "",
         DIFF_OUTCOME_OK},
        {"last line without newline", kLeft5, "1d0\n< a", {"removed 0+1 -1+1 [0]"}, "", DIFF_OUTCOME_OK},
    };
    return cases;
}

TEST(Parser, CannedOutputs)
{
    for (const ParseCase &c : parse_cases()) {
        diff_opts_t opts{};
        // The capture encloses the build alone, so the text compared below is what the parser
        // wrote and nothing else.
        testing::internal::CaptureStderr();
        diff_build_from_text(the_file, c.left, c.output, &opts);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.name;
        std::vector<std::string> got;
        for (int32_t i = 0; i < g_file.n_diffs; i++)
            got.push_back(describe(g_file.diffs[i]));
        EXPECT_THAT(got, ElementsAreArray(c.diffs)) << c.name;
        EXPECT_EQ(g_file.outcome, c.outcome) << c.name;
        // The expected message is derived from the stderr text, so the table needn't state it
        // twice. From "handle_diff_change_command: OUT OF RANGE: 7d6" the first cut leaves "OUT OF
        // RANGE: 7d6" and the second "7d6". For the empty line nothing is left, and the message
        // has to be empty too.
        if (!c.err.empty()) {
            // The message holds the first line that was not a difference.
            std::string first = c.err.substr(c.err.find(": ") + 2);
            first.pop_back(); // the newline
            for (std::string head : {"UNEXPECTED TOKEN: ", "OUT OF RANGE: "})
                if (first.rfind(head, 0) == 0)
                    first = first.substr(head.size());
            // The form "__9zz__" has two underscores at each end, hence the four taken off the
            // length. The count is right only because the newline has already been removed.
            if (first.rfind("__", 0) == 0)
                first = first.substr(2, first.size() - 4);
            EXPECT_EQ(g_file.message, first) << c.name;
        }
        // Every difference kept gets its rows, and the rows add up.
        std::vector<std::string> rows = qltest::rows_of(the_file);
        // Rows are numbered from 1 and n_effective_lines is one past the last, so it exceeds the
        // number of rows by one.
        EXPECT_EQ(static_cast<int32_t>(rows.size()) + 1, g_file.n_effective_lines) << c.name;
        for (int32_t i = 0; i < g_file.n_diffs; i++)
            EXPECT_GT(g_file.diffs[i].effective_line_start, 0) << c.name << " #" << i;
        diff_free_file();
    }
}

// Many differences with texts of every size, a few longer than a block of
// the record's store: every text and left line stays as read (none moved or
// overwritten as the store grows), each array keeps its spare slot, and the
// record releases cleanly, also into a second comparison.
TEST(Parser, ManyDifferencesKeepTheirTexts)
{
    const int32_t n = 30000;
    std::string left, output;
    std::vector<std::string> texts;
    for (int32_t i = 0; i < n; i++) {
        left += "l" + std::to_string(i) + "\n";
        // Six texts, at i = 7, 5007 and so on to 25007, get 3 MiB plus i letters. The others get 0
        // to 96, so short texts lie on both sides of each huge one.
        size_t size = i % 5000 == 7 ? (size_t{3} << 20) + i : static_cast<size_t>(i % 97);
        // The number at the end makes every text unique, so one that was swapped or overwritten
        // can't compare equal by chance. The "> " belongs to the expected text because the parser
        // keeps the prefix.
        texts.push_back("> " + std::string(size, static_cast<char>('a' + i % 26)) + std::to_string(i));
        output += std::to_string(i + 1) + "c" + std::to_string(i + 1) + "\n< l" + std::to_string(i) + "\n---\n"
                + texts.back() + "\n";
    }
    diff_opts_t opts{};
    // The second run builds over the filled record with no diff_free_file() between, so the build
    // itself has to cope with what the first run left.
    for (int run = 0; run < 2; run++) {
        diff_build_from_text(the_file, left, output, &opts);
        // This has to stop the test on a mismatch, since the loop below indexes the array up to n.
        ASSERT_EQ(g_file.n_diffs, n);
        EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_OK);
        EXPECT_LT(g_file.n_diffs, g_file.n_diffs_alloc);
        for (int32_t i = 0; i < n; i++) {
            const diff_t &d = g_file.diffs[i];
            ASSERT_EQ(d.n_changes, 1) << i;
            ASSERT_EQ(d.n_deletes, 1) << i;
            EXPECT_EQ(d.n_changes_alloc, 2) << i;
            EXPECT_EQ(d.n_deletes_alloc, 2) << i;
            ASSERT_EQ(d.changes[0], texts[static_cast<size_t>(i)]) << i;
            EXPECT_EQ(d.deletes[0], i) << i;
            EXPECT_EQ(d.effective_line_start, i + 2) << i;
        }
    }
    diff_free_file();
    EXPECT_EQ(g_file.store, nullptr);
    EXPECT_EQ(g_file.diffs, nullptr);
}

TEST(ParserDeathTest, UnknownChangeLetterEndsTheProcess)
{
    diff_opts_t opts{};
    // The statement runs in a child process, so the exit doesn't end the test program and the
    // parent's record stays as it was.
    EXPECT_EXIT(diff_build_from_text(the_file, kLeft5, "1d0\n< a\n2x2\n", &opts), testing::ExitedWithCode(1),
                "load_diff: UNKNOWN DIFF TYPE!");

    // With a handler that returns, the command is dropped and reading stops.
    static int status = -1;
    // The handler is a plain function pointer, so the lambda can't capture anything, and status is
    // static for that reason. Its start value of -1 shows whether the handler was called at all.
    diff_set_exit([](int s) { status = s; });
    testing::internal::CaptureStderr();
    diff_build_from_text(the_file, kLeft5, "1d0\n< a\n2x2\n< b\n3d1\n", &opts);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "load_diff: UNKNOWN DIFF TYPE!\n");
    // The handler is cleared before the checks because a failing ASSERT leaves the test at once
    // and would otherwise keep it set for later tests.
    diff_set_exit(nullptr);
    EXPECT_EQ(status, 1);
    // Only "1d0" counts: "2x2" was dropped, and the valid "3d1" after it was never read.
    ASSERT_EQ(g_file.n_diffs, 1);
    EXPECT_EQ(g_file.diffs[0].type, DIFF_REMOVED);
    // The blank row and the five left lines make six rows, as the removed line still takes one,
    // and the count is one past the last.
    EXPECT_EQ(g_file.n_effective_lines, 7);
}

} // namespace
