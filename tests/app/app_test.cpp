// The real windows and controllers, built by the interface description and
// driven headless: start-up with files, the compare flow, the Compare and
// change menus, the preferences panel, and names shown as plain text.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../hang_guard.h"
#include "MyCancelKeys.h"
#include "MyChangeMenu.h"
#include "MyColorWell.h"
#include "MyCompareProgress.h"
#include "MyDiffMenuController.h"
#include "MyDiffVertScroller.h"
#include "MyHorzCompareView.h"
#include "MyPathComboBox.h"
#include "MyPickFilesResponder.h"
#include "MyQuickDrawView.h"
#include "diff.h"
#include "interface.h"
#include "plain_text.h"
#include "ql_escape.h"
#include "ql_prefs.h"
#include "app_test_util.h"
#include "startup.h"

namespace {

using C = MyCompareMenuController;

// Left and right of the three-change example: line 2 changed, line 4
// removed, one line added after line 5.
const char *const kLeft3 = "one\ntwo\nthree\nfour\nfive\n";
const char *const kRight3 = "one\nTWO\nthree\nfive\nsix\n";

class AppTest : public qlapp_test::WindowsTest {
protected:
    void start(std::vector<std::string> args) override
    {
        WindowsTest::start(std::move(args));
        ui->pickFilesResponder->openPanel = [this] { return panelAnswer; };
        settle();
    }

    bool enabled(C::Action action)
    {
        emit ui->compareMenu->aboutToShow();
        return ui->compareItem(action)->isEnabled();
    }

    // One draw pass of the content area, as the display cycle would do.
    void draw() { (void)ui->contentArea->grab(); }

    std::string title() const { return ui->diffWindow->windowTitle().toStdString(); }

    std::vector<std::string> panelAnswer;
};

TEST_F(AppTest, StartWithTwoFilesFillsFieldsAndComparesAtOnce)
{
    const std::string l = file("l.txt", std::string(1234, 'x'));
    const std::string r = file("r.txt", "x\n");
    start({l, r});
    EXPECT_EQ(ui->leftFileName->path(), l);
    EXPECT_EQ(ui->rightFileName->path(), r);
    EXPECT_EQ(ui->leftFileStats->text().toStdString(), "File " + l + " is 1234 bytes.");
    EXPECT_EQ(ui->rightFileStats->text().toStdString(), "File " + r + " is 2 bytes.");
    EXPECT_EQ(ui->leftFileStats->textFormat(), Qt::PlainText);
    EXPECT_TRUE(ui->diffWindow->isVisible());
    EXPECT_FALSE(ui->pickWindow->isVisible());
    EXPECT_EQ(g_file.f1_path, l);
    // Both paths remembered and in the recent list, which both boxes offer.
    EXPECT_STREQ(ql_prefs_get_last_left_file(), l.c_str());
    EXPECT_STREQ(ql_prefs_get_last_right_file(), r.c_str());
    ASSERT_EQ(ql_prefs_file_get_num_recent(), 2);
    // The most recently used first, whatever the clock's second: the right
    // file was added after the left.
    for (MyPathComboBox *box : {ui->leftFileName, ui->rightFileName}) {
        box->reloadData();
        ASSERT_EQ(box->count(), 2);
        EXPECT_EQ(box->itemText(0).toStdString(), r);
        EXPECT_EQ(box->itemText(1).toStdString(), l);
        EXPECT_EQ(box->maxVisibleItems(), 2);
    }
}

TEST_F(AppTest, TitleNamesTheFilesAndCountsTheDifferences)
{
    struct Case {
        const char *left, *right;
        std::vector<std::string> labels;
        const char *expected; // %L and %R: the two paths
    } cases[] = {
        {"a\n", "a\n", {}, "Quillon: %L <-> %R (0 differences)"},
        {"a\n", "b\n", {}, "Quillon: %L <-> %R (1 difference)"},
        {kLeft3, kRight3, {"-L", "L", "-L", "R"}, "Quillon: L <-> R (3 differences)"},
        {kLeft3, kRight3, {"-u", "-L", "old"}, "Quillon: old <-> %R (3 differences)"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.labels;
        const std::string l = file("left.txt", c.left);
        const std::string r = file("right.txt", c.right);
        args.push_back(l);
        args.push_back(r);
        start(args);
        std::string want = c.expected;
        if (auto p = want.find("%L"); p != std::string::npos)
            want.replace(p, 2, l);
        if (auto p = want.find("%R"); p != std::string::npos)
            want.replace(p, 2, r);
        EXPECT_EQ(title(), want);
        EXPECT_EQ(ui->pickFilesResponder->alert(), nullptr) << want;
    }
}

TEST_F(AppTest, PlainStartShowsTheLastFilesAndWaitsForCompare)
{
    startWith(kLeft3, kRight3);
    const std::string l = g_file.f1_path;
    const std::string r = g_file.f2_path;
    start({});
    EXPECT_EQ(ui->leftFileName->path(), l);
    EXPECT_EQ(ui->rightFileName->path(), r);
    EXPECT_TRUE(ui->pickWindow->isVisible());
    EXPECT_FALSE(ui->diffWindow->isVisible());

    ui->compareButton->click();
    settle();
    EXPECT_TRUE(ui->diffWindow->isVisible());
    EXPECT_EQ(title(), "Quillon: " + l + " <-> " + r + " (3 differences)");
}

TEST_F(AppTest, OneFileFromTheDesktopBecomesTheLeftFileOfTheChoosingWindow)
{
    startWith(kLeft3, kRight3);
    const std::string r = g_file.f2_path;
    const std::string chosen = file("chosen.txt", "x\n");
    start({"--left", chosen});
    EXPECT_EQ(ui->leftFileName->path(), chosen);
    EXPECT_EQ(ui->rightFileName->path(), r); // the last right file stays on offer
    EXPECT_EQ(ui->leftFileStats->text().toStdString(), "File " + chosen + " is 2 bytes.");
    EXPECT_TRUE(ui->pickWindow->isVisible());
    EXPECT_FALSE(ui->diffWindow->isVisible());
    // Nothing is compared or remembered until Compare is pressed.
    EXPECT_STRNE(ql_prefs_get_last_left_file(), chosen.c_str());
    ui->compareButton->click();
    settle();
    EXPECT_EQ(title(), "Quillon: " + chosen + " <-> " + r + " (1 difference)");
}

TEST_F(AppTest, WindowAndItsFrameFillTheScreensAvailableArea)
{
    startWith("a\n", "b\n");
    EXPECT_EQ(ui->diffWindow->frameGeometry(), ui->diffWindow->screen()->availableGeometry());
}

TEST_F(AppTest, PathsAreReadWholeAndLongNamesAreShortenedInTheTitle)
{
    const std::string deep = dir.path().toStdString() + "/" + std::string(200, 'd');
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(deep)));
    const std::string tail = std::string(99, 'l') + "\xC3\xA9"; // the cut must not split the last letter
    const std::string l = file(std::string(200, 'd') + "/" + tail, "a\n");
    const std::string r = file("r.txt", "b\n");
    ASSERT_GT(l.size(), 300u);
    start({l, r});
    EXPECT_EQ(g_file.f1_path, l);
    EXPECT_STREQ(ql_prefs_get_last_left_file(), l.c_str());
    EXPECT_EQ(ui->leftFileStats->text().toStdString(), ("File " + l + " is 2 bytes.").substr(0, 255));
    // The short name stays whole; the long one keeps its start and end.
    const std::string t = title();
    EXPECT_EQ(t.size(), 255u);
    EXPECT_TRUE(t.starts_with("Quillon: " + l.substr(0, 20))) << t;
    EXPECT_TRUE(t.ends_with(l.substr(l.size() - 40) + " <-> " + r + " (1 difference)")) << t;
    EXPECT_NE(t.find("\xE2\x80\xA6"), std::string::npos) << t;

