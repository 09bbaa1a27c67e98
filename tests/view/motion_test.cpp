// Moving the view with the wheel and the keys: rows per notch whatever the
// comparison's size, touchpad pixels, sideways scrolling, pages, top and
// bottom, and the two panes scrolled together.
#include <algorithm>
#include <string>

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "ql_prefs.h"
#include "scroll_steps.h"
#include "font_util.h"
#include "view_test_util.h"

using namespace qlview_test;

namespace {

class Motion : public ::testing::Test {
protected:
    void SetUp() override {
        reset_prefs();
        ql_prefs_set_scroll_together(0);
    }
    void TearDown() override {
        unload();
        reset_prefs();
        ql_prefs_set_scroll_together(0);
    }
};

void wheel(QWidget *w, QPoint angle, QPoint pixels = {}, Qt::KeyboardModifiers mods = {},
           QPointF at = QPointF(100, 100)) {
    QWheelEvent e(at, w->mapToGlobal(at), pixels, angle, Qt::NoButton, mods, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(w, &e);
}

void key(QWidget *w, int k, Qt::KeyboardModifiers mods = {}) {
    QKeyEvent e(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(w, &e);
}

// The top row as the next draw shows it (below 1: row 1).
int32_t top(ContentArea &area) {
    area.drawView();
    return std::max(area.view->m_view().effective_start, 1);
}

TEST(ScrollSteps, ValuesLandOnTheWantedRowAndColumn) {
    for (int32_t n_eff : {1002, 1000002, 4000002}) {
        for (int32_t row : {1, 2, 3, n_eff / 2, n_eff - 40, n_eff - 39}) {
            const float v = scroll_value_for_top_row(n_eff, 32, row);
            const int32_t got = std::max(scroll_top_row(n_eff, 32, v), 1); // 0 shows row 1
            if (row >= scroll_row_range(n_eff, 32))
                EXPECT_EQ(v, 1.0f);
            else
                EXPECT_EQ(got, row) << n_eff;
        }
    }
    EXPECT_EQ(scroll_value_for_top_row(1000002, 32, 0), 0.0f);
    EXPECT_EQ(scroll_value_for_top_row(12, 32, 5), 0.0f); // all rows fit
    for (int32_t col : {1, 7, 119, 120})
        EXPECT_EQ(scroll_first_column(200, 80, scroll_value_for_column(200, 80, col)), col);
    EXPECT_EQ(scroll_value_for_column(60, 80, 5), 0.0f); // nothing to scroll
}

// The value that shows a row keeps its aim of three rows above where a
// float can hold it, and in comparisons past 2^23 rows, where the draw
// pass's rounding would put the row above the top, makes it the top row.
TEST(ScrollSteps, TheValueThatShowsARowShowsItAtEverySize) {
    constexpr int32_t nl = 70;
    // As before where nothing rounds away: three rows above early on.
    EXPECT_FLOAT_EQ(scroll_value_to_show_row(1000, 40, 10), 7.0f / 958.0f);
    EXPECT_EQ(scroll_top_row(1000000, nl, scroll_value_to_show_row(1000000, nl, 1000)), 997);
    for (int32_t n_eff : {1000, 1000002, 8388700, 10033200, 40000000}) {
        const int32_t range = n_eff - nl - 2;
        auto shows = [&](int32_t row) {
            const float v = std::min(scroll_value_to_show_row(n_eff, nl, row), 1.0f);
            const int32_t t = std::max(scroll_top_row(n_eff, nl, v), 1);
            EXPECT_TRUE(t <= row && row <= t + nl - 2) << n_eff << " " << row << " top " << t;
        };
        for (int32_t row : {4, n_eff / 2, n_eff - nl, range + 3, n_eff - 1})
            shows(row);
        // Runs of rows past 2^23, where the plain quotient put some one above the top.
        for (int32_t from : {8388600, n_eff / 10 * 9})
            for (int32_t row = from; row < from + 64 && row < n_eff; ++row)
                shows(row);
    }
}

// A move of one row moves the top row: exactly one where every top row has
// a value, to the next that has one past 2^23 rows.
TEST(ScrollSteps, AMoveOfOneRowMovesAtEverySize) {
    constexpr int32_t nl = 70;
    for (int32_t n_eff : {1002, 1000002, 10033202, 40000000}) {
        auto at = [&](float v) { return std::max(scroll_top_row(n_eff, nl, v), 1); };
        const int32_t exact = n_eff < (1 << 23) ? 1 : 0;
        for (int32_t from : {n_eff / 2, n_eff / 10 * 9}) {
            for (int32_t k = 0; k < 8; ++k) {
                const int32_t top = at(scroll_value_for_top_row(n_eff, nl, from + k));
                for (int32_t d : {1, -1}) {
                    const int32_t got = at(scroll_value_for_move(n_eff, nl, top, top + d));
                    EXPECT_TRUE(got != top && (got - top) * d > 0 && (got - top) * d <= 4)
                        << n_eff << " " << top << " " << d << " got " << got;
                    if (exact) {
                        EXPECT_EQ(got, top + d);
                    }
                }
            }
        }
    }
}

TEST_F(Motion, ANotchMovesTheDesktopsLinesWhateverTheSize) {
    const int32_t lines_per_notch = QApplication::wheelScrollLines();
    for (int n : {100, 200000}) {
        load(lines(n), "");
        ContentArea area(800, 445);
        area.drawView();
        wheel(area.view, QPoint(0, -120));
        EXPECT_EQ(top(area), 1 + lines_per_notch) << n;
        wheel(area.view, QPoint(0, -240));
        EXPECT_EQ(top(area), 1 + 3 * lines_per_notch) << n;
        wheel(area.view, QPoint(0, 360));
        EXPECT_EQ(area.vert->floatValue(), 0.0f) << n;
        // Half notches of a fine wheel add up.
        wheel(area.view, QPoint(0, -60));
        wheel(area.view, QPoint(0, -60));
        EXPECT_EQ(top(area), 1 + lines_per_notch) << n;
        unload();
    }
}

TEST_F(Motion, TheWheelOverTheScrollersMovesRowsAndColumnsToo) {
    load(std::string(400, 'x') + "\n" + lines(100000), "");
    ContentArea area(1025, 445);
    area.drawView();
    wheel(area.vert, QPoint(0, -120), {}, {}, QPointF(5, 100));
    EXPECT_EQ(top(area), 1 + QApplication::wheelScrollLines());
    MyDiffHorzScroller *left = area.view->leftHorzScroller();
    wheel(left, QPoint(0, -120), {}, {}, QPointF(50, 5));
    area.drawView();
    EXPECT_GT(area.view->m_view().left_col_start, 0);
    EXPECT_LT(area.view->m_view().left_col_start, 40);
    EXPECT_EQ(top(area), 1 + QApplication::wheelScrollLines());
}

TEST_F(Motion, TouchpadPixelsMoveRowsOfTheirHeight) {
    load(lines(1000), "");
    ContentArea area(800, 445);
    area.drawView();
    wheel(area.view, QPoint(0, -120), QPoint(0, -24)); // line height 12
    EXPECT_EQ(top(area), 3);
    wheel(area.view, QPoint(0, -30), QPoint(0, -6));
    EXPECT_EQ(top(area), 3);
    wheel(area.view, QPoint(0, -30), QPoint(0, -6));
    EXPECT_EQ(top(area), 4);
    // The end is as far as it goes.
    wheel(area.view, QPoint(0, -120000), QPoint(0, -1000000));
    EXPECT_EQ(area.vert->floatValue(), 1.0f);
}

TEST_F(Motion, SidewaysWheelAndShiftWheelScrollThePaneUnderThePointer) {
    load(std::string(400, 'x') + "\n", "1c1\n< " + std::string(400, 'x') + "\n---\n> " +
                                            std::string(400, 'y') + "\n");
    ContentArea area(1025, 445);
    area.drawView();
    MyQuickDrawView *v = area.view;
    const float right_x = float(v->width()) * 0.75f;
    wheel(v, QPoint(-120, 0));
    area.drawView();
    const int32_t step = v->m_view().left_col_start;
    EXPECT_GT(step, 0);
    EXPECT_EQ(v->m_view().right_col_start, 0);
    wheel(v, QPoint(0, -120), {}, Qt::ShiftModifier, QPointF(right_x, 100));
    area.drawView();
    EXPECT_EQ(v->m_view().right_col_start, step);
    EXPECT_EQ(v->m_view().left_col_start, step);
    EXPECT_EQ(area.vert->floatValue(), 0.0f);
}

TEST_F(Motion, ShiftWheelTakesThePaneFromTheDrawPassSplit) {
    // Just right of the split, with line numbers on, is the right pane.
    ql_prefs_set_show_linenos(1);
    load(std::string(400, 'x') + "\n", "1c1\n< " + std::string(400, 'x') + "\n---\n> " +
                                            std::string(400, 'y') + "\n");
    for (int width : {1025, 1024, 641}) {
        ContentArea area(width, 445);
        area.drawView();
        MyQuickDrawView *v = area.view;
        const float split = float(v->width() / 2);
        EXPECT_EQ(v->sideAt(split - 1.0f), QD_SIDE_LEFT) << width;
        EXPECT_EQ(v->sideAt(split), QD_SIDE_RIGHT) << width;
        wheel(v, QPoint(0, -120), {}, Qt::ShiftModifier, QPointF(split + 5.0f, 100));
        area.drawView();
        EXPECT_GT(v->m_view().right_col_start, 0) << width;
        EXPECT_EQ(v->m_view().left_col_start, 0) << width;
    }
}

TEST_F(Motion, ColumnsOfLinesWiderThan32BitsAndThanAFloatTellsApart) {
    // Widths as lines of 140 000 000 tabs (and more) at tab width 16 measure;
    // the keys at the far end stay there, and step back by whole columns.
    for (int64_t longest : {int64_t{INT32_MAX}, int64_t{2240000001}, int64_t{9000000000}}) {
        load("\t\t\tx\n", "1c1\n< \t\t\tx\n---\n> \t\ty\n");
        g_file.longest_left = longest;
        g_file.longest_right = longest;
        for (int width : {60, 800}) {
            ContentArea area(width, 300);
            MyQuickDrawView *v = area.view;
            area.drawView();
            const int64_t end = std::max<int64_t>(longest - v->m_view().num_cols, 0);
            v->leftHorzScroller()->setFloatValue(1.0f);
            v->rightHorzScroller()->setFloatValue(1.0f);
            area.drawView();
            EXPECT_EQ(v->m_view().left_col_start, end) << longest << " " << width;
            for (int i = 0; i < 3; ++i)
                key(v, Qt::Key_Right);
            area.drawView();
            EXPECT_EQ(v->m_view().left_col_start, end) << longest << " " << width;
            EXPECT_EQ(v->m_view().right_col_start, end) << longest << " " << width;
            key(v, Qt::Key_Left);
            key(v, Qt::Key_Left);
            area.drawView();
            EXPECT_EQ(v->m_view().left_col_start, std::max<int64_t>(end - 8, 0)) << longest;
            EXPECT_EQ(v->paneColumn(QD_SIDE_RIGHT), std::max<int64_t>(end - 8, 0)) << longest;
        }
    }
}

TEST_F(Motion, TheLastCharacterOfAVeryWideLineShowsAtTheScrollersEnd) {
    // 32 000 000 columns of tabs, then "END": far past what a float value
    // tells apart and what the text routine holds from the line's start.
    ql_prefs_set_tab_width(16);
    const std::string wide = std::string(2000000, '\t') + "END";
    load(wide + "\n", "");
    ContentArea area(800, 300);
    MyQuickDrawView *v = area.view;
    area.drawView();
    // Where the last three columns before the pane's cut lie: tabs at first,
    // "END" at the scroller's end (the line's terminator is its last column).
    const int cw = text_font_metrics(10).column;
    const int nc = v->m_view().num_cols;
    const QRect row2(8 + (nc - 4) * cw + 1, 2 * 12 - 10 + 1, 3 * cw - 2, 12);
    const uint32_t bg = uint32_t(ql_prefs_get_color_background());
    EXPECT_FALSE(has_ink_of(area.drawView(), row2, bg, 0));
    v->leftHorzScroller()->setFloatValue(1.0f);
    EXPECT_TRUE(has_ink_of(area.drawView(), row2, bg, 0));
    EXPECT_EQ(v->m_view().left_col_start, diff_get_longest_line_on_left(&g_file) -
                                              v->m_view().num_cols);
    key(v, Qt::Key_Left); // "END" four columns on, into the cut
    EXPECT_FALSE(has_ink_of(area.drawView(), row2, bg, 0));
    EXPECT_EQ(v->m_view().left_col_start, diff_get_longest_line_on_left(&g_file) -
                                              v->m_view().num_cols - 4);
}

TEST_F(Motion, CtrlWheelAsksForZoomSteps) {
    load(lines(100), "");
    ContentArea area(800, 445);
    int asked = 0;
    QObject::connect(area.view, &MyQuickDrawView::zoomRequested, [&](int s) { asked += s; });
    wheel(area.view, QPoint(0, 240), {}, Qt::ControlModifier);
    wheel(area.view, QPoint(0, -120), {}, Qt::ControlModifier);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(area.vert->floatValue(), 0.0f);
}

TEST_F(Motion, PageHomeEndAndArrowKeys) {
    load(std::string(300, 'x') + "\n" + lines(998), ""); // 1000 rows, 32 in view
    ContentArea area(1025, 445);
    area.drawView();
    MyQuickDrawView *v = area.view;
    key(v, Qt::Key_PageDown);
    EXPECT_EQ(top(area), 32);
    key(v, Qt::Key_PageDown);
    EXPECT_EQ(top(area), 63);
    key(v, Qt::Key_PageUp);
    EXPECT_EQ(top(area), 32);
    EXPECT_EQ(v->selectedLine(), -1); // no selection, none made
    for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        key(v, Qt::Key_End, mods);
        EXPECT_EQ(area.vert->floatValue(), 1.0f);
        key(v, Qt::Key_Home, mods);
        EXPECT_EQ(area.vert->floatValue(), 0.0f);
    }
    key(v, Qt::Key_Right);
    key(v, Qt::Key_Right);
    area.drawView();
    EXPECT_EQ(v->m_view().left_col_start, 8);
    key(v, Qt::Key_Left);
    area.drawView();
    EXPECT_EQ(v->m_view().left_col_start, 4);
    // Existing keys keep their meaning: the menus' keys never reach the view.
    key(v, Qt::Key_Down);
    EXPECT_EQ(v->selectedLine(), -1);
}

TEST_F(Motion, TheSelectionFollowsPagesWithinTheRows) {
    load(lines(99), ""); // 100 rows, 32 in view
    ContentArea area(800, 445);
    area.drawView();
    MyQuickDrawView *v = area.view;
    v->scrollToLine(5);
    key(v, Qt::Key_PageDown);
    EXPECT_EQ(v->selectedLine(), 36);
    for (int i = 0; i < 4; ++i)
        key(v, Qt::Key_PageDown);
    EXPECT_EQ(v->selectedLine(), 100);
    key(v, Qt::Key_PageUp);
    EXPECT_EQ(v->selectedLine(), 69);
    for (int i = 0; i < 4; ++i)
        key(v, Qt::Key_PageUp);
    EXPECT_EQ(v->selectedLine(), 1);
}

TEST_F(Motion, RevealingBringsRowsAndColumnsIntoViewOnlyWhenOutOfIt) {
    load(std::string(300, 'x') + "\n" + lines(998), "");
    ContentArea area(1025, 445); // 32 rows, 80 columns
    area.drawView();
    MyQuickDrawView *v = area.view;
    v->revealRow(20);
    EXPECT_EQ(v->selectedLine(), 20);
    EXPECT_EQ(area.vert->floatValue(), 0.0f) << "in view: no scrolling";
    v->revealRow(500);
    EXPECT_EQ(v->selectedLine(), 500);
    const int32_t t = top(area);
    EXPECT_TRUE(t <= 500 && 500 < t + 31) << t;
    v->revealColumns(QD_SIDE_LEFT, 10, 20);
    area.drawView();
    EXPECT_EQ(v->m_view().left_col_start, 0);
    v->revealColumns(QD_SIDE_LEFT, 200, 210);
    area.drawView();
    const int32_t first = v->m_view().left_col_start;
    EXPECT_TRUE(first <= 200 && 210 <= first + 80) << first;
    EXPECT_EQ(v->m_view().right_col_start, 0);
}

TEST_F(Motion, PanesScrollTogetherOnlyWhenAsked) {
    // Left lines of 300 columns, right ones of 200.
    load(std::string(300, 'x') + "\n", "1c1\n< " + std::string(300, 'x') + "\n---\n> " +
                                           std::string(200, 'y') + "\n");
    ContentArea area(1025, 445); // 80 columns
    area.drawView();
    MyQuickDrawView *v = area.view;
    v->leftHorzScroller()->performPart(QL_SCROLLER_INCREMENT_PAGE);
    area.drawView();
    EXPECT_GT(v->m_view().left_col_start, 0);
    EXPECT_EQ(v->m_view().right_col_start, 0);

    ql_prefs_set_scroll_together(1);
    v->leftHorzScroller()->performPart(QL_SCROLLER_INCREMENT_LINE);
    area.drawView();
    EXPECT_EQ(v->m_view().right_col_start, v->m_view().left_col_start);
    // Past the right pane's end it stops at its last column.
    v->leftHorzScroller()->setFloatValue(1.0f);
    v->followPane(QD_SIDE_LEFT);
    area.drawView();
    EXPECT_EQ(v->m_view().left_col_start, diff_get_longest_line_on_left(&g_file) - 80);
    EXPECT_EQ(v->m_view().right_col_start, diff_get_longest_line_on_right(&g_file) - 80);
    v->rightHorzScroller()->performPart(QL_SCROLLER_DECREMENT_PAGE);
    area.drawView();
    EXPECT_EQ(v->m_view().left_col_start, v->m_view().right_col_start);
}

} // namespace
