// Reading and moving through a comparison in the real windows: the find
// bar, go to line, copy, the text size, both panes together, and the small
// frictions of the file-choosing window and the preferences panel.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <string>
#include <vector>

#include "MyFindBar.h"
#include "MyGoToLineDialog.h"
#include "MyHorzCompareView.h"
#include "MyPathComboBox.h"
#include "MyPickFilesResponder.h"
#include "MyQuickDrawView.h"
#include "diff.h"
#include "diff_rows.h"
#include "interface.h"
#include "ql_prefs.h"
#include "app_test_util.h"

namespace {

// Rows: 1 blank, 2 alpha, 3 beta, 4 "alpha beta"/"ALPHA BETA", 5 gamma, 6 tail.
const char *const kLeft = "alpha\nbeta\nalpha beta\ngamma\n";
// Line n of either file stands on row n + 1, because row 1 is blank. The right file differs only
// in the capitals of its third line (row 4) and in an added fifth line (row 6), and the row
// numbers expected below rest on this.
const char *const kRight = "alpha\nbeta\nALPHA BETA\ngamma\ntail\n";

// Fixture for tests that need a finished comparison in an active window of known size. The tests
// address rows and pane positions directly, so start() leaves nothing pending before it returns.
class Reading : public qlapp_test::WindowsTest {
protected:
    // The diff window at a known size, active, drawn once.
    void start(std::vector<std::string> args) override
    {
        WindowsTest::start(std::move(args));
        // The tests look at rows and at g_file straight away, so the comparison has to be complete
        // before anything else is done.
        ui->pickFilesResponder->waitForComparison();
        ui->diffWindow->resize(900, 500);
        // Qt gives keyboard focus only to widgets of the active window; without this the
        // hasFocus() check and the window's shortcuts would fail.
        QApplication::setActiveWindow(ui->diffWindow.get());
        (void)ui->contentArea->grab();
    }

    void keys(QWidget *w, Qt::Key key, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(w, key, mods); }
    int32_t selected() const { return ui->diffView->selectedLine(); }
};

// Walks one search through both directions and both ends, then narrows it by case and pane. Each
// check depends on the row the previous one left selected, so the order matters.
TEST_F(Reading, FindBarGoesThroughTheMatchingRowsBothWays)
{
    startWith(kLeft, kRight);
    keys(ui->diffView, Qt::Key_F, Qt::ControlModifier);
    MyFindBar *bar = ui->findBar;
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->field()->hasFocus());
    bar->field()->setText(QStringLiteral("alpha"));
    // The highlight follows the text as soon as it is set, before any Return.
    EXPECT_EQ(ui->diffView->findHighlight().needle, "alpha");

