// Inputs that change under the comparison: a name that leads to a FIFO (or
// to another file) by the time it is opened, and a file truncated, grown or
// rewritten while it is read. The change is made at the very moment that
// matters through the engine's test points, never by timing.
#include "diff.h"
#include "diff_background.h"
#include "engine_test_util.h"
#include "../hang_guard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using qltest::TempDir;

namespace {

enum class Change { Nothing, ToFifo, ToOtherFile, Truncated, Grown, Rewritten, Removed };

struct Plan {
    const char *point = nullptr; // the test point where the change is made
    int side = 0;
    Change change = Change::Nothing;
    std::string dir;
    int made = 0; // how often the change was made
};
Plan g_plan;

void write_text(const std::string &path, const char *text)
{
    FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text, f);
    std::fclose(f);
}

void on_point(const char *point, int side, const char *path)
{
    if (std::strcmp(point, g_plan.point) != 0 || side != g_plan.side)
        return;
    g_plan.made++;
    const std::string p = path, other = g_plan.dir + "/other";
    switch (g_plan.change) {
    case Change::Nothing:
        break;
    case Change::ToFifo: // a FIFO nobody will ever write to
        ASSERT_EQ(mkfifo(other.c_str(), 0600), 0);
        ASSERT_EQ(rename(other.c_str(), p.c_str()), 0);
        break;
    case Change::ToOtherFile: // saved by an editor that writes anew and renames
        write_text(other, "a\nb\n");
        ASSERT_EQ(rename(other.c_str(), p.c_str()), 0);
        break;
    case Change::Truncated:
        ASSERT_EQ(truncate(p.c_str(), 0), 0);
        break;
    case Change::Grown: {
        FILE *f = std::fopen(p.c_str(), "a");
        ASSERT_NE(f, nullptr);
        std::fputs("more\n", f);
        std::fclose(f);
        break;
    }
    case Change::Rewritten: // the same size, other bytes
        write_text(p, "A\nB\n");
        break;
    case Change::Removed:
        ASSERT_EQ(unlink(p.c_str()), 0);
        break;
    }
}

// The two files, whose times lie in the past, so that a rewrite now shows
// in them whatever the clock's steps.
void make_pair(const TempDir &dir, std::string *l, std::string *r)
{
    *l = dir.write("l", "a\nb\n");
    *r = dir.write("r", "a\nc\n");
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, l->c_str(), past, 0);
    utimensat(AT_FDCWD, r->c_str(), past, 0);
}

struct Case {
    const char *point;
    Change change;
};

const char *change_name(Change c);

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.point << "/" << change_name(c.change);
}

class ChangingInput : public testing::TestWithParam<std::tuple<Case, int, bool>> {
protected:
    void TearDown() override { diff_set_test_point(nullptr); }
};

TEST_P(ChangingInput, IsToldAndNeverCountedOrWaitedFor)
{
    const auto [c, side, keep_right] = GetParam();
    TempDir dir;
    std::string l, r;
    make_pair(dir, &l, &r);
    g_plan = Plan{c.point, side, c.change, dir.path(), 0};
    diff_set_test_point(on_point);
    diff_opts_t opts{};
    opts.ignore_case = keep_right; // the right file read by the loader too
    testing::internal::CaptureStderr();
    diff_file(l.c_str(), r.c_str(), the_file, &opts);
    const std::string err = testing::internal::GetCapturedStderr();
    diff_set_test_point(nullptr);
    ASSERT_EQ(g_plan.made, 1) << "the test point was not reached";

    if (c.change == Change::Nothing) {
        EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_OK);
        EXPECT_EQ(g_file.n_diffs, 1);
        return;
    }
    const std::string which = side == 0 ? "left" : "right";
    EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_CHANGED);
    EXPECT_EQ(g_file.message, "The " + which + " file changed while it was compared");
    EXPECT_EQ(g_file.n_diffs, 0) << "no count of what happened to be read";
    EXPECT_EQ(g_file.n_newlines, 0);
    EXPECT_EQ(g_file.f1_path, l) << "the names stay, for Reload";
    EXPECT_EQ(g_file.f2_path, r);
    EXPECT_NE(err.find((side == 0 ? l : r) + " changed while it was compared"), std::string::npos) << err;

    // Reload, with nothing changing any more, compares what is there now
    // (a FIFO without a writer is waited for where a cancel can end it).
    if (c.change == Change::ToFifo)
        return;
    testing::internal::CaptureStderr();
    diff_file(l.c_str(), r.c_str(), the_file, &opts);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_OK);
}

