// Out of memory, allocation by allocation: every allocation a comparison
// makes is made to fail in turn (the engine's own blocks and every
// operator new), and the comparison ends as a failure told, never an abort,
// a program left running or a descriptor left open. Then the drawing: a
// large allocation of a paint failing gives the comparison up, told in the
// title and an alert.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QMainWindow>
#include <QScrollBar>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "MyDiffVertScroller.h"
#include "MyPickFilesResponder.h"
#include "MyQuickDrawView.h"
#include "app_test_util.h"
#include "diff.h"
#include "interface.h"

namespace {

// Armed: the allocation that brings the countdown to 0 fails; or, with
// fail_from set, every allocation of at least that many bytes.
std::atomic<bool> g_armed{false};
std::atomic<long> g_countdown{0};
std::atomic<size_t> g_fail_from{0};

bool fail_now(size_t size)
{
    if (!g_armed.load(std::memory_order_relaxed))
        return false;
    const size_t from = g_fail_from.load(std::memory_order_relaxed);
    if (from != 0)
        return size >= from;
    return g_countdown.fetch_sub(1) == 1;
}

bool engine_fault(size_t size)
{
    return fail_now(size);
}

} // namespace

void *operator new(size_t size)
{
    if (fail_now(size))
        throw std::bad_alloc();
    void *p = std::malloc(size ? size : 1);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
void *operator new[](size_t size)
{
    return operator new(size);
}
void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    return fail_now(size) ? nullptr : std::malloc(size ? size : 1);
}
void *operator new[](size_t size, const std::nothrow_t &) noexcept
{
    return operator new(size, std::nothrow);
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete[](void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, size_t) noexcept
{
    std::free(p);
}
void operator delete[](void *p, size_t) noexcept
{
    std::free(p);
}

namespace {

int open_descriptors()
{
    int n = 0;
    for (const auto &e : std::filesystem::directory_iterator("/proc/self/fd"))
        n += !e.path().empty();
    return n;
}

// Children of this process not yet waited for.
bool has_children()
{
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "children");
        std::string s;
        if (in >> s)
            return true;
    }
    return false;
}

TEST(AllocFault, EveryAllocationOfAComparisonFailsIntoAToldFailure)
{
    QTemporaryDir dir;
    const std::string l = dir.path().toStdString() + "/l", r = dir.path().toStdString() + "/r";
    std::ofstream(l) << "one\ntwo\nthree\nfour\n";
    std::ofstream(r) << "one\nTWO\nthree\nfive\nsix\n";
    diff_set_alloc_fault(engine_fault);
    for (int option = 0; option < 2; option++) {
        diff_opts_t opts{};
        opts.ignore_blank_lines = option; // the right file read by the loader too
        diff_file(l.c_str(), r.c_str(), the_file, &opts);
        ASSERT_EQ(g_file.outcome, DIFF_OUTCOME_OK);
        ASSERT_EQ(g_file.n_diffs, 2);
        const int fds = open_descriptors();
        bool reached_end = false;
        int failures = 0;
        for (long k = 1; k < 100000 && !reached_end; k++) {
            testing::internal::CaptureStderr();
            g_countdown = k;
            g_armed = true;
            diff_file(l.c_str(), r.c_str(), the_file, &opts);
            g_armed = false;
            testing::internal::GetCapturedStderr();
            reached_end = g_countdown.load() > 0;
            if (g_file.outcome != DIFF_OUTCOME_OK) {
                failures++;
                EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_FAILED) << "allocation " << k;
                // Our own words, or the system's for ENOMEM (in the user's language).
                EXPECT_TRUE(g_file.message.find("memory") != std::string::npos
                            || g_file.message.find(std::strerror(ENOMEM)) != std::string::npos)
                    << "allocation " << k << ": " << g_file.message;
                EXPECT_EQ(g_file.n_diffs, 0) << "allocation " << k;
                // Only a failure to copy the names themselves loses them.
                EXPECT_TRUE(g_file.f1_path == l || k <= 2) << "allocation " << k;
            } else {
                EXPECT_EQ(g_file.n_diffs, 2) << "allocation " << k;
            }
            EXPECT_EQ(open_descriptors(), fds) << "allocation " << k;
            EXPECT_FALSE(has_children()) << "allocation " << k;
        }
        EXPECT_TRUE(reached_end);
        EXPECT_GT(failures, 10);
    }
    diff_set_alloc_fault(nullptr);
    // And the next comparison is an ordinary one.
    diff_opts_t opts{};
    diff_file(l.c_str(), r.c_str(), the_file, &opts);
    EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_OK);
    EXPECT_EQ(g_file.n_diffs, 2);
}

class AllocFaultWindow : public qlapp_test::WindowsTest {};

TEST_F(AllocFaultWindow, DrawingThatRunsOutOfMemoryGivesTheComparisonUpAndTellsIt)
{
    // Many differences, all of them on the change map.
    std::string left, right;
    for (int i = 0; i < 120000; i++) {
        left += "line " + std::to_string(i) + "\n";
        right += (i % 2 ? "line " : "LINE ") + std::to_string(i) + "\n";
    }
    start({file("left.txt", left), file("right.txt", right)});
    ui->pickFilesResponder->waitForComparison();
    ASSERT_EQ(g_file.n_diffs, 60000);
    QApplication::processEvents();

    // A new height, and a track so tall that the change map's rows take more
    // than 256 KiB to count: the map is made again.
    ui->vertScroller->resize(ui->vertScroller->width(), 30000);
    g_fail_from = size_t{256} << 10;
    g_armed = true;
    (void)ui->vertScroller->grab();
    g_armed = false;
    g_fail_from = 0;
    QApplication::processEvents(); // the failure is told after the paint

    const std::string title = ui->diffWindow->windowTitle().toStdString();
    EXPECT_TRUE(title.ends_with("(comparison failed)")) << title;
    EXPECT_EQ(g_file.n_diffs, 0);
    EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_FAILED);
    QMessageBox *box = ui->pickFilesResponder->alert();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->informativeText().toStdString(), "There is not enough memory to compare the files.");
    // The window draws again, and Reload (with room again) shows the comparison.
    (void)ui->contentArea->grab();
    (void)ui->vertScroller->grab();
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