    // With case ignored, "alpha" is on rows 2 and 4 only. Return goes 2, 4, then wraps to 2;
    // Shift+Return from 2 wraps back to 4; Shift+F3 and F3 then go to 2 and 4 without wrapping,
    // which also shows that the wrap message is cleared again.
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int32_t row;
        const char *status;
    } steps[] = {
        {Qt::Key_Return, {}, 2, ""},
        {Qt::Key_Return, {}, 4, ""},
        {Qt::Key_Return, {}, 2, "Went on from the top"},
        {Qt::Key_Return, Qt::ShiftModifier, 4, "Went on from the bottom"},
        {Qt::Key_F3, Qt::ShiftModifier, 2, ""},
        {Qt::Key_F3, {}, 4, ""},
    };
    for (const Step &s : steps) {
        keys(bar->field(), s.key, s.mods);
        EXPECT_EQ(selected(), s.row);
        EXPECT_EQ(bar->status()->text().toStdString(), s.status);
    }
    // Copy from the field copies the row found, unless text is chosen there.
    keys(bar->field(), Qt::Key_C, Qt::ControlModifier);
    // The last step left row 4 selected; a copied row is its left text, a newline and its right
    // text.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("alpha beta\nALPHA BETA"));
    bar->field()->selectAll();
    keys(bar->field(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("alpha"));

    // Case, and which pane: "BETA" is only on the right, in capitals.
    bar->field()->setText(QStringLiteral("BETA"));
    bar->matchCase()->setChecked(true);
    // The pane is looked up by its stored value, so the test does not depend on the order of the
    // entries in the list.
    bar->sides()->setCurrentIndex(bar->sides()->findData(int(DIFF_FIND_LEFT)));
    keys(bar->field(), Qt::Key_Return);
    EXPECT_EQ(bar->status()->text(), QStringLiteral("Not found"));
    EXPECT_EQ(selected(), 4) << "the selection stays";
    bar->sides()->setCurrentIndex(bar->sides()->findData(int(DIFF_FIND_RIGHT)));
    keys(bar->field(), Qt::Key_Return);
    // Row 4 is the only match and is already selected, so the search goes round and comes back to
    // it. Only the status text shows that a search took place.
    EXPECT_EQ(selected(), 4);
    EXPECT_EQ(bar->status()->text(), QStringLiteral("Went on from the top"));
    bar->matchCase()->setChecked(false);
    bar->sides()->setCurrentIndex(bar->sides()->findData(int(DIFF_FIND_BOTH)));
    keys(bar->field(), Qt::Key_Return);
    // With case ignored and both panes searched, rows 3 and 4 match; the next one after row 4 is
    // found by wrapping, which gives row 3.
    EXPECT_EQ(selected(), 3);

    keys(bar->field(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(ui->diffView->findHighlight().needle.empty());
}

TEST_F(Reading, FindReachesARowFarAwayAndScrollsToIt)
{
    std::string left;
    for (int i = 0; i < 5000; i++)
        left += "row " + std::to_string(i) + "\n";
    startWith(left, left + "needle\n");
    keys(ui->diffView, Qt::Key_F, Qt::ControlModifier);
    ui->findBar->field()->setText(QStringLiteral("needle"));
    keys(ui->findBar->field(), Qt::Key_Return);
    // Row 1 is blank and "row i" stands on row i + 2, so the last shared line, "row 4999", is on
    // row 5001 and the added needle on row 5002.
    EXPECT_EQ(selected(), 5002);
    (void)ui->contentArea->grab();
    const view_state_t &v = ui->diffView->m_view();
    EXPECT_GE(selected(), v.effective_start);
    // The visible rows are a half-open range: effective_start is in it, effective_start +
    // num_lines is the first row past it.
    EXPECT_LT(selected(), v.effective_start + v.num_lines);
}

TEST_F(Reading, GoToLineSelectsTheRowOfALineOfEitherFile)
{
    startWith(kLeft, kRight);
    keys(ui->diffView, Qt::Key_L, Qt::ControlModifier);
    MyGoToLineDialog *d = ui->goToLineDialog;
    ASSERT_TRUE(d->isVisible());
    EXPECT_EQ(d->lineBox()->maximum(), 4); // the left file's lines
    d->sideBox()->setCurrentIndex(d->sideBox()->findData(int(DIFF_FIND_RIGHT)));
    EXPECT_EQ(d->lineBox()->maximum(), 5);
    d->lineBox()->setValue(5);
    d->accept();
    EXPECT_EQ(selected(), 6);
    keys(ui->diffView, Qt::Key_L, Qt::ControlModifier);
    d->sideBox()->setCurrentIndex(d->sideBox()->findData(int(DIFF_FIND_LEFT)));
    d->lineBox()->setValue(3);
    d->accept();
    EXPECT_EQ(selected(), 4);
    // A dialog that is cancelled must leave the selection alone, even with another line number
    // typed in.
    keys(ui->diffView, Qt::Key_L, Qt::ControlModifier);
    d->lineBox()->setValue(1);
    d->reject();
    EXPECT_EQ(selected(), 4);
}

// Sends one mouse event straight to the widget. The buttons argument is the state after the event,
// so a release passes NoButton while a press and a drag pass LeftButton.
void mouse(QWidget *w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Copy prefers text chosen in the lower pane and falls back to the selected row; with neither, the
// clipboard is left untouched.
TEST_F(Reading, CopyTakesTheSelectedRowOrTheTextChosenInThePane)
{
    startWith(kLeft, kRight);
    QClipboard *clip = QApplication::clipboard();
    clip->setText(QStringLiteral("before"));
    keys(ui->diffView, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clip->text(), QStringLiteral("before")) << "nothing selected, nothing copied";

    // scrollToLine also selects the row, which is what the copy that follows relies on.
    ui->diffView->scrollToLine(4);
    keys(ui->diffView, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clip->text(), QStringLiteral("alpha beta\nALPHA BETA"));
    ui->diffView->scrollToLine(6); // an added row: no left text
    ui->copyItem->trigger();
    EXPECT_EQ(clip->text(), QStringLiteral("\ntail"));

    // In the pane: a drag over the right line from its start past its end.
    ui->diffView->scrollToLine(4);
    (void)ui->contentArea->grab();
    MyHorzCompareView *pane = ui->horzView;
    // In the pane, y 15 lies on the left file's line and y 35 on the right file's line below it.
    mouse(pane, QEvent::MouseButtonPress, QPointF(30, 35), Qt::LeftButton);
    mouse(pane, QEvent::MouseMove, QPointF(pane->width() - 5, 35), Qt::LeftButton);
    mouse(pane, QEvent::MouseButtonRelease, QPointF(pane->width() - 5, 35), Qt::NoButton);
    ASSERT_TRUE(pane->hasSelection());
    ui->copyItem->trigger();
    EXPECT_EQ(clip->text(), QStringLiteral("ALPHA BETA"));
    // Both lines, from the end of the right one up to the start of the left.
    mouse(pane, QEvent::MouseButtonPress, QPointF(pane->width() - 5, 35), Qt::LeftButton);
    // Dragging backwards gives the same text order as dragging forwards: left line first, then
    // right.
    mouse(pane, QEvent::MouseMove, QPointF(30, 15), Qt::LeftButton);
    mouse(pane, QEvent::MouseButtonRelease, QPointF(30, 15), Qt::NoButton);
    ui->copyItem->trigger();
    EXPECT_EQ(clip->text(), QStringLiteral("alpha beta\nALPHA BETA"));
    // A double click takes the whole line, not just the word under the pointer.
    QTest::mouseDClick(pane, Qt::LeftButton, {}, QPoint(60, 15));
    ui->copyItem->trigger();
    EXPECT_EQ(clip->text(), QStringLiteral("alpha beta"));
    // Another row: the choice goes with the texts it was made in.
    ui->diffView->scrollToLine(2);
    (void)ui->contentArea->grab();
    EXPECT_FALSE(pane->hasSelection());
    ui->copyItem->trigger();
    EXPECT_EQ(clip->text(), QStringLiteral("alpha\nalpha"));
}

// A lone UTF-16 surrogate is one unit no character stands for: one
// replacement character in the row's columns, in the lower pane and in what
// is copied, never stray Latin letters.
TEST_F(Reading, ALoneSurrogateIsOneReplacementCharacterEverywhere)
{
    // Little-endian UTF-16 with its byte order mark: a, the lone unit D800, b, newline. The length
    // is given because the text holds zero bytes, and the literals are split so that the letters a
    // and b are not read as further hex digits of the escape before them.
    startWith(std::string("\xff\xfe" "a\0" "\0\xd8" "b\0" "\n\0", 10), "a?b\n");
    const QString shown = QStringLiteral("a\uFFFDb");
    // Three columns, and the last line's newline and closing zero.
    EXPECT_EQ(diff_get_length_for_orig_line(&g_file, 0), 3 + 2);
    ui->diffView->scrollToLine(2);
    QClipboard *clip = QApplication::clipboard();
    ui->copyItem->trigger();
    EXPECT_EQ(clip->text(), shown + QStringLiteral("\na?b"));
    (void)ui->contentArea->grab();
    MyHorzCompareView *pane = ui->horzView;
    mouse(pane, QEvent::MouseButtonPress, QPointF(30, 15), Qt::LeftButton);
    mouse(pane, QEvent::MouseMove, QPointF(pane->width() - 5, 15), Qt::LeftButton);
    mouse(pane, QEvent::MouseButtonRelease, QPointF(pane->width() - 5, 15), Qt::NoButton);
    ASSERT_TRUE(pane->hasSelection());
    ui->copyItem->trigger();
    EXPECT_EQ(clip->text(), shown);
}

TEST_F(Reading, ZoomChangesTheStoredSizeWithinItsRange)
{
    startWith(kLeft, kRight);
    // The size starts at 10. Ctrl with the equals key enlarges as Ctrl with plus does, and Ctrl+0
    // goes back to 10.
    struct Step {
        Qt::Key key;
        int32_t size;
    } steps[] = {{Qt::Key_Plus, 11}, {Qt::Key_Equal, 12}, {Qt::Key_Minus, 11}, {Qt::Key_0, 10}};
    for (const Step &s : steps) {
        keys(ui->diffView, s.key, Qt::ControlModifier);
        EXPECT_EQ(ql_prefs_get_font_size(), s.size);
        EXPECT_EQ(ui->fontSizeField->text().toInt(), s.size) << "the panel shows it";
    }
    for (int i = 0; i < 40; i++)
        ui->zoomInItem->trigger();
    // Forty steps up from 10 would make 50; the size stops at 36.
    EXPECT_EQ(ql_prefs_get_font_size(), 36);
    // Qt counts 120 units for one wheel notch, so -240 is two notches down, one point each: 36
    // becomes 34.
    QWheelEvent e(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -240), Qt::NoButton,
                  Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(ui->diffView, &e);
    EXPECT_EQ(ql_prefs_get_font_size(), 34);
    start({}); // stored
    EXPECT_EQ(ql_prefs_get_font_size(), 34);
}

TEST_F(Reading, ScrollTogetherIsOneSettingInTheMenuAndThePanel)
{
    startWith(kLeft, kRight);
    EXPECT_FALSE(ui->scrollTogetherItem->isChecked());
    ui->scrollTogetherItem->trigger();
    EXPECT_EQ(ql_prefs_get_scroll_together(), 1);
    EXPECT_TRUE(ui->scrollTogetherBox->isChecked());
    ui->scrollTogetherBox->click();
    EXPECT_EQ(ql_prefs_get_scroll_together(), 0);
    // The signal is sent by hand, as opening the menu would send it, so that the check mark is
    // read in the state a user would see.
    emit ui->viewMenu->aboutToShow();
    EXPECT_FALSE(ui->scrollTogetherItem->isChecked());
}

TEST_F(Reading, ReturnInAPathFieldComparesWhenBothAreFilled)
{
    start({});
    const std::string l = file("l.txt", "a\n"), r = file("r.txt", "b\n");
    ui->leftFileName->setPath(l);
    // With one side empty, Return must not open the comparison window.
    ui->rightFileName->setPath("");
    keys(ui->leftFileName->lineEdit(), Qt::Key_Return);
    EXPECT_FALSE(ui->diffWindow->isVisible());
    ui->rightFileName->setPath(r);
    keys(ui->rightFileName->lineEdit(), Qt::Key_Return);
    ui->pickFilesResponder->waitForComparison();
    EXPECT_TRUE(ui->diffWindow->isVisible());
    EXPECT_EQ(g_file.f2_path, r);
}

TEST_F(Reading, RecentFilesComeMostRecentFirstAndMissingOnesAreMarked)
{
    const std::string a = file("a.txt", "a\n"), b = file("b.txt", "b\n");
    const std::string gone = dir.path().toStdString() + "/gone.txt";
    QDir().mkpath(dir.path() + "/config/quillon");
    // The entries are stored oldest first, so the expected order b, gone, a can only come from
    // sorting by atime. The temporary stream is closed at the end of this statement, before
    // start() runs.
    std::ofstream(dir.path().toStdString() + "/config/quillon/org.quillon.qlview.json")
        << R"({"recent_files": [{"name": ")" << a << R"(", "atime": 100}, {"name": ")" << gone
        << R"(", "atime": 200}, {"name": ")" << b << R"(", "atime": 300}]})";
    start({});
    MyPathComboBox *box = ui->leftFileName;
    box->reloadData();
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(0).toStdString(), b);
    // The list shows the mark; the field would take the path alone.
    const QModelIndex row1 = box->model()->index(1, 0);
    EXPECT_EQ(box->model()->data(row1, Qt::DisplayRole).toString().toStdString(),
              gone + MyComboBoxDataSource::kMissingMark);
    // In an editable combo box itemText reads the edit role, not the display role, which is why
    // the mark is absent here.
    EXPECT_EQ(box->itemText(1).toStdString(), gone);
    EXPECT_EQ(box->itemText(2).toStdString(), a);
    emit box->activated(1);
    EXPECT_EQ(box->path(), gone) << "choosing it gives the path alone";
}

