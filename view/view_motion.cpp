// Moving the diff view from the wheel and the keys: whole rows and columns,
// pages, top and bottom, and the two panes scrolled together on request.
#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>

#include "MyDiffHorzScroller.h"
#include "MyDiffVertScroller.h"
#include "MyHorzCompareView.h"
#include "MyQuickDrawView.h"
#include "ql_prefs.h"
#include "scroll_steps.h"

namespace {

// Columns one press of Left or Right moves.
constexpr int32_t k_key_columns = 4;
// A wheel notch, in eighths of a degree.
constexpr float k_notch = 120.0f;

// Takes the whole part out of an amount that gathers parts over events.
int32_t take_whole(float *amount) {
    // Truncation goes toward zero, so both directions gather alike: 2.75 gives 2 and leaves 0.75,
    // -1.25 gives -1 and leaves -0.25.
    const float whole = std::trunc(*amount);
    *amount -= whole;
    return int32_t(whole);
}

} // namespace

// Takes rows outside the range: anything up to 1 gives value 0 and anything past the end gives 1,
// which is how Home and End can pass 0 and INT32_MAX.
void MyQuickDrawView::scrollToTopRow(int32_t row) {
    if (!vertScroller)
        return;
    vertScroller->setFloatValue(
        scroll_value_for_top_row(g_file.n_effective_lines, m_view_.num_lines, row));
    update();
}

// Starts from the row the scroller's value shows now, not from a stored one, so a move made
// through the scroller itself is taken into account.
void MyQuickDrawView::scrollRows(int32_t rows) {
    if (!vertScroller || rows == 0)
        return;
    const int32_t n_eff = g_file.n_effective_lines;
    const int32_t nl = m_view_.num_lines;
    // Any top row below 1 shows row 1 at the top.
    const int32_t top = std::max(scroll_top_row(n_eff, nl, vertScroller->floatValue()), 1);
    // Added in 64 bits, so a large step can't overflow before it is clamped. From top row 1, a
    // step of -3 wants -2, which becomes 0 and shows the first row.
    const int64_t want = int64_t(top) + rows;
    vertScroller->setFloatValue(scroll_value_for_move(
        n_eff, nl, top, int32_t(std::clamp<int64_t>(want, 0, scroll_row_range(n_eff, nl)))));
    update();
}

// A page is one row less than the view holds, so a row of the old view stays in sight: 30 lines
// move 29. The selection moves by the same amount and stops at row 1 or the last row; a negative
// selected_line is left as it is.
void MyQuickDrawView::scrollPage(int32_t direction) {
    const int32_t page = std::max(m_view_.num_lines - 1, 1) * (direction < 0 ? -1 : 1);
    scrollRows(page);
    const int32_t sel = m_view_.selected_line;
    const int32_t last = g_file.n_effective_lines - 1;
    if (sel >= 0 && last >= 1) {
        setSelected(int32_t(std::clamp<int64_t>(int64_t(sel) + page, 1, last)));
        update();
        if (horzView)
            horzView->update();
    }
}

namespace {

int64_t longest_of(int32_t side) {
    return side == QD_SIDE_LEFT ? diff_get_longest_line_on_left(&g_file)
                                : diff_get_longest_line_on_right(&g_file);
}

} // namespace

// The remembered column counts only while the scroller's value, the longest line and the pane's
// width are all as setPaneColumn left them. A drag, a resize or a change of text makes the column
// come from the value again. Without the memory, neighbouring columns that share one float value
// on a very wide line could not be told apart.
int64_t MyQuickDrawView::paneColumn(int32_t side) const {
    const PaneColumn &p = pane_column_[side == QD_SIDE_LEFT ? 0 : 1];
    const MyDiffHorzScroller *s = side == QD_SIDE_LEFT ? leftHorzScroller_ : rightHorzScroller_;
    const int64_t longest = longest_of(side);
    const int32_t nc = m_view_.num_cols;
    if (p.set && p.value == s->floatValue() && p.longest == longest && p.num_cols == nc)
        return p.col;
    return scroll_first_column(longest, nc, s->floatValue());
}

