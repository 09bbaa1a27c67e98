// The folder window driven headless: two folders from the command line,
// the listing and its title, opening pairs in the comparison window,
// stepping through the changed files, the toggle, the filter, reload,
// cancel, and roots that cannot be read.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "MyFolderModel.h"
#include "MyFolderWindow.h"
#include "MyPickFilesResponder.h"
#include "app_test_util.h"
#include "diff.h"
#include "folder.h"
#include "interface.h"
#include "ql_prefs.h"

namespace fs = std::filesystem;

namespace {

// Builds the trees L and R under root so that a scan finds main.c changed, added.txt added,
// gone.txt removed, m.txt renamed to m2.txt, and same.h and zz.txt identical. These six rows and
// the four folders docs, new, old and src make the ten rows the tests expect.
class FolderWindowTest : public qlapp_test::WindowsTest {
protected:
    void SetUp() override
    {
        WindowsTest::SetUp();
        root = dir.path().toStdString();
        put("L/src/main.c", "a\nb\nc\n");
        put("R/src/main.c", "a\nB\nc\n");
        put("L/src/same.h", "same\n");
        put("R/src/same.h", "same\n");
        put("L/docs/gone.txt", "gone\n");
        put("R/docs/added.txt", "new\n");
        put("L/old/m.txt", "moved content\n");
        put("R/new/m2.txt", "moved content\n");
        put("L/zz.txt", "zz\n");
        put("R/zz.txt", "zz\n");
    }
    // Parent folders are made first, since an ofstream creates none. A file already there is
    // overwritten, which is how the reload test changes same.h.
    void put(const std::string &rel, const std::string &bytes)
    {
        fs::create_directories(fs::path(root + "/" + rel).parent_path());
        std::ofstream(root + "/" + rel, std::ios::binary) << bytes;
    }
    // The extra options go ahead of the two folders on the command line. The wait at the end lets
    // a test read the model of a finished scan.
    void startFolders(std::vector<std::string> extra = {})
    {
        extra.push_back(root + "/L");
        extra.push_back(root + "/R");
        start(extra);
        ASSERT_NE(ui, nullptr);
        fw()->waitForScan();
    }
    MyFolderWindow *fw() const { return ui->folderWindow.get(); }
    MyFolderModel *model() const { return fw()->model(); }
    // Searches the tree by relative path from index 1, so entry 0 is not matched. The rename is
    // looked up by its left path, old/m.txt. Look a number up again after a reload, as the tree
    // may have gained entries.
    uint32_t entry(const std::string &rel) const
    {
        const folder_tree_t *t = model()->tree();
        for (uint32_t e = 1; e < t->entries.size(); e++)
            if (folder_rel_path(t, e) == rel)
                return e;
        return FOLDER_NO_ENTRY;
    }
    // Return on the row of that entry, as a user would.
    void activate(const std::string &rel)
    {
        const QModelIndex i = model()->indexOf(entry(rel));
        ASSERT_TRUE(i.isValid()) << rel;
        // Emitting the signal directly needs neither focus nor a key event. The wait after it
        // makes g_file and the title describe this pair by the time the helper returns.
        emit fw()->view()->activated(i);
        ui->pickFilesResponder->waitForComparison();
    }
    std::string diffTitle() const { return ui->pickFilesResponder->titleText(); }
    // Reads the order from the model, not the view, so rows below a collapsed folder are included.
    std::vector<std::string> listed() const
    {
        std::vector<std::string> out;
        for (uint32_t e : model()->listingOrder())
            out.push_back(folder_rel_path(model()->tree(), e));
        return out;
    }
    std::string root;
};

TEST_F(FolderWindowTest, TwoFoldersOpenTheFolderWindowWithCountsInTheTitle)
{
    startFolders();
    EXPECT_TRUE(fw()->isVisible());
    EXPECT_FALSE(ui->pickWindow->isVisible());
    EXPECT_FALSE(ui->diffWindow->isVisible());
    EXPECT_EQ(fw()->titleText(),
              "Quillon: " + root + "/L <-> " + root + "/R (1 changed, 1 added, 1 removed, 1 renamed)");
    // Folders first, names in byte order; the rename shown once.
    std::vector<std::string> want{"docs", "docs/added.txt", "docs/gone.txt", "new", "old", "old/m.txt",
                                  "src", "src/main.c", "src/same.h", "zz.txt"};
    // The folder "new" keeps its row although its one file, m2.txt, is shown on the row of
    // old/m.txt.
    EXPECT_EQ(listed(), want);
    EXPECT_EQ(model()->nameText(entry("old/m.txt")).toStdString(), "m.txt \u2192 new/m2.txt");
    EXPECT_EQ(model()->stateText(entry("src/main.c")).toStdString(), "changed");
    // Rows in the comparison colours, identical ones plain.
    const QModelIndex changed = model()->indexOf(entry("src/main.c"));
    // QColor::rgb() sets the alpha byte to 0xff, so the mask leaves the 24 bits of red, green and
    // blue to compare with the preference.
    EXPECT_EQ(model()->data(changed, Qt::BackgroundRole).value<QBrush>().color().rgb() & 0xffffff,
              static_cast<QRgb>(ql_prefs_get_color_change()));
    EXPECT_EQ(model()->data(model()->indexOf(entry("docs/gone.txt")), Qt::BackgroundRole).value<QBrush>().color().rgb() &
                  0xffffff,
              static_cast<QRgb>(ql_prefs_get_color_del()));
    EXPECT_FALSE(model()->data(model()->indexOf(entry("zz.txt")), Qt::BackgroundRole).isValid());
}

TEST_F(FolderWindowTest, LabelsNameTheFoldersAndTheirFiles)
{
    // The first -L names the left folder and the second the right one. The labels replace the
    // folder paths in this title, and in a pair's title they stand before the relative path.
    startFolders({"-L", "old", "-L", "new"});
    EXPECT_EQ(fw()->titleText(), "Quillon: old <-> new (1 changed, 1 added, 1 removed, 1 renamed)");
    activate("src/main.c");
    EXPECT_EQ(diffTitle(), "Quillon: old/src/main.c <-> new/src/main.c (1 difference)");
}

TEST_F(FolderWindowTest, OpeningPairsInTheComparisonWindow)
{
    startFolders();
    activate("src/main.c");
    EXPECT_TRUE(ui->diffWindow->isVisible());
    EXPECT_EQ(diffTitle(), "Quillon: a/src/main.c <-> b/src/main.c (1 difference)");
    EXPECT_EQ(g_file.f1_path, root + "/L/src/main.c");
    // One side only: against an empty side.
    activate("docs/gone.txt");
    // Without labels a pair's title uses a/ and b/, and a file with one side shows its name on
    // both. The single line of gone.txt against nothing is one removed difference.
    EXPECT_EQ(diffTitle(), "Quillon: a/docs/gone.txt <-> b/docs/gone.txt (1 difference)");
    ASSERT_EQ(g_file.n_diffs, 1);
    EXPECT_EQ(g_file.diffs[0].type, DIFF_REMOVED);
    activate("docs/added.txt");
    ASSERT_EQ(g_file.n_diffs, 1);
    EXPECT_EQ(g_file.diffs[0].type, DIFF_ADDED);
    // A rename: the old file against the new one.
    activate("old/m.txt");
    // The contents are equal, so a rename opens with 0 differences even though the scan counts it
    // as a change.
    EXPECT_EQ(diffTitle(), "Quillon: a/old/m.txt <-> b/new/m2.txt (0 differences)");
    // The same window each time.
    EXPECT_EQ(QApplication::topLevelWidgets().count(ui->diffWindow.get()), 1);
}

TEST_F(FolderWindowTest, NextAndPreviousFileStepThroughTheChangesInListingOrder)
{
    startFolders();
    std::vector<std::string> titles;
    // Four files can be stepped to, and the fifth step checks the end of the list. Nothing is open
    // before the first step, which therefore lands on docs/added.txt, the first change in listing
    // order.
    for (int i = 0; i < 5; i++) {
        ui->nextFileItem->trigger();
        ui->pickFilesResponder->waitForComparison();
        titles.push_back(diffTitle());
    }
    std::vector<std::string> want{
        "Quillon: a/docs/added.txt <-> b/docs/added.txt (1 difference)",
        "Quillon: a/docs/gone.txt <-> b/docs/gone.txt (1 difference)",
        "Quillon: a/old/m.txt <-> b/new/m2.txt (0 differences)",
        "Quillon: a/src/main.c <-> b/src/main.c (1 difference)",
        "Quillon: a/src/main.c <-> b/src/main.c (1 difference)", // the last one stays
    };
    EXPECT_EQ(titles, want);
    EXPECT_EQ(fw()->openedEntry(), entry("src/main.c"));
    // Going back from src/main.c skips the folder row "src" and lands on old/m.txt, and the
    // current row of the folder view moves with it.
    ui->previousFileItem->trigger();
    ui->pickFilesResponder->waitForComparison();
    EXPECT_EQ(diffTitle(), "Quillon: a/old/m.txt <-> b/new/m2.txt (0 differences)");
    EXPECT_EQ(model()->entryOf(fw()->view()->currentIndex()), entry("old/m.txt"));
    EXPECT_FALSE(ui->nextFileItem->shortcut().isEmpty());
    EXPECT_EQ(fw()->nextFileItem()->shortcut(), ui->nextFileItem->shortcut());
}

TEST_F(FolderWindowTest, ShowIdenticalAndTheFilter)
{
    startFolders();
    // The box starts checked, so this click turns it off and stores 0. The rows same.h and zz.txt
    // go, leaving eight of ten, and the box in the preferences panel follows.
    fw()->showIdenticalBox()->click();
    EXPECT_EQ(ql_prefs_get_show_identical(), 0);
    EXPECT_FALSE(ui->showIdenticalBox->isChecked());
    std::vector<std::string> want{"docs", "docs/added.txt", "docs/gone.txt", "new", "old", "old/m.txt",
                                  "src", "src/main.c"};
    EXPECT_EQ(listed(), want);
    ui->showIdenticalBox->click(); // from the preferences panel
    EXPECT_EQ(ql_prefs_get_show_identical(), 1);
    EXPECT_TRUE(fw()->showIdenticalBox()->isChecked());
    EXPECT_EQ(listed().size(), 10u);

    // Matching ignores case: MAIN finds main.c. Its folder src stays listed as the parent of a
    // match, while same.h beside it is dropped.
    fw()->filterField()->setText(QStringLiteral("MAIN"));
    EXPECT_EQ(listed(), (std::vector<std::string>{"src", "src/main.c"}));
    fw()->filterField()->clear();
    EXPECT_EQ(listed().size(), 10u);
}

TEST_F(FolderWindowTest, ReloadKeepsOpenFoldersAndTheSelection)
{
    startFolders();
    QTreeView *v = fw()->view();
    // One folder is closed and another opened, so that a reload which expanded or collapsed
    // everything would fail one of the two checks below.
    v->collapse(model()->indexOf(entry("docs")));
    v->expand(model()->indexOf(entry("src")));
    v->setCurrentIndex(model()->indexOf(entry("src/same.h")));
    put("R/src/same.h", "now different\n");
    put("R/src/extra.c", "extra\n");
    fw()->reloadItem()->trigger();
    fw()->waitForScan();
    // Indexes and entries are looked up afresh here, because the reload has read a tree that now
    // also holds src/extra.c.
    EXPECT_TRUE(v->isExpanded(model()->indexOf(entry("src"))));
    EXPECT_FALSE(v->isExpanded(model()->indexOf(entry("docs"))));
    EXPECT_EQ(model()->entryOf(v->currentIndex()), entry("src/same.h"));
    EXPECT_EQ(model()->tree()->entries[entry("src/same.h")].state, FOLDER_CHANGED);
    // The changed count rises to 2 with same.h, and the added count to 2 with extra.c.
    EXPECT_EQ(fw()->titleText(),
              "Quillon: " + root + "/L <-> " + root + "/R (2 changed, 2 added, 1 removed, 1 renamed)");
}

TEST_F(FolderWindowTest, IgnoreOptionsOfTheCompareMenuRescan)
{
    // These files have to exist before the start, which scans. They differ only in the number of
    // spaces, two against one.
    put("L/ws.txt", "a  b\n");
    put("R/ws.txt", "a b\n");
    startFolders();
    EXPECT_EQ(model()->tree()->entries[entry("ws.txt")].state, FOLDER_CHANGED);
    QAction *item = nullptr;
    for (QAction *a : fw()->compareMenu()->actions())
        if (a->text() == QStringLiteral("Ignore Changes in White Space"))
            item = a;
    ASSERT_NE(item, nullptr);
    item->trigger();
    fw()->waitForScan();
    EXPECT_TRUE(item->isChecked());
    // The state alone equals that of a byte-identical file; the text tells that the match depends
    // on the ignore option.
    EXPECT_EQ(model()->tree()->entries[entry("ws.txt")].state, FOLDER_SAME);
    EXPECT_EQ(model()->stateText(entry("ws.txt")).toStdString(), "identical when ignoring");
    // The pair opens with the same option on.
    activate("ws.txt");
    EXPECT_EQ(diffTitle(), "Quillon: a/ws.txt <-> b/ws.txt (0 differences)");
}

TEST_F(FolderWindowTest, NamesShowAsPlainText)
{
    // The name mixes markup, a backslash, a line feed, an escape character and a byte that is not
    // valid UTF-8. The markup has to stay literal, and the last three appear as \n, \x1B and \xFF.
    const std::string name = "<b>bold<\\b>\n\x1b[31m\xff";
    put("L/" + name, "x\n");
    startFolders();
    const QString shown = model()->nameText(entry(name));
    EXPECT_EQ(shown.toStdString(), "<b>bold<\\b>\\n\\x1B[31m\\xFF"); // a backslash reads as itself
    fs::remove(root + "/L/" + name); // a name the temporary folder's own clean-up can't read
}

TEST_F(FolderWindowTest, HostileNamesOpenAsThemselves)
{
    // The leading dash looks like an option, and the tab and line feed could split a line of
    // output. The pair must still reach the diff as these exact paths and give one difference.
    const std::string name = "-rf\tx\nnew";
    put("L/" + name, "one\n");
    put("R/" + name, "two\n");
    startFolders();
    activate(name);
    EXPECT_EQ(g_file.f1_path, root + "/L/" + name);
    EXPECT_EQ(g_file.f2_path, root + "/R/" + name);
    EXPECT_EQ(g_file.outcome, DIFF_OUTCOME_OK);
    EXPECT_EQ(g_file.n_diffs, 1);
    // The title shows the name's escapes, never a line break.
    EXPECT_EQ(ui->diffWindow->windowTitle().indexOf(QChar('\n')), -1);
}

TEST_F(FolderWindowTest, CancelShowsWhatWasNotCompared)
{
    // Started without startFolders, which would wait for the scan. This first scan is cancelled so
    // that the reload below runs with the hook in place.
    start({root + "/L", root + "/R"});
    fw()->cancelScan();
    // A scan stopped after its walk: every pair of files is undecided.
    static MyFolderWindow *s_fw;
    // A lambda that converts to a plain function pointer can't capture, so the window is passed
    // through a static variable. It is assigned apart from its declaration, so a repeated run of
    // the test gets the new window.
    s_fw = fw();
    // The click is queued for the window's thread, and the hook holds the scan until the cancel
    // request is seen. The comparing of files thus can't begin before the cancel, whatever the
    // timing.
    folder_set_after_walk_hook([](void *) {
        QMetaObject::invokeMethod(s_fw->cancelButton(), "click", Qt::QueuedConnection);
        while (!s_fw->cancelRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }, nullptr);
    // The spy is connected before the reload, so the end of the scan can't be missed. The loop
    // below has to process events, as the queued click is delivered there.
    QSignalSpy done(fw(), &MyFolderWindow::scanFinished);
    fw()->reload();
    EXPECT_TRUE(fw()->cancelButton()->isVisible() || !fw()->isVisible());
    while (done.count() == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Cleared once the scan has finished; a later scan would otherwise click Cancel and wait in
    // the hook too.
    folder_set_after_walk_hook(nullptr, nullptr);
    EXPECT_NE(fw()->titleText().find("(scan cancelled; "), std::string::npos) << fw()->titleText();
    EXPECT_NE(fw()->titleText().find("not compared"), std::string::npos);
    // Even the identical zz.txt doesn't count as same, because its contents were not compared.
    EXPECT_EQ(model()->tree()->counts.same, 0);
    EXPECT_EQ(model()->stateText(entry("zz.txt")).toStdString(), "not compared");
}

TEST_F(FolderWindowTest, TheFileChoosingWindowComparesTwoFolders)
{
    start({});
    MyPickFilesResponder *pf = ui->pickFilesResponder.get();
    std::string answer = root + "/L";
    // Stands in for the file dialog. The lambda holds answer by reference, so assigning it between
    // the two calls gives each side its own folder.
    pf->openPanel = [&answer] { return std::vector<std::string>{answer}; };
    pf->leftFileSelect(nullptr);
    answer = root + "/R";
    pf->rightFileSelect(nullptr);
    pf->buttonCompareFiles(nullptr);
    fw()->waitForScan();
    EXPECT_TRUE(fw()->isVisible());
    // Two folders lead to the folder window, so the comparison window stays hidden. The left
    // folder is also remembered in the preference for the last left file.
    EXPECT_FALSE(ui->diffWindow->isVisible());
    EXPECT_EQ(fw()->titleText(),
              "Quillon: " + root + "/L <-> " + root + "/R (1 changed, 1 added, 1 removed, 1 renamed)");
    EXPECT_STREQ(ql_prefs_get_last_left_file(), (root + "/L").c_str());
}

TEST_F(FolderWindowTest, AFolderThatCannotBeReadIsTold)
{
    startFolders();
    fw()->compareFolders(root + "/L", root + "/missing", nullptr, nullptr);
    fw()->waitForScan();
    EXPECT_EQ(fw()->titleText(), "Quillon: " + root + "/L <-> " + root + "/missing (comparison failed)");
    ASSERT_NE(fw()->alert(), nullptr);
    // The expected text comes from strerror, not from a fixed English string, so the check holds
    // in other locales too.
    EXPECT_NE(fw()->alert()->informativeText().toStdString().find(std::strerror(ENOENT)), std::string::npos)
        << fw()->alert()->informativeText().toStdString();
}

} // namespace

// The tests need a main of their own because a QApplication must exist before any widget is made.
// GoogleTest takes its own flags out of the arguments first.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Must come before the QApplication, which picks its platform when constructed. The last
    // argument 0 keeps a value already set, so the tests can be run on a real display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