TEST_F(Reading, PanelSaysWhyAValueWasNotTakenAndClosesWithItsKeys)
{
    start({});
    ui->fontSizeField->setText(QStringLiteral("40"));
    // setText does not emit editingFinished, so the test emits it. 40 is above the upper limit of
    // 36 and brings up a message, which the valid 12 then clears.
    emit ui->fontSizeField->editingFinished();
    EXPECT_FALSE(ui->fontSizeMessage->text().isEmpty());
    ui->fontSizeField->setText(QStringLiteral("12"));
    emit ui->fontSizeField->editingFinished();
    EXPECT_TRUE(ui->fontSizeMessage->text().isEmpty());
    ui->tabWidthField->setText(QStringLiteral("x"));
    emit ui->tabWidthField->editingFinished();
    EXPECT_FALSE(ui->tabWidthMessage->text().isEmpty());

    QWidget *panel = ui->prefsPanel.get();
    // The keys go to a field inside the panel, where the focus would be while typing. The first
    // round hides the panel, so each round shows and activates it again.
    for (QKeyCombination k : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W)}) {
        panel->show();
        QApplication::setActiveWindow(panel);
        keys(ui->fontSizeField, k.key(), k.keyboardModifiers());
        EXPECT_FALSE(panel->isVisible()) << k.key();
    }
}

TEST_F(Reading, FilePanelOpensInTheFolderOfTheFieldsPath)
{
    // An existing file gives its folder, and an existing folder gives itself. A path with missing
    // parts climbs to the nearest folder that exists, here from sub/missing/deeper.txt to sub. An
    // empty or relative path gives the home folder.
    const std::string d = dir.path().toStdString();
    file("f.txt", "x");
    QDir().mkpath(dir.path() + "/sub");
    const struct {
        std::string path, folder;
    } cases[] = {
        {d + "/f.txt", d},
        {d + "/sub", d + "/sub"},
        {d + "/sub/missing/deeper.txt", d + "/sub"},
        {"", QDir::homePath().toStdString()},
        {"relative.txt", QDir::homePath().toStdString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ql_panel_folder(c.path), c.folder) << c.path;
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The platform is read when QApplication is built, so it has to be set before that. The final
    // 0 keeps a platform already named in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Widgets need a QApplication, so it is built before the tests run and outlives them all.
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