    // Whatever the outcome, it shows; both names long.
    const std::string rl = file(std::string(200, 'd') + "/" + std::string(100, 'r'), "b\n");
    struct Case {
        std::string left, right;
        const char *ending;
    } cases[] = {
        {l, rl, "(1 difference)"},
        {file("b1.bin", std::string("\0\1", 2)), file(std::string(200, 'd') + "/" + std::string(100, 'b'),
                                                         std::string("\0\2", 2)), "(binary files differ)"},
        // A folder against a file means its file of that name: none here.
        {deep, file(std::string(200, 'e') + "/" + std::string(100, 's'), "b\n"), "(comparison failed)"},
    };
    for (const Case &c : cases) {
        start({c.left, c.right});
        EXPECT_LE(title().size(), 255u);
        EXPECT_TRUE(title().ends_with(c.ending)) << title();
        EXPECT_TRUE(title().starts_with("Quillon: " + c.left.substr(0, 20))) << title();
    }
}

TEST_F(AppTest, SizeMessagesForLargeMissingAndEmptyPaths)
{
    const std::string big = file("big.bin", "");
    ASSERT_EQ(truncate(big.c_str(), 5LL << 30), 0); // sparse: takes no room
    start({});
    ui->leftFileName->setPath(big);
    emit ui->leftFileName->textEntered();
    EXPECT_EQ(ui->leftFileStats->text().toStdString(), "File " + big + " is 5368709120 bytes.");
    ui->rightFileName->setPath(dir.path().toStdString() + "/missing.txt");
    emit ui->rightFileName->textEntered();
    // The system's text for the error, in the user's language.
    const std::string missing = std::string("Unable to stat file (") + std::strerror(ENOENT) + ").";
    EXPECT_EQ(ui->rightFileStats->text().toStdString(), missing);
    ui->leftFileName->setEditText(QString());
    emit ui->leftFileName->textEntered();
    EXPECT_EQ(ui->leftFileStats->text().toStdString(), missing);
}

TEST_F(AppTest, ChoosingAFileFillsItsFieldAndMessage)
{
    start({});
    const std::string f = file("chosen.txt", "12345");
    struct Case {
        std::vector<std::string> answer;
        std::string expected;
    } cases[] = {
        {{f}, f},
        {{}, f},                      // cancelled: unchanged
        {{f, f + "x"}, f},            // not exactly one: unchanged
    };
    for (const Case &c : cases) {
        panelAnswer = c.answer;
        ui->leftChooseButton->click();
        EXPECT_EQ(ui->leftFileName->path(), c.expected);
        EXPECT_EQ(ui->leftFileStats->text().toStdString(), "File " + f + " is 5 bytes.");
    }
    // From the diff window: the Compare menu's command reaches the same
    // panel, and the window where the next comparison starts comes up.
    startWith("a\n", "b\n");
    ASSERT_FALSE(ui->pickWindow->isVisible());
    panelAnswer = {};
    choose(&C::chooseNewRight);
    EXPECT_FALSE(ui->pickWindow->isVisible());
    panelAnswer = {f};
    choose(&C::chooseNewRight);
    EXPECT_EQ(ui->rightFileName->path(), f);
    EXPECT_TRUE(ui->pickWindow->isVisible());
}

TEST_F(AppTest, TheRealFileDialogLeavesNoFileOfItsOwn)
{
    start({});
    ui->pickFilesResponder->openPanel = nullptr;
    bool seen = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *panel = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            seen = true;
            panel->reject();
        }
    });
    closer.start(20);
    ui->leftChooseButton->click();
    EXPECT_TRUE(seen);
    // Only the program's own store may be in the configuration folder.
    const QStringList left = QDir(dir.path() + "/config").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_TRUE(left.isEmpty() || left == QStringList{"quillon"}) << left.join(' ').toStdString();
}

TEST_F(AppTest, NextChangeSelectsTheFirstDifferenceAndThePaneShowsIt)
{
    startWith(kLeft3, kRight3);
    draw();
    EXPECT_EQ(ui->diffView->selectedLine(), -1);
    choose(&C::nextChange);
    ASSERT_GT(g_file.n_diffs, 0);
    EXPECT_EQ(ui->diffView->selectedLine(), g_file.diffs[0].effective_line_start);
    draw();
    EXPECT_STREQ(ui->diffView->selectedLeftLine(), "two");
    EXPECT_STREQ(ui->diffView->selectedRightLine(), "TWO");
}

TEST_F(AppTest, ClickSelectsTheRowUnderThePointer)
{
    startWith(kLeft3, kRight3);
    draw();
    const int line_height = ql_prefs_get_font_size() + 2;
    // Row 1 is at the top; the third row position is row 3.
    const QPointF at(100, 2 * line_height + 1);
    QMouseEvent press(QEvent::MouseButtonPress, at, ui->diffView->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ui->diffView, &press);
    EXPECT_EQ(ui->diffView->selectedLine(), 3);
    EXPECT_TRUE(enabled(&C::prevLine));
}

