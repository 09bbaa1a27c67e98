/*
 * Searches the rows of g_file for the typed text and brings the match into view. Changing the
 * text, the case box or the pane only sends new marking settings to the view through highlight;
 * Return, Previous and Next go through find, which moves the view. find keeps no position of its
 * own: it starts from the view's selected row, or from the rows in view when no valid row is
 * selected.
 */
#include "MyFindBar.h"

#include <algorithm>
#include <climits>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "MyQuickDrawView.h"
#include "diff_rows.h"
#include "ql_prefs.h"
#include "ql_text.h"

namespace {

// The columns the bytes from..to-1 of a text take as the pane draws it
// (from and to at the edges of characters, as a match's are); counted, not
// laid out, so a line of any length costs no more than its reading.
std::pair<int64_t, int64_t> columns_of(const char *text, int32_t length, int32_t from, int32_t to)
{
    // An empty span, or one outside the text, gives {0, 0}. Otherwise both ends are counted from
    // the start of the text, because the width of a tab depends on the column where it begins.
    if (from < 0 || to > length || to <= from)
        return {0, 0};
    const int32_t tab = ql_prefs_get_tab_width();
    return {text_columns(text, size_t(from), tab), text_columns(text, size_t(to), tab)};
}

} // namespace

MyFindBar::MyFindBar(QWidget *parent) : QToolBar(QStringLiteral("Find"), parent)
{
    setMovable(false);
    addWidget(new QLabel(QStringLiteral("Find: "), this));
    field_ = new QLineEdit(this);
    field_->setClearButtonEnabled(true);
    field_->setMinimumWidth(240);
    addWidget(field_);
    match_case_ = new QCheckBox(QStringLiteral("Match case"), this);
    addWidget(match_case_);
    sides_ = new QComboBox(this);
    sides_->addItem(QStringLiteral("Both panes"), int(DIFF_FIND_BOTH));
    sides_->addItem(QStringLiteral("Left pane"), int(DIFF_FIND_LEFT));
    sides_->addItem(QStringLiteral("Right pane"), int(DIFF_FIND_RIGHT));
    addWidget(sides_);
    addAction(QStringLiteral("Previous"), this, [this] { findPrevious(); });
    addAction(QStringLiteral("Next"), this, [this] { findNext(); });
    status_ = new QLabel(this);
    status_->setTextFormat(Qt::PlainText);
    status_->setMinimumWidth(160);
    addWidget(status_);
    addAction(QStringLiteral("Close"), this, [this] { closeBar(); });

    // The field needs the filter for Return, Escape and Copy. The bar has it too, so that an
    // Escape its other controls leave unhandled still closes it.
    field_->installEventFilter(this);
    installEventFilter(this);
    connect(field_, &QLineEdit::textChanged, this, [this] {
        // A message about the last search says nothing about the new text.
        status_->clear();
        highlight();
    });
    connect(match_case_, &QCheckBox::toggled, this, [this] { highlight(); });
    connect(sides_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { highlight(); });
    hide();
}

void MyFindBar::openBar()
{
    // Shown before highlight is called, which sends the typed text only while the bar is visible
    // and a default qd_find_t otherwise.
    show();
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
    highlight();
}

void MyFindBar::closeBar()
{
    hide();
    status_->clear();
    if (diffView) {
        diffView->setFindHighlight({});
        diffView->setFocus(Qt::OtherFocusReason);
    }
}

int32_t MyFindBar::findNext() { return find(1); }
int32_t MyFindBar::findPrevious() { return find(-1); }

void MyFindBar::highlight()
{
    if (!diffView)
        return;
    qd_find_t f;
    if (isVisible()) {
        f.needle = field_->text().toStdString();
        f.match_case = match_case_->isChecked();
        f.sides = sides_->currentData().toInt();
    }
    diffView->setFindHighlight(f);
}

int32_t MyFindBar::find(int32_t direction)
{
    // A search asked for while the bar is hidden opens it and goes on with the text still in the
    // field.
    if (!isVisible())
        openBar();
    const std::string needle = field_->text().toStdString();
    if (needle.empty() || !diffView) {
        status_->clear();
        return -1;
    }
    const bool match_case = match_case_->isChecked();
    const int32_t sides = sides_->currentData().toInt();
    diff_file_t *f = &g_file;
    // Row 0 is left out of the search: 11 effective lines give the rows 1 to 10.
    const int32_t last = f->n_effective_lines - 1;
    const view_state_t &v = diffView->m_view();
    // From the selected row, or from the rows in view.
    int32_t at = v.selected_line;
    if (at < 1 || at > last)
        at = direction > 0 ? std::max(v.effective_start, 1) - 1 : std::max(v.effective_start, 1);
    int32_t row, wrapped = 0;
    if (direction > 0) {
        row = diff_find_row(f, needle, sides, match_case, at + 1, last, 1);
        // The second search takes the rest of the rows and the starting row itself, so a lone
        // match in the selected row is found again. With at 5 and last 10, forward covers 6 to 10,
        // then 1 to 5; backward covers 1 to 4, then 5 to 10.
        if (row < 0 && (row = diff_find_row(f, needle, sides, match_case, 1, at, 1)) >= 0)
            wrapped = 1;
    } else {
        row = diff_find_row(f, needle, sides, match_case, 1, at - 1, -1);
        if (row < 0 && (row = diff_find_row(f, needle, sides, match_case, at, last, -1)) >= 0)
            wrapped = 1;
    }
    if (row < 0) {
        status_->setText(QStringLiteral("Not found"));
        return -1;
    }
    status_->setText(!wrapped          ? QString()
                     : direction > 0 ? QStringLiteral("Went on from the top")
                                     : QStringLiteral("Went on from the bottom"));
    diffView->revealRow(row);
    // A match beyond the columns a pane shows brings them to it.
    diff_rows_t w;
    diff_row_t r;
    // diff_find_row gives only the row's number, so its texts are fetched here. If that fails, the
    // row has still been revealed and is still returned.
    if (diff_rows_seek(&w, f, row) && diff_rows_next(&w, &r)) {
        for (int32_t side : {int32_t(DIFF_FIND_LEFT), int32_t(DIFF_FIND_RIGHT)}) {
            // sides is a set of bits, so the choice of both panes passes this test for each side.
            if (!(sides & side))
                continue;
            const char *text = side == DIFF_FIND_LEFT ? r.left : r.right;
            const int32_t length = side == DIFF_FIND_LEFT ? r.left_length : r.right_length;
            const int32_t hit = diff_find_in_text(text, length, 0, needle, match_case);
            if (hit >= 0) {
                // Offsets are in bytes, with the end exclusive: a hit at 4 with a needle of 3
                // bytes passes 4 and 7.
                const auto cols = columns_of(text, length, hit, hit + int32_t(needle.size()));
                diffView->revealColumns(side == DIFF_FIND_LEFT ? QD_SIDE_LEFT : QD_SIDE_RIGHT,
                                        cols.first, cols.second);
                // The left pane is tried first, so a row that matches in both panes has only its
                // left match brought into view.
                break;
            }
        }
    }
    return row;
}

bool MyFindBar::eventFilter(QObject *watched, QEvent *event)
{
    // Copy in the field with nothing chosen there copies the row found.
    if (watched == field_ && event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy) && !field_->hasSelectedText()) {
        // A line edit would accept this event and keep the key for itself. Ignored and stopped
        // here, the key remains free for the window's Copy shortcut.
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == field_ && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            find(key->modifiers() & Qt::ShiftModifier ? -1 : 1);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            closeBar();
            return true;
        }
    }
    return QToolBar::eventFilter(watched, event);
}
