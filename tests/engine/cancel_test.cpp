// Ending a comparison before its end: a cancel from another thread, and a
// signal that ends the process; neither leaves a diff program running or a
// private copy behind.
#include "diff.h"
#include "diff_background.h"
#include "engine_test_util.h"
#include "../hang_guard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using qltest::TempDir;
using qltest::TmpdirIn;

namespace {

using qltest::names_in;
using qltest::unnamed_files_in;

using qltest::running;

// The process number a program wrote to the file, once it has.
pid_t wait_for_pid_file(const std::string &path)
{
    pid_t pid = -1;
    qltest::eventually([&] {
        std::ifstream in(path);
        return in >> pid && pid > 0;
    });
    return pid;
}

using qltest::eventually;

TEST(Cancel, EndsTheProgramAndWhatItStarted)
{
    // A program that never ends, with a child of its own holding the pipes.
    TempDir dir;
    std::string pids = dir.path() + "/pids";
    std::string prog = dir.script("fake-diff", "sleep 1000 & echo $! > '" + pids + "'; wait");
    std::string l = dir.write("l", "a\n"), r = dir.write("r", "b\n");
    diff_set_program(prog.c_str());
    diff_opts_t opts{};
    std::thread run([&] { diff_file(l.c_str(), r.c_str(), the_file, &opts); });
    pid_t grandchild = wait_for_pid_file(pids);
    ASSERT_GT(grandchild, 0);
    diff_cancel();
    run.join();
    diff_set_program(nullptr);
    EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_CANCELLED);
    EXPECT_TRUE(eventually([&] { return !running(grandchild); })) << "the program's child outlived the cancel";

    // The next comparison runs as usual.
    diff_file(l.c_str(), r.c_str(), the_file, &opts);
    EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_OK);
    EXPECT_EQ(g_file.n_diffs, 1);
}

TEST(Cancel, EndsTheCopyOfAPipeNobodyWritesAndClosesIt)
{
    TempDir dir;
    TmpdirIn tmp(dir.path());
    std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A writer that has written a little and stays: the copy waits for more.
    int writer = open(fifo.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "a\n", 2), 2);
    std::string r = dir.write("r", "b\n");
    diff_opts_t opts{};
    std::thread run([&] { diff_file(fifo.c_str(), r.c_str(), the_file, &opts); });
    ASSERT_TRUE(eventually([&] { return unnamed_files_in(getpid(), dir.path()) >= 1; }));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"fifo", "r"})) << "a copy has no name";
    diff_cancel();
    run.join();
    close(writer);
    EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_CANCELLED);
    EXPECT_EQ(unnamed_files_in(getpid(), dir.path()), 0) << "the cancelled run's copy stays open";
}

void on_term(int sig)
{
    diff_discard_at_signal();
    signal(sig, SIG_DFL);
    raise(sig);
}

TEST(Cancel, ASignalLeavesNoCopyAndEndsTheProgram)
{
    // A process mid-comparison (a copy of a pipe made, its program running)
    // gets SIGTERM.
    TempDir dir;
    std::string fifo = dir.path() + "/fifo", pids = dir.path() + "/pids";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string prog = dir.script("fake-diff", "echo $$ > '" + pids + "'; exec sleep 1000");
    std::string r = dir.write("r", "b\n");
    pid_t child = fork();
    if (child == 0) {
        setenv("TMPDIR", dir.path().c_str(), 1);
        signal(SIGTERM, on_term);
        diff_set_program(prog.c_str());
        diff_opts_t opts{};
        diff_file(r.c_str(), fifo.c_str(), the_file, &opts);
        _exit(0);
    }
    int writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "piped content\n", 14), 14);
    close(writer);
    pid_t program = wait_for_pid_file(pids);
    ASSERT_GT(program, 0);
    EXPECT_GE(unnamed_files_in(child, dir.path()), 1);
    kill(child, SIGTERM);
    int st = 0;
    waitpid(child, &st, 0);
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGTERM) << st;
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"fake-diff", "fifo", "pids", "r"}))
        << "a private copy outlived the signal";
    EXPECT_TRUE(eventually([&] { return !running(program); })) << "the diff program outlived the signal";
}

} // namespace

namespace {

// A run in the background that meets a change letter other than a, c or d
// does not end the process from its thread: it stops, and leaves the exit
// status for its owner on the window's thread.
TEST(Background, AnUnknownChangeLetterLeavesTheExitToTheOwner)
{
    TempDir dir;
    std::string prog = dir.script("odd-diff", "printf '1x1\\n< a\\n'");
    std::string l = dir.write("l", "a\n"), r = dir.write("r", "b\n");
    diff_set_program(prog.c_str());
    diff_progress_t progress;
    diff_file_t record{};
    testing::internal::CaptureStderr();
    std::thread run([&] {
        diff_progress_attach(&progress);
        diff_opts_t opts{};
        diff_file(l.c_str(), r.c_str(), &record, &opts);
        diff_progress_attach(nullptr);
    });
    run.join();
    const std::string err = testing::internal::GetCapturedStderr();
    diff_set_program(nullptr);
    EXPECT_EQ(progress.exit_status.load(), 1);
    EXPECT_NE(err.find("load_diff: UNKNOWN DIFF TYPE!"), std::string::npos) << err;
    EXPECT_EQ(record.n_diffs, 0);
    diff_record_release(&record);
}

} // namespace