TEST_F(AppTest, ChangeMenuListsEveryChange)
{
    startWith(kLeft3, kRight3);
    MyChangeMenu *menu = ui->changeMenu;
    const std::vector<std::pair<std::string, int>> want = {
        {"2: changed 1 line", 3}, {"4: removed 1 line", 5}, {"5: added 1 line", 7}};
    ASSERT_EQ(menu->numberOfItems(), 3);
    for (int i = 0; i < 3; i++) {
        const MyChangeMenuItem *item = menu->itemAtIndex(i);
        EXPECT_EQ(item->title().toStdString(), want[i].first);
        EXPECT_EQ(item->tag(), want[i].second);
        EXPECT_TRUE(item->isEnabled());
        EXPECT_EQ(item->target(), ui->diffMenuController.get());
    }
    menu->performActionForItemAtIndex(1);
    EXPECT_EQ(ui->diffView->selectedLine(), 5);

    // A new comparison from the file-choosing window replaces every item.
    file("right.txt", kLeft3);
    ui->compareButton->click();
    settle();
    ASSERT_EQ(menu->numberOfItems(), 1);
    EXPECT_EQ(menu->itemAtIndex(0)->title().toStdString(), "(no changes)");
    EXPECT_FALSE(menu->itemAtIndex(0)->isEnabled());
    const int selected = ui->diffView->selectedLine();
    menu->performActionForItemAtIndex(0);
    EXPECT_EQ(ui->diffView->selectedLine(), selected);
}

TEST_F(AppTest, ChangeMenuRebuildRemovesTheOldItemsFirst)
{
    startWith(kLeft3, kRight3);
    MyChangeMenu *menu = ui->changeMenu;
    MyChangeMenuItem extra;
    extra.initWithTitle(QStringLiteral("stale"), nullptr, QString());
    menu->addItem(std::move(extra));
    ASSERT_EQ(menu->numberOfItems(), 4);
    ui->diffMenuController->menuInit();
    ASSERT_EQ(menu->numberOfItems(), 3);
    EXPECT_EQ(menu->itemAtIndex(0)->title().toStdString(), "2: changed 1 line");
    EXPECT_EQ(menu->itemAtIndex(2)->title().toStdString(), "5: added 1 line");
}

// The items of a comparison are made only when asked for; any other change
// of the menu makes them all first, and they stay what they were.
TEST_F(AppTest, ChangeMenuItemsMadeWhenAskedForStayWhatTheyWere)
{
    startWith(kLeft3, kRight3);
    MyChangeMenu *menu = ui->changeMenu;
    ASSERT_EQ(menu->numberOfItems(), 3);
    MyChangeMenuItem *second = menu->itemAtIndex(1);
    EXPECT_EQ(menu->itemAtIndex(1), second) << "the same item each time it is asked for";
    EXPECT_EQ(second->tag(), 5);
    second->setEnabled(false);
    menu->removeItemAtIndex(0);
    ASSERT_EQ(menu->numberOfItems(), 2);
    EXPECT_EQ(menu->itemAtIndex(0)->title().toStdString(), "4: removed 1 line");
    EXPECT_FALSE(menu->itemAtIndex(0)->isEnabled()) << "made once, kept as it was changed";
    EXPECT_EQ(menu->itemAtIndex(1)->title().toStdString(), "5: added 1 line");
    EXPECT_EQ(menu->itemAtIndex(1)->tag(), 7);
    EXPECT_EQ(menu->itemAtIndex(2), nullptr);
    menu->removeAllItems();
    EXPECT_EQ(menu->numberOfItems(), 0);
    EXPECT_EQ(menu->itemAtIndex(0), nullptr);
}

TEST_F(AppTest, ChangeMenuPopUpChoosesWithClickOrEnterAndClosesOnEscape)
{
    startWith(kLeft3, kRight3);
    MyChangeMenu *menu = ui->changeMenu;
    QListView *list = menu->listView();

    ui->changeButton->click();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(list->model()->rowCount(), 3);
    EXPECT_EQ(list->model()->index(2, 0).data().toString().toStdString(), "5: added 1 line");
    EXPECT_GE(menu->geometry().top(), ui->changeButton->mapToGlobal(QPoint(0, 0)).y());

    // A click on the removal's row.
    const QRect row = list->visualRect(list->model()->index(1, 0));
    ASSERT_TRUE(row.isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(ui->diffView->selectedLine(), 5);

    // It opens at the selected difference (an unchanged row below one
    // counts as that one's); Enter chooses the current row.
    ui->diffView->scrollToLine(6);
    ui->changeButton->click();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(list->currentIndex().row(), 1);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(ui->diffView->selectedLine(), 7);
    ui->diffView->scrollToLine(-1);
    ui->changeButton->click();
    EXPECT_EQ(list->currentIndex().row(), 0) << "nothing selected: the first";
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(ui->diffView->selectedLine(), 3);

    // Escape closes without choosing.
    ui->changeButton->click();
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(ui->diffView->selectedLine(), 3);

    // "(no changes)" is shown greyed and does nothing.
    file("right.txt", kLeft3);
    ui->compareButton->click();
    settle();
    ui->changeButton->click();
    ASSERT_TRUE(menu->isVisible());
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_FALSE(list->model()->index(0, 0).flags() & Qt::ItemIsEnabled);
    QTest::keyClick(list, Qt::Key_Return);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(list->model()->index(0, 0)).center());
    EXPECT_TRUE(menu->isVisible());
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(AppTest, ChangeMenuHoldsEveryOneOfManyChanges)
{
    // Every other left line removed: 100 000 differences.
    const int n = 100000;
    std::string left, output;
    for (int k = 0; k < 2 * n; k++)
        left += "line " + std::to_string(k) + "\n";
    for (int k = 0; k < n; k++) {
        const int line = 2 * k + 1;
        output += std::to_string(line) + "d" + std::to_string(k) + "\n< line " + std::to_string(line - 1) + "\n";
    }
    start({});
    diff_opts_t opts{};
    diff_build_from_text(the_file, left, output, &opts);
    ASSERT_EQ(g_file.n_diffs, n);
    ui->diffMenuController->menuInit();
    ui->diffMenuController->menuInit();

    MyChangeMenu *menu = ui->changeMenu;
    ASSERT_EQ(menu->numberOfItems(), n);
    EXPECT_EQ(menu->itemAtIndex(0)->title().toStdString(), "1: removed 1 line");
    EXPECT_EQ(menu->itemAtIndex(n - 1)->title().toStdString(), "199999: removed 1 line");
    EXPECT_EQ(menu->itemAtIndex(n - 1)->tag(), g_file.diffs[n - 1].effective_line_start);

    // The pop-up is a screenful tall and scrolls for the rest.
    menu->popUp(ui->changeButton);
    EXPECT_EQ(menu->listView()->model()->rowCount(), n);
    EXPECT_LE(menu->height(), (MyChangeMenu::kVisibleRows + 1) * menu->listView()->sizeHintForRow(0));
    menu->hide();

    // Deep in the list it opens at the selected difference, in view, and
    // as wide as its longest title (made only when shown).
    ui->diffView->scrollToLine(g_file.diffs[n - 7].effective_line_start);
    ui->changeButton->click();
    QListView *list = menu->listView();
    EXPECT_EQ(list->currentIndex().row(), n - 7);
    EXPECT_TRUE(list->viewport()->rect().intersects(list->visualRect(list->currentIndex())));
    EXPECT_GE(menu->width(), list->fontMetrics().horizontalAdvance(menu->itemAtIndex(n - 1)->title()));
    menu->hide();
}

TEST_F(AppTest, ReRunsEndAsAComparisonDoes)
{
    const auto items = [this] {
        std::vector<std::string> t;
        for (int i = 0; i < ui->changeMenu->numberOfItems(); i++)
            t.push_back(ui->changeMenu->itemAtIndex(i)->title().toStdString());
        return t;
    };
    startWith(kLeft3, kRight3);
    const std::string l = g_file.f1_path, r = g_file.f2_path;
    const std::vector<std::string> forward = {"2: changed 1 line", "4: removed 1 line", "5: added 1 line"};
    EXPECT_EQ(items(), forward);

    // The sides in their new order, and what was removed is now added.
    choose(&C::reverseFiles);
    EXPECT_EQ(title(), "Quillon: " + r + " <-> " + l + " (3 differences)");
    EXPECT_EQ(items(), (std::vector<std::string>{"2: changed 1 line", "3: added 1 line", "5: removed 1 line"}));
    choose(&C::reverseFiles);
    EXPECT_EQ(title(), "Quillon: " + l + " <-> " + r + " (3 differences)");
    EXPECT_EQ(items(), forward);

    // The new count, and a menu with nothing to go to.
    file("left.txt", kRight3);
    choose(&C::reloadDiff);
    EXPECT_TRUE(title().ends_with("(0 differences)")) << title();
    EXPECT_EQ(items(), std::vector<std::string>{"(no changes)"});

    // An option switched: the count under it.
    file("left.txt", "ONE\ntwo\nthree\nfive\nsix\n");
    choose(&C::reloadDiff);
    EXPECT_TRUE(title().ends_with("(1 difference)")) << title();
    choose(&C::ignoreCase);
    EXPECT_TRUE(title().ends_with("(0 differences)")) << title();
    EXPECT_EQ(ui->pickFilesResponder->alert(), nullptr);

    // A re-run that fails is told, and one that works again clears it.
    ASSERT_EQ(unlink(g_file.f1_path.c_str()), 0);
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(g_file.f1_path)));
    choose(&C::reloadDiff);
    EXPECT_TRUE(title().ends_with("(comparison failed)")) << title();
    ASSERT_NE(ui->pickFilesResponder->alert(), nullptr);
    EXPECT_TRUE(ui->pickFilesResponder->alert()->isVisible());
    ASSERT_TRUE(QDir().rmdir(QString::fromStdString(g_file.f1_path)));
    file("left.txt", kLeft3);
    choose(&C::reloadDiff);
    EXPECT_TRUE(title().ends_with("(2 differences)")) << title() << " (case still ignored)";
    EXPECT_EQ(ui->pickFilesResponder->alert(), nullptr);
}

