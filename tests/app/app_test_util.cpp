/*
 * Runs the application's real start-up inside the test process and drives its windows from there.
 * The start-up takes a callback that builds the interface; the one given here loads it into a
 * file-level pointer and returns 0, and start then moves that pointer out to the caller. The
 * fixture's methods act on the interface obtained this way.
 */
#include "app_test_util.h"

#include <QAction>
#include <QMenu>

#include <cstdlib>
#include <fstream>

#include "diff.h"
#include "MyPickFilesResponder.h"
#include "startup.h"

namespace qlapp_test {

namespace {

std::unique_ptr<ql_interface> g_started;

int build_interface(int, char **)
{
    g_started = ql_interface_load();
    return 0;
}

} // namespace

std::unique_ptr<ql_interface> start(std::vector<std::string> args)
{
    args.insert(args.begin(), "qlview");
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(ql_startup_main(static_cast<int>(args.size()), argv.data(), build_interface), 0);
    return std::move(g_started);
}

void WindowsTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    setenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8().constData(), 1);
    // g_file is global and outlives a test, so a comparison left by an earlier one is freed here;
    // the magic tells that there is one.
    if (g_file.magic == QL_FILE_MAGIC)
        diff_free_file();
}

std::string WindowsTest::file(const std::string &name, const std::string &content)
{
    const std::string p = dir.path().toStdString() + "/" + name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
}

void WindowsTest::settle()
{
    ui->pickFilesResponder->waitForComparison();
}

void WindowsTest::choose(MyCompareMenuController::Action action, bool wait)
{
    QAction *item = ui->compareItem(action);
    ASSERT_NE(item, nullptr);
    emit ui->compareMenu->aboutToShow();
    item->trigger();
    if (wait)
        settle();
}

} // namespace qlapp_test