void MyQuickDrawView::setPaneColumn(int32_t side, int64_t col) {
    PaneColumn &p = pane_column_[side == QD_SIDE_LEFT ? 0 : 1];
    MyDiffHorzScroller *s = side == QD_SIDE_LEFT ? leftHorzScroller_ : rightHorzScroller_;
    const int64_t longest = longest_of(side);
    const int32_t nc = m_view_.num_cols;
    s->setFloatValue(scroll_value_for_column(longest, nc, col));
    p.set = true;
    // Read back from the scroller instead of kept from the call, since paneColumn compares with
    // what the scroller holds.
    p.value = s->floatValue();
    p.longest = longest;
    p.num_cols = nc;
    // The value's own column where the value can tell it, else the column asked for.
    p.col = std::clamp<int64_t>(col, 0, std::max<int64_t>(longest - nc, 0));
    // At the start, or when the whole text fits, the remembered column is the one paneColumn would
    // work out from the value by itself.
    if (col <= 0 || longest - nc <= 0)
        p.col = scroll_first_column(longest, nc, p.value);
}

// `sides` is a set of bits, so one call can move both panes. Each stops at its own ends, and a
// pane whose text fits is passed over: from column 2, a step of -4 ends at 0.
void MyQuickDrawView::scrollColumns(int32_t sides, int32_t columns) {
    const int32_t nc = m_view_.num_cols;
    auto move = [&](int32_t side) {
        const int64_t longest = longest_of(side);
        if (longest - nc <= 0)
            return;
        const int64_t first = std::max<int64_t>(paneColumn(side), 0);
        setPaneColumn(side, std::clamp<int64_t>(first + columns, 0, longest - nc));
    };
    if (sides & QD_SIDE_LEFT)
        move(QD_SIDE_LEFT);
    if (sides & QD_SIDE_RIGHT)
        move(QD_SIDE_RIGHT);
    // With both sides moved the left pane leads, so under scrolling together the right one takes
    // the left one's column.
    followPane((sides & QD_SIDE_LEFT) ? QD_SIDE_LEFT : QD_SIDE_RIGHT);
    update();
}

// Copies the column itself, not the scroller's value, because the same value means different
// columns when the longest lines differ. setPaneColumn stops the other pane at its own end, and as
// it never calls back here, the two can't chase each other.
void MyQuickDrawView::followPane(int32_t side) {
    if (!ql_prefs_get_scroll_together())
        return;
    const int32_t other = side == QD_SIDE_LEFT ? QD_SIDE_RIGHT : QD_SIDE_LEFT;
    setPaneColumn(other, std::max<int64_t>(paneColumn(side), 0));
    update();
}

int32_t MyQuickDrawView::sideAt(float x) const {
    // The pane split of the draw pass.
    Rect bounds;
    getQuickDrawBoundsRect(&bounds);
    return x < float(qd_render_split_x(&bounds)) ? QD_SIDE_LEFT : QD_SIDE_RIGHT;
}

void MyQuickDrawView::scrollWheel(float deltaY) {
    // A positive delta goes toward the start. The remainder is shared with wheelEvent, so parts of
    // a row from both add up.
    wheel_rows_ -= deltaY;
    scrollRows(take_whole(&wheel_rows_));
}

void MyQuickDrawView::keyDown(QKeyEvent *event) {
    // Accepted before the key is looked at, so keys without a case here don't pass on to the
    // parent widget either.
    event->accept();
    // The mask drops the keypad flag, so arrows and paging keys that carry it still count as
    // plain.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                              Qt::MetaModifier);
    const bool plain = mods == Qt::NoModifier;
    const bool plain_or_ctrl = plain || mods == Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_PageDown:
        if (plain)
            scrollPage(1);
        break;
    case Qt::Key_PageUp:
        if (plain)
            scrollPage(-1);
        break;
    case Qt::Key_Home:
        if (plain_or_ctrl)
            scrollToTopRow(0);
        break;
    case Qt::Key_End:
        if (plain_or_ctrl)
            scrollToTopRow(INT32_MAX);
        break;
    case Qt::Key_Left:
        if (plain)
            scrollColumns(QD_SIDE_BOTH, -k_key_columns);
        break;
    case Qt::Key_Right:
        if (plain)
            scrollColumns(QD_SIDE_BOTH, k_key_columns);
        break;
    default: break;
    }
}