TEST_F(AppTest, ReRunKeepsTheSelectionAndTheTopWithinTheNewRows)
{
    std::string many;
    for (int i = 0; i < 300; i++)
        many += "line " + std::to_string(i) + "\n";
    startWith(many, "x\n" + many);
    ui->diffWindow->resize(800, 400);
    draw();
    ui->diffView->scrollToLine(200);
    draw();
    const int32_t top = ui->diffView->m_view().effective_start;
    ASSERT_GT(top, 150);

    // Still there: kept, at the same top row.
    choose(&C::reloadDiff);
    draw();
    EXPECT_EQ(ui->diffView->selectedLine(), 200);
    EXPECT_EQ(ui->diffView->m_view().effective_start, top);

    // Gone: no selection, and the top within the rows that are left.
    file("left.txt", "a\n");
    file("right.txt", "b\n");
    choose(&C::reloadDiff);
    draw();
    EXPECT_EQ(ui->diffView->selectedLine(), -1);
    EXPECT_LE(ui->diffView->m_view().effective_start, 1);
    EXPECT_STREQ(ui->diffView->selectedLeftLine(), "(none)");
}

TEST_F(AppTest, NewComparisonStartsAtTheTopWithNothingSelected)
{
    std::string many;
    for (int i = 0; i < 300; i++)
        many += "line " + std::to_string(i) + "\n";
    startWith(many, many + "more\n");
    ui->diffWindow->resize(800, 400);
    choose(&C::nextChange);
    draw();
    ASSERT_GT(ui->diffView->m_view().effective_start, 1);
    ASSERT_GT(ui->diffView->selectedLine(), 0);

    ui->rightFileName->setPath(file("other.txt", "line 0\n"));
    ui->compareButton->click();
    settle();
    draw();
    EXPECT_EQ(ui->diffView->selectedLine(), -1);
    EXPECT_LE(ui->diffView->m_view().effective_start, 1);
    EXPECT_STREQ(ui->diffView->selectedLeftLine(), "(none)");
}

TEST_F(AppTest, EachOptionToggleReRunsAndChecksItsItemOnly)
{
    struct Case {
        C::Action action;
        int32_t diff_opts_t::*field;
        int32_t (*pref)();
        const char *left, *right; // equal under the option only
    } cases[] = {
        {&C::ignoreCase, &diff_opts_t::ignore_case, ql_prefs_get_ignore_case, "Abc\n", "aBC\n"},
        {&C::ignoreAllWhitespace, &diff_opts_t::ignore_all_space, ql_prefs_get_ignore_all_whitespace,
         "a b\n", "ab\n"},
        {&C::ignoreWhitespaceChanges, &diff_opts_t::ignore_space_changes,
         ql_prefs_get_ignore_whitespace_changes, "a b\n", "a   b\n"},
        {&C::ignoreBlankLines, &diff_opts_t::ignore_blank_lines, ql_prefs_get_ignore_blank_lines, "a\n",
         "a\n\n"},
        {&C::ignoreLineEndings, &diff_opts_t::ignore_line_endings, ql_prefs_get_ignore_line_endings, "a\r\n",
         "a\n"},
    };
    for (const Case &c : cases) {
        startWith(c.left, c.right);
        QAction *item = ui->compareItem(c.action);
        EXPECT_EQ(g_file.n_diffs, 1);
        EXPECT_TRUE(enabled(c.action));
        EXPECT_FALSE(item->isChecked());

        choose(c.action);
        EXPECT_EQ(g_file.opts.*c.field, 1);
        EXPECT_EQ(g_file.n_diffs, 0);
        EXPECT_TRUE(enabled(c.action));
        EXPECT_TRUE(item->isChecked());
        EXPECT_EQ(c.pref(), 0) << "the preferences stay as they were";
        for (const Case &other : cases) {
            if (other.action != c.action) {
                EXPECT_FALSE(ui->compareItem(other.action)->isChecked());
            }
        }

        choose(c.action);
        EXPECT_EQ(g_file.opts.*c.field, 0);
        EXPECT_EQ(g_file.n_diffs, 1);
        EXPECT_FALSE(item->isChecked());
    }
}

