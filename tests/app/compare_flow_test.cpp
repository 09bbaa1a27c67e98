// The compare flow around comparisons that do not simply end: a file that
// changes while it is compared, Cancel of a first comparison and of a
// re-run, option toggles while a re-run is on its way, and a diff program
// whose output ends the process.
#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <thread>
#include <QTemporaryDir>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "MyChangeMenu.h"
#include "MyCompareMenuController.h"
#include "MyPickFilesResponder.h"
#include "MyQuickDrawView.h"
#include "app_test_util.h"
#include "diff.h"
#include "interface.h"

namespace {

using C = MyCompareMenuController;

class CompareFlowTest : public qlapp_test::WindowsTest {
protected:
    void start(std::vector<std::string> args) override
    {
        WindowsTest::start(std::move(args));
        settle();
    }
    void TearDown() override
    {
        diff_set_test_point(nullptr);
        diff_set_program(nullptr);
        WindowsTest::TearDown();
    }
    // The check mark an option item shows when the menu opens.
    bool checked(C::Action action)
    {
        emit ui->compareMenu->aboutToShow();
        return ui->compareItem(action)->isChecked();
    }
    std::string title() const { return ui->diffWindow->windowTitle().toStdString(); }
    // The change menu's items: what the menu says of the comparison.
    std::vector<std::string> menuTitles() const
    {
        std::vector<std::string> v;
        for (int i = 0; i < ui->changeMenu->numberOfItems(); i++)
            v.push_back(ui->changeMenu->itemAtIndex(i)->title().toStdString());
        return v;
    }
};

// Rewrites the left file once, between its reading and the check after it.
std::string g_rewrite;
void rewrite_left_once(const char *point, int side, const char *path)
{
    if (std::strcmp(point, "read") != 0 || side != 0 || g_rewrite.empty())
        return;
    std::ofstream(path) << g_rewrite;
    g_rewrite.clear();
}

TEST_F(CompareFlowTest, AFileChangedWhileComparedIsToldWithReload)
{
    const std::string l = file("left.txt", "one\ntwo\n"), r = file("right.txt", "one\nTWO\n");
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, l.c_str(), past, 0);
    g_rewrite = "ONE\nTWO\n";
    diff_set_test_point(rewrite_left_once);
    start({l, r});
    EXPECT_TRUE(title().ends_with("(file changed while compared)")) << title();
    EXPECT_EQ(g_file.n_diffs, 0);
    EXPECT_EQ(menuTitles(), std::vector<std::string>{"(no changes)"});
    QMessageBox *box = ui->pickFilesResponder->alert();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->informativeText().toStdString(), "The left file changed while it was compared");
    QPushButton *reload = nullptr;
    for (QAbstractButton *b : box->buttons())
        if (b->text() == "Reload")
            reload = qobject_cast<QPushButton *>(b);
    ASSERT_NE(reload, nullptr) << "the alert offers Reload";
    reload->click();
    settle();
    EXPECT_TRUE(title().ends_with("(1 difference)")) << title();
    EXPECT_EQ(g_file.n_diffs, 1);
}

TEST_F(CompareFlowTest, APipesCopyLeavesNothingInTheTemporaryFolder)
{
    // The temporary folder of its own holds only the pipe and the right file
    // while the comparison of the pipe is on show (and reloaded from its copy).
    const QTemporaryDir tmp;
    const std::string tmpdir = tmp.path().toStdString(), fifo = tmpdir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string r = file("right.txt", "a\nc\n");
    std::thread writer([&] { std::ofstream(fifo) << "a\nb\n"; });
    const char *old = getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", tmpdir.c_str(), 1);
    start({fifo, r});
    writer.join();
    EXPECT_TRUE(title().ends_with("(1 difference)")) << title();
    choose(&C::reloadDiff);
    EXPECT_TRUE(title().ends_with("(1 difference)")) << title();
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(tmpdir))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"fifo"});
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

// Comparisons that never end unless cancelled: the diff program sleeps.
void endless_program(const std::string &dir)
{
    const std::string prog = dir + "/endless-diff";
    std::ofstream(prog) << "#!/bin/sh\nexec sleep 1000\n";
    chmod(prog.c_str(), 0755);
    diff_set_program(prog.c_str());
}