void MyQuickDrawView::wheelEvent(QWheelEvent *event) {
    event->accept();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    if (ctrl) {
        // Zoom gathers its own parts: four events of 30 make one step, and the first three emit
        // nothing. Returning here keeps a Ctrl wheel from scrolling as well.
        wheel_zoom_ += float(angle.y()) / k_notch;
        if (const int steps = take_whole(&wheel_zoom_))
            emit zoomRequested(steps);
        return;
    }
    const float line_height = float(ql_prefs_get_font_size() + 2);
    qd_render_t r;
    Rect bounds;
    getQuickDrawBoundsRect(&bounds);
    qd_render_init(&r, &bounds, &g_file, &m_view_, &intraline_cache_); // the text font, for its column width
    // At least 1, as the widths below are divided by it.
    const float column = float(std::max<int16_t>(TextWidth(" ", 0, 1), 1));

    // Rows and columns toward the end; a notch moves the desktop's number of
    // lines, and as far sideways; a touchpad moves as many pixels as it says.
    float rows, columns;
    if (!pixels.isNull()) {
        rows = -float(pixels.y()) / line_height;
        columns = -float(pixels.x()) / column;
    } else {
        // Turning the wheel down gives a negative angle, hence the sign: -120 at 3 lines a notch
        // is 3 rows. Sideways covers the same distance in pixels, so with a line height of 14 and
        // a column of 7 it is 6 columns.
        const float lines = float(QApplication::wheelScrollLines());
        rows = -float(angle.y()) / k_notch * lines;
        columns = -float(angle.x()) / k_notch * lines * line_height / column;
    }
    // Shift turns rows into columns only when the event has no sideways part of its own, which
    // would otherwise be overwritten.
    if ((event->modifiers() & Qt::ShiftModifier) && columns == 0.0f) {
        columns = rows * line_height / column;
        rows = 0.0f;
    }
    if (rows != 0.0f) {
        wheel_rows_ += rows;
        scrollRows(take_whole(&wheel_rows_));
    }
    if (columns != 0.0f) {
        wheel_columns_ += columns;
        // Only the pane under the pointer is moved directly; the other comes along through
        // followPane when the preference asks for it.
        if (const int32_t whole = take_whole(&wheel_columns_))
            scrollColumns(sideAt(float(event->position().x())), whole);
    }
}

void MyQuickDrawView::setFindHighlight(const qd_find_t &find) {
    find_ = find;
    update();
}

// A row already in view is just selected, so the text doesn't jump. With top row 10 and 30 lines,
// rows 10 to 38 stay put and row 39 goes through scrollToLine.
void MyQuickDrawView::revealRow(int32_t row) {
    const float v = vertScroller ? vertScroller->floatValue() : 0.0f;
    const int32_t top =
        std::max(scroll_top_row(g_file.n_effective_lines, m_view_.num_lines, v), 1);
    // The last row position may be cut by the bottom edge.
    if (row < top || row > top + m_view_.num_lines - 2) {
        scrollToLine(row);
        return;
    }
    setSelected(row);
    update();
    if (horzView)
        horzView->update();
}

// `end` is exclusive, and a run wholly in view moves nothing. In a pane of 80 columns, a run from
// 100 to 110 puts column 92 first; one from 100 to 178 would not fit from there, so 98 comes
// first.
void MyQuickDrawView::revealColumns(int32_t side, int64_t first, int64_t end) {
    const int32_t nc = m_view_.num_cols;
    const int64_t shown = std::max<int64_t>(paneColumn(side), 0);
    if (nc < 1 || (first >= shown && end <= shown + nc))
        return;
    // A little of what comes before, as long as the whole run fits.
    int64_t want = std::max<int64_t>(first - std::min(8, nc / 4), 0);
    if (end - want > nc)
        want = std::max<int64_t>(end - nc, 0);
    setPaneColumn(side, want);
    followPane(side);
    update();
}

// Returns true when the event was dealt with here, false for an object that is none of the three
// scrollers.
bool MyQuickDrawView::scrollerWheel(QObject *scroller, QWheelEvent *event) {
    if (scroller != vertScroller && scroller != leftHorzScroller_ && scroller != rightHorzScroller_)
        return false;
    if (scroller == vertScroller) {
        wheelEvent(event);
        return true;
    }
    // Over a pane's scroller the wheel moves that pane sideways.
    const QPoint angle = event->angleDelta();
    const QPoint pixels = event->pixelDelta();
    const bool sideways = angle.x() != 0 || pixels.x() != 0;
    // wheelEvent picks the pane by x, so the scroller's centre, in its parent's coordinates,
    // stands in for the pointer. A purely vertical turn has its y moved into x: an angle of (0,
    // -120) becomes (-120, 0).
    const QPointF at = static_cast<QWidget *>(scroller)->geometry().center();
    QWheelEvent moved(at, event->globalPosition(), sideways ? pixels : QPoint(pixels.y(), 0),
                      sideways ? angle : QPoint(angle.y(), 0), event->buttons(),
                      event->modifiers() & ~Qt::ShiftModifier, event->phase(), event->inverted());
    wheelEvent(&moved);
    // wheelEvent accepted only the copy, so the event that came in needs its own accept.
    event->accept();
    return true;
}