TEST_F(AppTest, ReverseTwiceGivesBackTheFirstComparison)
{
    startWith(kLeft3, kRight3);
    const std::string l = g_file.f1_path;
    const std::string r = g_file.f2_path;
    const auto types = [] {
        std::vector<int32_t> t;
        for (int32_t i = 0; i < g_file.n_diffs; i++)
            t.push_back(g_file.diffs[i].type);
        return t;
    };
    const std::vector<int32_t> first = types();
    choose(&C::reverseFiles);
    EXPECT_EQ(g_file.f1_path, r);
    EXPECT_EQ(g_file.f2_path, l);
    EXPECT_EQ(types(), (std::vector<int32_t>{DIFF_CHANGED, DIFF_ADDED, DIFF_REMOVED}));
    choose(&C::reverseFiles);
    EXPECT_EQ(g_file.f1_path, l);
    EXPECT_EQ(g_file.f2_path, r);
    EXPECT_EQ(types(), first);
}

TEST_F(AppTest, ReloadReadsTheEditedLeftFile)
{
    startWith(kLeft3, kRight3);
    choose(&C::nextChange);
    draw();
    EXPECT_STREQ(ui->diffView->selectedLeftLine(), "two");
    file("left.txt", "one\nzwei\nthree\nfour\nfive\n");
    choose(&C::reloadDiff);
    // The selection is kept as a row number; its texts never outlive the
    // comparison they came from.
    EXPECT_EQ(ui->diffView->selectedLine(), 3);
    EXPECT_STREQ(ui->diffView->selectedLeftLine(), "(none)");
    // One paint of the content area shows the new texts in the pane at once.
    const QImage whole = ui->contentArea->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_STREQ(ui->diffView->selectedLeftLine(), "zwei");
    const QImage pane = ui->horzView->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(whole.copy(ui->horzView->geometry()) == pane);
}

TEST_F(AppTest, ItemsAreEnabledAsTheComparisonAllows)
{
    struct Case {
        C::Action action;
        bool before_any, no_changes;
    } cases[] = {
        {&C::chooseNewLeft, true, true}, {&C::chooseNewRight, true, true}, {&C::reverseFiles, true, true},
        {&C::reloadDiff, true, true},     {&C::nextChange, false, false},  {&C::prevChange, false, false},
        {&C::nextLine, true, true},       {&C::prevLine, false, false},
    };
    start({});
    for (const Case &c : cases)
        EXPECT_EQ(enabled(c.action), c.before_any);
    ui.reset();
    startWith("a\n", "a\n");
    for (const Case &c : cases)
        EXPECT_EQ(enabled(c.action), c.no_changes);
    // A disabled command's key does nothing.
    ui->compareItem(&C::nextChange)->trigger();
    EXPECT_EQ(ui->diffView->selectedLine(), -1);
    // A selection made elsewhere enables the previous-line item at once.
    ui->diffView->scrollToLine(2);
    EXPECT_TRUE(ui->compareItem(&C::prevLine)->isEnabled());
}

