/*
 * Carries out the Edit and View commands on the diff view, the lower pane, the find bar and the
 * comparison in g_file. Copy gets its text from copyText, which reads the selected row out of
 * g_file when the lower pane has no selection. Going to a line spans two methods: goToLine opens
 * the dialog, and lineChosen runs once it is accepted. Scrolling together and the text size are
 * stored preferences, so those commands start from the stored value and then bring the controls or
 * the view into line with it.
 */
#include "MyEditMenuController.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>

#include "MyFindBar.h"
#include "MyGoToLineDialog.h"
#include "MyHorzCompareView.h"
#include "MyPrefsController.h"
#include "MyQuickDrawView.h"
#include "diff_rows.h"
#include "ql_prefs.h"
#include "ql_text.h"

namespace {

// The text size's range and the size of a fresh start.
constexpr int32_t k_font_min = 4;
constexpr int32_t k_font_max = 36;
constexpr int32_t k_font_default = 10;

} // namespace

QString ql_text_from_bytes(const char *bytes, size_t length)
{
    QString out;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    size_t i = 0;
    // Each pass converts the longest valid stretch at once, then one byte that does not decode.
    // For the bytes 61 FF 62 the stretch ends at index 1, giving "a"; FF is added as U+00FF, i
    // becomes 2, and the next pass gives "b".
    while (i < length) {
        size_t run = i;
        size_t n;
        char32_t c;
        while (run < length && (n = static_cast<size_t>(ql_utf8_decode(bytes + run, length - run, &c))) > 0)
            run += n;
        out += QString::fromUtf8(bytes + i, qsizetype(run - i));
        if (run < length)
            out += QChar(char16_t(p[run++]));
        i = run;
    }
    return out;
}

QString MyEditMenuController::copyText() const
{
    if (horzView && horzView->hasSelection()) {
        const std::string chosen = horzView->selectedText();
        return ql_text_from_bytes(chosen.data(), chosen.size());
    }
    if (!diffView)
        return {};
    diff_rows_t w;
    diff_row_t r;
    if (!diff_rows_seek(&w, &g_file, diffView->selectedLine()) || !diff_rows_next(&w, &r))
        return {};
    // A side the row lacks is null and becomes an empty string, so a row with "x" on the left
    // alone is copied as "x", a line break and nothing after it.
    const QString left = r.left ? ql_text_from_bytes(r.left, size_t(r.left_length)) : QString();
    const QString right = r.right ? ql_text_from_bytes(r.right, size_t(r.right_length)) : QString();
    return left + QLatin1Char('\n') + right;
}

void MyEditMenuController::copy(QObject *)
{
    const QString text = copyText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void MyEditMenuController::find(QObject *)
{
    if (findBar)
        findBar->openBar();
}

void MyEditMenuController::findNext(QObject *)
{
    if (findBar)
        findBar->findNext();
}

void MyEditMenuController::findPrevious(QObject *)
{
    if (findBar)
        findBar->findPrevious();
}

void MyEditMenuController::goToLine(QObject *)
{
    if (!goToLineDialog)
        return;
    // Once per dialog: the chosen line goes to the view.
    if (!goToLineDialog->property("ql_connected").toBool()) {
        connect(goToLineDialog, &QDialog::accepted, this, &MyEditMenuController::lineChosen);
        goToLineDialog->setProperty("ql_connected", true);
    }
    goToLineDialog->ask();
}

void MyEditMenuController::lineChosen()
{
    // The dialog counts lines from 1 and the lookup from 0. A result below 1 is no row, and the
    // view then stays where it is.
    const int32_t row = diff_row_for_line(&g_file, goToLineDialog->side(), goToLineDialog->line() - 1);
    if (row >= 1 && diffView) {
        diffView->scrollToLine(row);
        diffView->setFocus(Qt::OtherFocusReason);
    }
}

void MyEditMenuController::toggleScrollTogether(QObject *sender)
{
    // A sender with no check mark flips the stored setting. A checkable item or a box has already
    // switched itself when its signal arrives, so its new state is taken as it is.
    bool on = ql_prefs_get_scroll_together() == 0;
    if (auto *item = qobject_cast<QAction *>(sender); item && item->isCheckable())
        on = item->isChecked();
    else if (auto *box = qobject_cast<QCheckBox *>(sender))
        on = box->isChecked();
    ql_prefs_set_scroll_together(on ? 1 : 0);
    showScrollTogether();
    if (diffView && on)
        diffView->followPane(QD_SIDE_LEFT);
}

void MyEditMenuController::showScrollTogether()
{
    const bool on = ql_prefs_get_scroll_together() != 0;
    if (scrollTogetherItem)
        scrollTogetherItem->setChecked(on);
    if (scrollTogetherBox)
        scrollTogetherBox->setChecked(on);
}

void MyEditMenuController::zoomIn(QObject *) { zoomBy(1); }
void MyEditMenuController::zoomOut(QObject *) { zoomBy(-1); }
void MyEditMenuController::zoomReset(QObject *) { setFontSize(k_font_default); }

void MyEditMenuController::zoomBy(int steps)
{
    // The sum is made in 64 bits so that it can't overflow before the clamp. At size 36 one step
    // up gives 37, clamped to 36, and setFontSize then returns without doing anything.
    const int64_t size = int64_t(ql_prefs_get_font_size()) + steps;
    setFontSize(int32_t(std::clamp<int64_t>(size, k_font_min, k_font_max)));
}

void MyEditMenuController::setFontSize(int32_t size)
{
    if (size == ql_prefs_get_font_size())
        return;
    // As the preferences panel would: its field, then its action.
    if (fontSizeField && prefsController) {
        fontSizeField->setText(QString::number(size));
        prefsController->editFontSize(fontSizeField);
    } else {
        ql_prefs_set_font_size(size);
        if (diffView)
            diffView->update();
    }
}
