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
    void settle() { ui->pickFilesResponder->waitForComparison(); }
    void choose(C::Action action, bool wait = true)
    {
        QAction *item = ui->compareItem(action);
        ASSERT_NE(item, nullptr);
        emit ui->compareMenu->aboutToShow();
        item->trigger();
        if (wait)
            settle();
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