TEST_F(AppTest, KeysReachTheirCommandsUnlessDisabled)
{
    struct Case {
        QKeyCombination key;
        int32_t selected; // after the key
    } keys[] = {
        {Qt::ALT | Qt::Key_Down, 3}, // next change
        {QKeyCombination(Qt::Key_Down), 4},
        {Qt::ALT | Qt::Key_Down, 5},
        {QKeyCombination(Qt::Key_Up), 4},
        {Qt::ALT | Qt::Key_Up, 3}, // previous change
    };
    startWith(kLeft3, kRight3);
    QApplication::setActiveWindow(ui->diffWindow.get());
    ui->diffView->setFocus();
    for (const Case &c : keys) {
        QTest::keyClick(ui->diffView, c.key.key(), c.key.keyboardModifiers());
        EXPECT_EQ(ui->diffView->selectedLine(), c.selected);
    }
    file("left.txt", kRight3);
    QTest::keyClick(ui->diffView, Qt::Key_F5);
    settle();
    EXPECT_EQ(g_file.n_diffs, 0) << "F5 reloads";

    // Disabled commands: no changes to go to, no row before no selection.
    startWith("a\n", "a\n");
    QApplication::setActiveWindow(ui->diffWindow.get());
    ui->diffView->setFocus();
    QTest::keyClick(ui->diffView, Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(ui->diffView, Qt::Key_Up);
    EXPECT_EQ(ui->diffView->selectedLine(), -1);
}

TEST_F(AppTest, PanelFieldsStoreValidValuesOnly)
{
    struct Case {
        QLineEdit *ql_interface::*field;
        const char *text;
        int32_t (*get)();
        int32_t expected;
    } cases[] = {
        {&ql_interface::tabWidthField, "8", ql_prefs_get_tab_width, 8},
        {&ql_interface::tabWidthField, "0", ql_prefs_get_tab_width, 8},
        {&ql_interface::tabWidthField, "20", ql_prefs_get_tab_width, 8},
        {&ql_interface::tabWidthField, "abc", ql_prefs_get_tab_width, 8},
        {&ql_interface::tabWidthField, "16", ql_prefs_get_tab_width, 16},
        {&ql_interface::fontSizeField, "12", ql_prefs_get_font_size, 12},
        {&ql_interface::fontSizeField, "2", ql_prefs_get_font_size, 12},
        {&ql_interface::fontSizeField, "40", ql_prefs_get_font_size, 12},
        {&ql_interface::fontSizeField, " 36", ql_prefs_get_font_size, 36},
    };
    start({});
    EXPECT_EQ(ui->tabWidthField->text(), "4");
    EXPECT_EQ(ui->fontSizeField->text(), "10");
    for (const Case &c : cases) {
        QLineEdit *f = (*ui).*c.field;
        f->setText(QString::fromUtf8(c.text));
        emit f->editingFinished();
        EXPECT_EQ(c.get(), c.expected) << c.text;
        EXPECT_EQ(f->text().toStdString(), c.text) << "the field keeps what was typed";
    }
    // Stored: a new start reads them back.
    start({});
    EXPECT_EQ(ql_prefs_get_tab_width(), 16);
    EXPECT_EQ(ql_prefs_get_font_size(), 36);
    EXPECT_EQ(ui->tabWidthField->text(), "16");
}

TEST_F(AppTest, PanelSwitchesAndColoursAreStored)
{
    startWith("Abc\n", "abc\n");
    EXPECT_FALSE(ui->ignoreCaseBox->isChecked());
    ui->ignoreCaseBox->click();
    EXPECT_EQ(ql_prefs_get_ignore_case(), 1);
    EXPECT_EQ(g_file.n_diffs, 1) << "the comparison on screen is not run again";
    EXPECT_FALSE(ui->compareItem(&C::ignoreCase)->isChecked());
    ui->compareButton->click();
    settle();
    EXPECT_EQ(g_file.n_diffs, 0) << "the next comparison ignores case";

    ui->showLineNosBox->click();
    EXPECT_EQ(ql_prefs_get_show_linenos(), 1);
    EXPECT_TRUE(ui->highlightIntralineBox->isChecked()) << "on by default";
    ui->highlightIntralineBox->click();
    EXPECT_EQ(ql_prefs_get_highlight_intraline(), 0);

    ui->colorAddWell->setColor(QColor(0x12, 0x34, 0x56));
    emit ui->colorAddWell->colorPicked();
    EXPECT_EQ(ql_prefs_get_color_add(), 0x123456);
    start({});
    EXPECT_EQ(ql_prefs_get_color_add(), 0x123456);
    EXPECT_EQ(ui->colorAddWell->color(), QColor(0x12, 0x34, 0x56));
    EXPECT_TRUE(ui->ignoreCaseBox->isChecked());
    EXPECT_FALSE(ui->highlightIntralineBox->isChecked());
}

TEST_F(AppTest, AligningSimilarLinesGivesEveryPartTheSameRows)
{
    // A key replaced by another in a locale file, then a change further down.
    const std::string left = "greeting = \"Hello\"\nold_key = 1\nfarewell = \"Goodbye\"\nsame\nlast\n";
    const std::string right = "greeting = \"Bonjour\"\nwelcome = \"Bienvenue\"\nfarewell = \"Au revoir\"\nsame\nLAST line\n";
    startWith(left, right);
    EXPECT_FALSE(ui->alignSimilarLinesBox->isChecked()) << "off by default";
    ASSERT_EQ(g_file.n_diffs, 2);
    EXPECT_EQ(g_file.n_effective_lines, 7);
    EXPECT_EQ(ui->changeMenu->itemAtIndex(1)->tag(), 6);
    ui->diffView->scrollToLine(3);
    draw();
    EXPECT_STREQ(ui->diffView->selectedLeftLine(), "old_key = 1");
    EXPECT_STREQ(ui->diffView->selectedRightLine(), "welcome = \"Bienvenue\"");

    ui->alignSimilarLinesBox->click();
    EXPECT_EQ(ql_prefs_get_align_similar_lines(), 1);
    // The rows of the comparison on display: the two keys that share
    // nothing each on a row of its own, the lines around them beside their
    // own; the later change a row further down for the change menu and Next
    // Change, and a row for each of its sides.
    EXPECT_EQ(g_file.n_effective_lines, 9);
    EXPECT_EQ(ui->changeMenu->itemAtIndex(1)->tag(), 7);
    ui->diffView->scrollToLine(3);
    draw();
    EXPECT_STREQ(ui->diffView->selectedLeftLine(), "old_key = 1");
    EXPECT_EQ(ui->diffView->selectedRightLine(), nullptr);
    choose(&C::nextLine);
    draw();
    EXPECT_EQ(ui->diffView->selectedLeftLine(), nullptr);
    EXPECT_STREQ(ui->diffView->selectedRightLine(), "welcome = \"Bienvenue\"");
    choose(&C::nextLine);
    draw();
    EXPECT_STREQ(ui->diffView->selectedLeftLine(), "farewell = \"Goodbye\"");
    EXPECT_STREQ(ui->diffView->selectedRightLine(), "farewell = \"Au revoir\"");
    choose(&C::nextChange);
    EXPECT_EQ(ui->diffView->selectedLine(), 7);
    choose(&C::nextLine);
    draw();
    EXPECT_EQ(ui->diffView->selectedLeftLine(), nullptr);
    EXPECT_STREQ(ui->diffView->selectedRightLine(), "LAST line");

    // Stored, and taken by the next start; off again, the rows as ever.
    start({file("left.txt", left), file("right.txt", right)});
    settle();
    EXPECT_TRUE(ui->alignSimilarLinesBox->isChecked());
    EXPECT_EQ(g_file.n_effective_lines, 9);
    ui->alignSimilarLinesBox->click();
    EXPECT_EQ(g_file.n_effective_lines, 7);
    EXPECT_EQ(ui->changeMenu->itemAtIndex(1)->tag(), 6);
}

TEST_F(AppTest, SplittingBigPairsHasItsPlaceInThePanel)
{
    start({});
    EXPECT_TRUE(ui->splitBigPairsBox->isChecked()) << "on by default";
    ui->splitBigPairsBox->click();
    EXPECT_EQ(ql_prefs_get_split_big_pairs(), 0);
    start({});
    EXPECT_FALSE(ui->splitBigPairsBox->isChecked()) << "read back at the next start";
    ui->splitBigPairsBox->click();
    EXPECT_EQ(ql_prefs_get_split_big_pairs(), 1);
}

TEST_F(AppTest, FailedComparisonsAreToldNotShownAsEqual)
{
    // Binary files are a verdict, which the title gives: no alert.
    struct Case {
        std::string left, right;
        const char *ending;
        bool alert;
    } cases[] = {
        {file("b1.bin", std::string("\0\1\2x", 4)), file("b2.bin", std::string("\0\1\3y", 4)), "(binary files differ)",
         false},
        {file("t.txt", "a\n"), dir.path().toStdString() + "/<b>sub", "(comparison failed)", true},
    };
    ASSERT_TRUE(QDir(dir.path()).mkdir("<b>sub"));
    for (const Case &c : cases) {
        start({c.left, c.right});
        EXPECT_TRUE(title().ends_with(c.ending)) << title();
        QMessageBox *box = ui->pickFilesResponder->alert();
        if (!c.alert) {
            EXPECT_EQ(box, nullptr) << c.ending;
            continue;
        }
        ASSERT_NE(box, nullptr) << c.ending;
        EXPECT_EQ(box->text(), "Unable to compare the files");
        EXPECT_FALSE(box->informativeText().isEmpty());
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->buttons().size(), 1);
        EXPECT_TRUE(box->isVisible());
        for (QLabel *label : box->findChildren<QLabel *>()) {
            if (!label->text().isEmpty()) {
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
            }
        }
    }
    EXPECT_NE(ui->pickFilesResponder->alert()->informativeText().indexOf("<b>sub"), -1);
}