const Case k_cases[] = {
    {"open", Change::Nothing},  {"open", Change::ToFifo},  {"open", Change::ToOtherFile},
    {"open", Change::Removed},  {"read", Change::Nothing}, {"read", Change::Truncated},
    {"read", Change::Grown},    {"read", Change::Rewritten},
};

const char *change_name(Change c)
{
    switch (c) {
    case Change::Nothing: return "nothing";
    case Change::ToFifo: return "to_fifo";
    case Change::ToOtherFile: return "to_other_file";
    case Change::Truncated: return "truncated";
    case Change::Grown: return "grown";
    case Change::Rewritten: return "rewritten";
    case Change::Removed: return "removed";
    }
    return "?";
}

std::string case_name(const testing::TestParamInfo<ChangingInput::ParamType> &info)
{
    const Case c = std::get<0>(info.param);
    return std::string(c.point) + "_" + change_name(c.change) + (std::get<1>(info.param) ? "_right" : "_left")
         + (std::get<2>(info.param) ? "_right_kept" : "");
}

INSTANTIATE_TEST_SUITE_P(Table, ChangingInput,
                         testing::Combine(testing::ValuesIn(k_cases), testing::Values(0, 1), testing::Bool()),
                         case_name);

// A FIFO named directly, with no writer, on a run in the background: Cancel
// ends the wait, and the run after it goes as usual.
TEST(ChangingInputCancel, AFifoWithoutWriterEndsOnCancel)
{
    TempDir dir;
    std::string l, r;
    make_pair(dir, &l, &r);
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    diff_progress_t progress;
    diff_file_t record{};
    std::thread run([&] {
        diff_progress_attach(&progress);
        diff_opts_t opts{};
        diff_file(fifo.c_str(), r.c_str(), &record, &opts);
        diff_progress_attach(nullptr);
    });
    diff_progress_cancel(&progress);
    run.join();
    EXPECT_EQ(record.outcome, DIFF_OUTCOME_CANCELLED);
    diff_record_release(&record);

    diff_opts_t opts{};
    diff_file(l.c_str(), r.c_str(), the_file, &opts);
    EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_OK);
}

// A file found changed once it is read makes the comparison one of no
// file's content: the program is ended, not waited for (a big pair would
// otherwise run it to its end on what happened to be read).
TEST(ChangingInputProgram, AChangeEndsTheProgramInsteadOfWaitingForIt)
{
    TempDir dir;
    std::string l, r;
    make_pair(dir, &l, &r);
    // A program that takes its inputs and then never ends by itself.
    const std::string never = dir.script("never-ending-diff", "cat >/dev/null\nexec sleep 100000");
    diff_set_program(never.c_str());
    g_plan = Plan{"read", 0, Change::Truncated, dir.path(), 0};
    diff_set_test_point(on_point);
    diff_file_t record{};
    testing::internal::CaptureStderr();
    const bool ended = qltest::compare_ends_by_itself(l, r, &record);
    testing::internal::GetCapturedStderr();
    diff_set_test_point(nullptr);
    diff_set_program(nullptr);
    EXPECT_TRUE(ended) << "the program was waited for";
    EXPECT_EQ(g_plan.made, 1);
    EXPECT_EQ(record.outcome, DIFF_OUTCOME_CHANGED);
    EXPECT_EQ(record.message, "The left file changed while it was compared");
    diff_record_release(&record);
}

} // namespace