TEST_F(CompareFlowTest, CancelOfTheFirstComparisonKeepsTheChosenNames)
{
    const std::string l = file("left.txt", "a\n"), r = file("right.txt", "b\nc\n");
    for (C::Action again : {&C::reloadDiff, &C::reverseFiles}) {
        endless_program(dir.path().toStdString());
        WindowsTest::start({l, r}); // not waited for: it never ends
        ASSERT_TRUE(ui->pickFilesResponder->comparing());
        ui->pickFilesResponder->cancelComparison();
        EXPECT_EQ(title(), "Quillon: " + l + " <-> " + r + " (comparison cancelled)");
        EXPECT_EQ(menuTitles(), std::vector<std::string>{"(no changes)"});
        diff_set_program(nullptr);
        choose(again);
        const bool reversed = again == &C::reverseFiles;
        EXPECT_EQ(g_file.f1_path, reversed ? r : l);
        EXPECT_EQ(g_file.f2_path, reversed ? l : r);
        EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_OK);
        EXPECT_EQ(title(), "Quillon: " + (reversed ? r + " <-> " + l : l + " <-> " + r) + " (1 difference)");
    }
}

TEST_F(CompareFlowTest, AfterCancelTitleMenuAndRowsDescribeTheComparisonOnDisplay)
{
    // An empty or missing left file still makes a comparison.
    const std::string r = file("right.txt", "b\nc\n");
    for (const std::string &l : {file("empty.txt", ""), dir.path().toStdString() + "/missing.txt"}) {
        start({l, r});
        const std::string shown = title();
        ASSERT_TRUE(shown.ends_with("(1 difference)")) << shown;
        const std::vector<std::string> menu = menuTitles();
        for (C::Action again : {&C::reloadDiff, &C::reverseFiles, &C::ignoreCase}) {
            endless_program(dir.path().toStdString());
            choose(again, false);
            ui->pickFilesResponder->cancelComparison();
            diff_set_program(nullptr);
            EXPECT_EQ(title(), shown);
            EXPECT_EQ(menuTitles(), menu);
            EXPECT_EQ(g_file.f1_path, l);
            EXPECT_EQ(g_file.n_diffs, 1);
            EXPECT_FALSE(checked(&C::ignoreCase)) << "the marks are the shown comparison's";
        }
        // Reload runs what is shown.
        choose(&C::reloadDiff);
        EXPECT_EQ(title(), shown);
    }
}

TEST_F(CompareFlowTest, TogglesShowAndActOnTheComparisonOnItsWay)
{
    start({file("left.txt", "A\n"), file("right.txt", "a\n")});
    endless_program(dir.path().toStdString());
    choose(&C::ignoreCase, false);
    EXPECT_TRUE(checked(&C::ignoreCase)) << "the mark shows the run on its way";
    EXPECT_EQ(g_file.opts.ignore_case, 0) << "while the shown one is still without";
    choose(&C::ignoreBlankLines, false);
    EXPECT_TRUE(checked(&C::ignoreCase));
    EXPECT_TRUE(checked(&C::ignoreBlankLines));
    choose(&C::ignoreCase, false); // acts on the one on its way: off again
    EXPECT_FALSE(checked(&C::ignoreCase));
    EXPECT_TRUE(checked(&C::ignoreBlankLines));
    EXPECT_EQ(ui->pickFilesResponder->comparisonOptions().ignore_case, 0);
    EXPECT_EQ(ui->pickFilesResponder->comparisonOptions().ignore_blank_lines, 1);
    // Cancelled, the marks are the shown comparison's again.
    ui->pickFilesResponder->cancelComparison();
    EXPECT_FALSE(checked(&C::ignoreCase));
    EXPECT_FALSE(checked(&C::ignoreBlankLines));
    // Two switches that both arrive: the last run shows both.
    diff_set_program(nullptr);
    choose(&C::ignoreCase, false);
    choose(&C::ignoreAllWhitespace, false);
    settle();
    EXPECT_TRUE(checked(&C::ignoreCase));
    EXPECT_TRUE(checked(&C::ignoreAllWhitespace));
    EXPECT_EQ(g_file.opts.ignore_case, 1);
    EXPECT_EQ(g_file.opts.ignore_all_space, 1);
    EXPECT_TRUE(title().ends_with("(0 differences)")) << title();
}

std::thread::id g_window_thread;

TEST_F(CompareFlowTest, AnUnknownChangeLetterEndsTheProcessFromTheWindowsThread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string prog = file("odd-diff", "#!/bin/sh\nprintf '1x1\\n< a\\n'\n");
    chmod(prog.c_str(), 0755);
    const std::string l = file("left.txt", "a\n"), r = file("right.txt", "b\n");
    EXPECT_EXIT(
        {
            g_window_thread = std::this_thread::get_id();
            // Status 3 tells that the process ended from another thread.
            std::atexit([] {
                if (std::this_thread::get_id() != g_window_thread)
                    _exit(3);
            });
            diff_set_program(prog.c_str());
            start({l, r});
            std::fprintf(stderr, "still running\n");
            _exit(4);
        },
        testing::ExitedWithCode(1), "UNKNOWN DIFF TYPE");
}

} // namespace