TEST(PlainText, OutsideTextsAreShownAsTheyAre)
{
    struct Case {
        std::string in;
        const char *plain; // UTF-8
    } cases[] = {
        {"a<b>&amp;", "a<b>&amp;"},
        // A TAB reads as a space (svn's labels), a backslash as itself.
        {"tab\there", "tab here"},
        {"file.txt\t(revision 1)", "file.txt (revision 1)"},
        {"C:\\old", "C:\\old"},
        {"new\nline\r", "new\\nline\\r"},
        {"bell\x07", "bell\\x07"},
        {"\xE2\x80\xAE" "evil", "\\u202Eevil"},
        {"\xE2\x81\xA6x\xE2\x81\xA9", "\\u2066x\\u2069"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"bad\xFF\xC3", "bad\\xFF\\xC3"},
        {"\xC0\xAF", "\\xC0\\xAF"}, // overlong
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"}, // surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        // Invisible ones are shown; what reads like an escape stays as written.
        {"a\xE2\x80\x8B" "b\xEF\xBB\xBF", "a\\u200Bb\\uFEFF"},
        {"a\\tb", "a\\tb"},
        {"\\x41\xC2\x85", "\\x41\\u0085"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ql_plain_text(c.in).toStdString(), c.plain) << c.in;
    EXPECT_EQ(ql_menu_text("R&D\t").toStdString(), "R&&D ");
    EXPECT_EQ(ql_title_text("a[*]b").toStdString(), "a[*][*]b");
    EXPECT_EQ(ql_cut_utf8("ab\xC3\xA9", 3), "ab");
    EXPECT_EQ(ql_cut_utf8("ab\xC3\xA9", 4), "ab\xC3\xA9");
    EXPECT_EQ(ql_cut_utf8("abc\xFF\xFF", 4), "abc\xFF");
}

TEST_F(AppTest, NamesReachTheWindowsAsPlainText)
{
    const std::string name = "<b>R&D\t\xE2\x80\xAE[*]\xFF";
    const std::string l = file(name, "a\n");
    start({"-L", name, "-L", "right", l, file("r.txt", "b\n")});
    const std::string shown = "<b>R&D \\u202E[*]\\xFF";
    // The window system shows the placeholder-like "[*]" as itself.
    ui->diffWindow->show();
    EXPECT_EQ(ui->diffWindow->windowHandle()->title().toStdString(),
              "Quillon: <b>R&D \\u202E[*]\\xFF <-> right (1 difference)");
    EXPECT_EQ(ui->leftFileName->currentText().toStdString(),
              ql_plain_text(l).toStdString());
    EXPECT_EQ(ui->leftFileName->path(), l) << "the shown text still stands for the path's own bytes";
    EXPECT_EQ(g_file.f1_path, l);
    EXPECT_NE(ui->leftFileStats->text().toStdString().find(shown), std::string::npos);
    EXPECT_EQ(ui->leftFileStats->textFormat(), Qt::PlainText);
    // The recent list offers it the same way, and choosing it gives the path
    // (second: the right file was used after it).
    ui->leftFileName->reloadData();
    EXPECT_EQ(ui->leftFileName->itemText(1), ql_plain_text(l));
    ui->leftFileName->setPath("other");
    emit ui->leftFileName->activated(1);
    EXPECT_EQ(ui->leftFileName->path(), l);
    unlink(l.c_str()); // a name the temporary folder cannot remove by itself
}

TEST_F(AppTest, EveryShownNameStandsForOnePath)
{
    // "a<TAB>b" and "a b" read the same; "a\tb" is written as it is.
    const std::string tab = file("a\tb", "1\n");
    const std::string backslash = file("a\\tb", "2\n");
    const std::string space = file("a b", "3\n");
    start({tab, backslash});
    ql_prefs_file_add_recent(space.c_str());
    MyPathComboBox *box = ui->leftFileName;
    box->reloadData();
    ASSERT_EQ(box->count(), 3);
    // Each row chosen from the list gives its own file, whatever it reads like.
    std::map<std::string, int> row_of;
    for (int row = 0; row < box->count(); row++) {
        box->setEditText(QString());
        emit box->activated(row);
        EXPECT_EQ(ql_plain_text(box->path()), box->itemText(row));
        row_of[box->path()] = row;
    }
    ASSERT_EQ(row_of.size(), 3u);
    EXPECT_EQ(box->itemText(row_of[tab]), box->itemText(row_of[space]));
    EXPECT_EQ(box->itemText(row_of[backslash]).toStdString(), dir.path().toStdString() + "/a\\tb");
    // The field keeps the chosen row's own bytes while its text is unchanged.
    emit box->activated(row_of[tab]);
    EXPECT_EQ(box->currentText().toStdString(), dir.path().toStdString() + "/a b");
    EXPECT_EQ(box->path(), tab);
    // Typed text is the name as written, even where it reads like an escape.
    box->setEditText(QString::fromStdString(dir.path().toStdString() + "/a\\tb"));
    EXPECT_EQ(box->path(), backslash);
    emit box->activated(row_of[backslash]);
    box->setEditText(QString::fromStdString(dir.path().toStdString() + "/a b"));
    EXPECT_EQ(box->path(), space);
}

TEST_F(AppTest, SettingsRepaintEverythingThatShowsThem)
{
    startWith(kLeft3, kRight3);
    QCoreApplication::processEvents();
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                paints++;
            return false;
        }
    };
    std::vector<std::unique_ptr<PaintCounter>> counters;
    for (QWidget *w : {static_cast<QWidget *>(ui->diffView), static_cast<QWidget *>(ui->horzView),
                       static_cast<QWidget *>(ui->vertScroller)}) {
        counters.push_back(std::make_unique<PaintCounter>());
        w->installEventFilter(counters.back().get());
    }
    ui->colorBackgroundWell->setColor(QColor(0x20, 0x30, 0x40));
    emit ui->colorBackgroundWell->colorPicked();
    QCoreApplication::processEvents();
    for (const auto &c : counters)
        EXPECT_GT(c->paints, 0);
}

// A diff program that writes one difference and then never ends, telling
// its process id in a file.
struct EndlessProgram {
    explicit EndlessProgram(const QTemporaryDir &dir)
        : script(dir.path().toStdString() + "/endless-diff"), pidFile(dir.path().toStdString() + "/pid")
    {
        std::ofstream(script) << "#!/bin/sh\necho $$ > '" << pidFile
                              << "'\nprintf '1c1\\n< a\\n---\\n> b\\n'\nexec sleep 1000\n";
        chmod(script.c_str(), 0755);
        unlink(pidFile.c_str());
        diff_set_program(script.c_str());
    }
    ~EndlessProgram() { diff_set_program(nullptr); }

    // Whether it is still running, once it has started (the window's
    // events are handled meanwhile).
    bool running()
    {
        pid_t pid = 0;
        (void)QTest::qWaitFor([&] { return static_cast<bool>(std::ifstream(pidFile) >> pid) && pid > 0; },
                        qltest::k_hang_limit_ms);
        return pid > 0 && kill(pid, 0) == 0;
    }
    // Waits for it to end.
    bool ends()
    {
        return QTest::qWaitFor([&] { return !running(); }, qltest::k_hang_limit_ms);
    }
    std::string script, pidFile;
};

TEST_F(AppTest, ComparisonsRunInTheBackgroundAndCancelEndsThem)
{
    startWith(kLeft3, kRight3);
    const std::string shown = title();
    {
        EndlessProgram endless(dir);
        choose(&C::reloadDiff, false);
        MyCompareProgress *progress = ui->pickFilesResponder->progressView();
        ASSERT_NE(progress, nullptr);
        EXPECT_FALSE(progress->isVisible()) << "not before its delay";
        ASSERT_TRUE(endless.running());
        // The window keeps the comparison it had and answers meanwhile.
        EXPECT_TRUE(ui->pickFilesResponder->comparing());
        // After its delay the progress shows, and comes to tell what has
        // been done.
        // Amounts as the user's language writes them.
        const QString lines = QLocale().toString(4) + " lines", bytes = QLocale().formattedDataSize(24);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return progress->isVisible() && progress->label()->text().indexOf(lines) != -1
                    && progress->label()->text().indexOf(bytes) != -1;
            },
            qltest::k_hang_limit_ms))
            << progress->label()->text().toStdString() << "\nwanted " << lines.toStdString() << " and "
            << bytes.toStdString();
        EXPECT_EQ(title(), shown);
        EXPECT_EQ(g_file.n_diffs, 3);
        ui->diffView->jumpNextChange();
        EXPECT_EQ(ui->diffView->selectedLine(), 3);

        // Cancel ends the program; nothing of its run is shown.
        progress->cancelButton()->click();
        EXPECT_FALSE(ui->pickFilesResponder->comparing());
        EXPECT_FALSE(progress->isVisible());
        EXPECT_TRUE(endless.ends());
        QTest::qWait(50);
        EXPECT_EQ(title(), shown);
        EXPECT_EQ(g_file.n_diffs, 3);
    }
    {
        // Closing the window ends it too.
        EndlessProgram endless(dir);
        choose(&C::reverseFiles, false);
        ASSERT_TRUE(endless.running());
        ui->diffWindow->close();
        EXPECT_FALSE(ui->pickFilesResponder->comparing());
        EXPECT_TRUE(endless.ends());
    }
    {
        // A new comparison into a window that shows none: empty, under its title.
        EndlessProgram endless(dir);
        ui->compareButton->click();
        ASSERT_TRUE(endless.running());
        EXPECT_TRUE(ui->diffWindow->isVisible());
        EXPECT_TRUE(title().ends_with("(comparing\xE2\x80\xA6)")) << title();
        EXPECT_EQ(g_file.n_diffs, 0);
        ui->pickFilesResponder->cancelComparison();
        EXPECT_TRUE(title().ends_with("(comparison cancelled)")) << title();
        EXPECT_TRUE(endless.ends());
    }
    // The next run is an ordinary one.
    ui->compareButton->click();
    settle();
    EXPECT_TRUE(title().ends_with("(3 differences)")) << title();

    // Quitting (the interface goes) ends a run still going.
    EndlessProgram endless(dir);
    choose(&C::reloadDiff, false);
    ASSERT_TRUE(endless.running());
    ui.reset();
    EXPECT_TRUE(endless.ends());
}

// Escape and Ctrl+. press the Cancel of a comparison's progress, as a user
// expects of a progress with Cancel.
TEST_F(AppTest, EscapeAndCtrlPeriodCancelARunningComparison)
{
    startWith(kLeft3, kRight3);
    const std::string shown = title();
    QApplication::setActiveWindow(ui->diffWindow.get());
    for (const QKeyCombination key : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::CTRL | Qt::Key_Period)}) {
        EndlessProgram endless(dir);
        choose(&C::reloadDiff, false);
        ASSERT_TRUE(endless.running());
        MyCompareProgress *progress = ui->pickFilesResponder->progressView();
        ASSERT_NE(progress, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return progress->isVisible(); }, qltest::k_hang_limit_ms));
        QTest::keyClick(ui->diffView, key.key(), key.keyboardModifiers());
        EXPECT_FALSE(ui->pickFilesResponder->comparing()) << QKeySequence(key).toString().toStdString();
        EXPECT_FALSE(progress->isVisible());
        EXPECT_TRUE(endless.ends());
        EXPECT_EQ(title(), shown);
    }
}

// The keys are Cancel's only while it is shown: otherwise they are the
// window's as before.
TEST(CancelKeys, PressACancelShownAndLeaveTheKeysAloneOtherwise)
{
    QWidget window;
    auto *field = new QLineEdit(&window);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), &window);
    new MyCancelKeys(cancel);
    int pressed = 0;
    QObject::connect(cancel, &QPushButton::clicked, [&] { pressed++; });
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    QTest::keyClick(field, Qt::Key_Period, Qt::ControlModifier);
    EXPECT_EQ(pressed, 2);
    cancel->hide();
    QTest::keyClick(field, Qt::Key_Escape);
    QTest::keyClick(field, Qt::Key_Period, Qt::ControlModifier);
    EXPECT_EQ(pressed, 2);
    cancel->show();
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(pressed, 3);
}

TEST_F(AppTest, ReRunsInARowBuildOnTheOneOnItsWay)
{
    startWith("Abc\n", "aBC\n");
    // Both switched before either is shown: both count; the last run wins.
    choose(&C::ignoreCase, false);
    choose(&C::reverseFiles, false);
    settle();
    EXPECT_EQ(g_file.opts.ignore_case, 1);
    EXPECT_TRUE(g_file.f1_path.ends_with("right.txt"));
    EXPECT_TRUE(title().ends_with("(0 differences)")) << title();
    choose(&C::ignoreCase, false);
    choose(&C::ignoreCase, false);
    settle();
    EXPECT_EQ(g_file.opts.ignore_case, 1);
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0); // headless, also when tests are listed
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
