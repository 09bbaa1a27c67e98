// View state derived by the draw pass, scroll steps, layout of the content
// area, navigation, clicks and keys.
#include <cmath>
#include <string>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "ql_prefs.h"
#include "view_test_util.h"

using namespace qlview_test;

namespace {

// Wraps each ViewState test in reset preferences and leaves no comparison loaded, because both are
// global and would carry over into the next test. The clean-up stands in TearDown since googletest
// runs it even when an ASSERT leaves the test body early. SetUp does not unload, so a test that
// needs the state without a comparison calls unload itself.
class ViewState : public ::testing::Test {
protected:
    void SetUp() override { reset_prefs(); }
    void TearDown() override {
        unload();
        reset_prefs();
    }
};

TEST_F(ViewState, NewViewHasNoSelectionAndNoneTexts) {
    unload();
    ContentArea area;
    MyQuickDrawView *v = area.view;
    EXPECT_EQ(v->selectedLine(), -1);
    EXPECT_STREQ(v->selectedLeftLine(), "(none)");
    EXPECT_STREQ(v->selectedRightLine(), "(none)");
    const view_state_t &m = v->m_view();
    EXPECT_EQ(m.num_lines + m.effective_line + m.effective_start + m.num_cols + m.left_col_start +
                  m.right_col_start,
              0);
    for (MyDiffHorzScroller *s : {v->leftHorzScroller(), v->rightHorzScroller()}) {
        EXPECT_EQ(s->parentWidget(), v);
        EXPECT_EQ(s->floatValue(), 0.0f);
        EXPECT_EQ(s->knobProportion(), 0.25f);
    }
    // The bounds start at the view's own corner, whatever its place in the content area. 785 by
    // 555 is what 800 by 600 leaves after 15 for the vertical scroller and 45 for the lower pane.
    Rect r;
    v->getQuickDrawBoundsRect(&r);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.bottom, 555);
    EXPECT_EQ(r.right, 785);
}

// The expected tops fit the value times 69 (100 effective lines less 32 rows, plus 1), rounded to
// the nearest row: 0.5 gives 34.5 and so 35, and 1.0 gives 69.
TEST_F(ViewState, DrawPassDerivesRowsAndTopRow) {
    // Content 800 x 445: view height 400, text area 400 - 13 = 387, 32 rows.
    struct Case {
        float value;
        int32_t effective_start;
    } cases[] = {{0.0f, 0}, {0.5f, 35}, {1.0f, 69}};
    load(lines(98), "");
    ContentArea area(800, 445);
    for (const Case &c : cases) {
        // The value is set before the pass because drawView is what turns it into effective_start;
        // until then the state still describes the previous drawing.
        area.vert->setFloatValue(c.value);
        area.drawView();
        EXPECT_EQ(area.view->m_view().num_lines, 32);
        EXPECT_EQ(area.view->m_view().effective_start, c.effective_start) << c.value;
        EXPECT_TRUE(area.vert->isEnabled());
        EXPECT_FLOAT_EQ(area.vert->knobProportion(), 32.0f / 100.0f);
        EXPECT_EQ(area.vert->floatValue(), c.value); // the pass never moves a scroller
    }
}

// The proportion is rows in view over effective lines and is not capped: 33 / 11 = 3. Code that
// reads it must not take 1 as its upper limit.
TEST_F(ViewState, KnobProportionOfAShortComparisonIsAboveOne) {
    load(lines(9), ""); // 10 rows, n_effective_lines 11
    ContentArea area(800, 458); // view 413: (400 + 5) / 12 = 33 rows
    area.drawView();
    EXPECT_EQ(area.view->m_view().num_lines, 33);
    EXPECT_FLOAT_EQ(area.vert->knobProportion(), 3.0f);
}

TEST_F(ViewState, ColumnsAndHorizontalOffsets) {
    // Pane width (W - 15) / 2 - 1, in columns of the text font, less 4.
    const int cw = text_font_metrics(10).column;
    struct Case {
        int width, pane;
        int beyond; // widest left line (terminator counted) less the columns
        float value;
        int32_t left_col_start;
        bool enabled;
    } cases[] = {
        {601, 292, -14, 0.0f, 0, false},
        {1025, 504, 40, 0.5f, 20, true},
        {1025, 504, -20, 0.0f, 0, false},
        {1025, 504, -20, 0.5f, -10, false}, // shorter than the pane: negative
    };
    for (const Case &c : cases) {
        // Integer division drops a partly visible column before the 4 are taken off. With a column
        // 6 pixels wide, 504 / 6 - 4 = 80, so 40 beyond makes a longest line of 120.
        const int32_t num_cols = c.pane / cw - 4, longest = num_cols + c.beyond;
        load(std::string(size_t(longest - 1), 'x') + "\ny\n", "");
        ASSERT_EQ(diff_get_longest_line_on_left(&g_file), longest);
        ContentArea area(c.width, 445);
        area.view->leftHorzScroller()->setFloatValue(c.value);
        area.drawView();
        EXPECT_EQ(area.view->m_view().num_cols, num_cols) << c.width;
        // The offset is the value times the columns that do not fit: 0.5 * 40 = 20. It is not
        // clamped when the line is shorter than the pane, so 0.5 * -20 gives -10, although the
        // scroller is disabled then.
        EXPECT_EQ(area.view->m_view().left_col_start, c.left_col_start) << longest;
        EXPECT_EQ(area.view->leftHorzScroller()->isEnabled(), c.enabled) << longest;
        EXPECT_FLOAT_EQ(area.view->leftHorzScroller()->knobProportion(),
                        float(num_cols) / float(longest));
        unload();
    }
}

// The frames of the 800 x 600 example, in the content area's bottom-left
// coordinates (x, y, w, h) for the pane, view and vertical scroller, and in
// the view's own top-left coordinates for the horizontal scrollers.
TEST_F(ViewState, LayoutOf800By600) {
    struct Frame {
        double x, y, w, h;
    };
    // Turns a bottom-left frame into Qt's top-left one by measuring from the other edge: the pane
    // at y 0 with height 45 lands at 600 - 0 - 45 = 555. The 600 is the content height, so the
    // helper holds for this size only, and the horizontal scrollers' frames must not go through
    // it.
    auto top_left = [](Frame f) { return QRectF(f.x, 600 - f.y - f.h, f.w, f.h); };
    struct Case {
        int show_linenos;
        Frame left, right;
    } cases[] = {
        {0, {0, 540, 391.5, 15}, {394.5, 540, 391.5, 15}},
        {1, {40, 540, 351.5, 15}, {434.5, 540, 351.5, 15}}, // each after its pane's gutter
    };
    load(lines(5), "");
    ContentArea area(800, 600);
    for (const Case &c : cases) {
        // Showing line numbers moves each horizontal scroller 40 to the right and takes the same
        // 40 off its width, 391.5 to 351.5, so its right end stays put. The same area is used for
        // both cases, which shows that a changed preference takes effect at the next pass.
        ql_prefs_set_show_linenos(c.show_linenos);
        area.drawView(); // the pass lays the content out first
        EXPECT_EQ(QRectF(area.pane->geometry()), top_left({0, 0, 800, 45}));
        EXPECT_EQ(QRectF(area.view->geometry()), top_left({0, 45, 785, 555}));
        EXPECT_EQ(area.vert->frame(), top_left({785, 62, 15, 540}));
        // Half of the view's odd width is fractional, so these frames are compared as QRectF; an
        // integer geometry could not hold 391.5.
        EXPECT_EQ(area.view->leftHorzScroller()->frame(),
                  QRectF(c.left.x, c.left.y, c.left.w, c.left.h));
        EXPECT_EQ(area.view->rightHorzScroller()->frame(),
                  QRectF(c.right.x, c.right.y, c.right.w, c.right.h));
    }
}

// No drawing is asked for between the resize and the checks, so the layout has to follow from the
// resize itself. The content is shown first because Qt holds back the resize event of a hidden
// widget until it is shown. The scroller width is 985 / 2 - 1 = 491.5, and its y is 655 - 15 =
// 640.
TEST_F(ViewState, LayoutFollowsEveryResizeOfTheContentArea) {
    ContentArea area(800, 600);
    area.content->show();
    area.content->resize(1000, 700);
    EXPECT_EQ(area.view->geometry(), QRect(0, 0, 985, 655));
    EXPECT_EQ(area.pane->geometry(), QRect(0, 655, 1000, 45));
    EXPECT_EQ(area.view->leftHorzScroller()->frame(), QRectF(0, 640, 491.5, 15));
}

// A scroller part worked at a value, and the value it leaves.
struct Step {
    const char *name;
    // A negative count stands for no comparison loaded at all, which differs from an empty one.
    int left_lines;   // identical left lines (n_effective_lines = this + 2)
    int part;
    float before, after;
};

// Has no set-up of its own, unlike ViewState, so the test body resets the preferences and unloads
// the comparison itself.
class VerticalSteps : public ::testing::TestWithParam<Step> {};

TEST_P(VerticalSteps, MoveTheValue) {
    const Step &c = GetParam();
    reset_prefs();
    if (c.left_lines >= 0)
        load(lines(c.left_lines), "");
    else
        unload();
    ContentArea area(800, 445); // 32 rows
    // Page steps depend on the number of rows in view, which a new view holds as 0 until a pass
    // has run. The starting value is set after that, just before the part is worked.
    area.drawView();
    area.vert->setFloatValue(c.before);
    if (c.part == QL_SCROLLER_KNOB) {
        // Plays a drag through the slider's own interface: the position is moved while the slider
        // is down, as under a held mouse button. The position is a whole number between 0 and the
        // maximum, hence the scaling and rounding of the wanted fraction.
        area.vert->setSliderDown(true);
        area.vert->setSliderPosition(int(std::lround(c.after * area.vert->maximum())));
        area.vert->setSliderDown(false);
    } else {
        area.vert->performPart(c.part);
    }
    EXPECT_EQ(area.vert->hitPart(), c.part);
    EXPECT_NEAR(area.vert->floatValue(), c.after, 1e-6) << c.name;
    unload();
}

// A page is the rows in view less 5, over the effective lines less the rows: (32 - 5) / (100 - 32)
// = 27/68. A line is 1 over the effective lines. With 20 left lines, 22 effective lines fit in 32
// rows, that divisor would be negative, and a fixed 0.2 is expected instead. The tests are named
// by index because googletest allows only letters, digits and underscores in such names.
INSTANTIATE_TEST_SUITE_P(
    Table, VerticalSteps,
    ::testing::Values(
        Step{"page down clamps at 1", 98, QL_SCROLLER_INCREMENT_PAGE, 0.8f, 1.0f},
        Step{"page up by 27/68", 98, QL_SCROLLER_DECREMENT_PAGE, 0.5f, 0.5f - 27.0f / 68.0f},
        Step{"line down by 1/100", 98, QL_SCROLLER_INCREMENT_LINE, 0.5f, 0.51f},
        Step{"line up clamps at 0", 98, QL_SCROLLER_DECREMENT_LINE, 0.005f, 0.0f},
        Step{"page when everything fits: 0.2", 20, QL_SCROLLER_INCREMENT_PAGE, 0.1f, 0.3f},
        Step{"line with no comparison: 0.1", -1, QL_SCROLLER_INCREMENT_LINE, 0.0f, 0.1f},
        Step{"knob drag stores the position", 98, QL_SCROLLER_KNOB, 0.7f, 0.3f}),
    [](const ::testing::TestParamInfo<Step> &p) { return "step" + std::to_string(p.index); });

// A page is the columns in view over that side's longest line: 80 / 200 = 0.4 on the left, but 80
// / 5 = 16 on the right, so one page there clamps at the end. A line step is 1/80 on both sides,
// from the columns in view and not from the longest line.
TEST_F(ViewState, HorizontalStepsUseTheirSidesLongestLine) {
    // Left longest 200 columns; pane 504 wide: 80 columns. Right longest 5.
    const std::string wide(199, 'x');
    load(wide + "\ny\n", "1c1\n< " + wide + "\n---\n> abc\n");
    ASSERT_EQ(diff_get_longest_line_on_left(&g_file), 200);
    ASSERT_EQ(diff_get_longest_line_on_right(&g_file), 5);
    ContentArea area(1025, 445);
    area.drawView();
    // Pins the column width that the expected steps rest on: 504 / 6 - 4 = 80. With another font
    // width the test stops here and not at a puzzling step value.
    ASSERT_EQ(area.view->m_view().num_cols, 80);
    MyDiffHorzScroller *left = area.view->leftHorzScroller();
    MyDiffHorzScroller *right = area.view->rightHorzScroller();
    struct Case {
        MyDiffHorzScroller *s;
        int part;
        float before, after;
    } cases[] = {
        {left, QL_SCROLLER_INCREMENT_PAGE, 0.1f, 0.5f},
        {left, QL_SCROLLER_INCREMENT_LINE, 0.5f, 0.5125f},
        {left, QL_SCROLLER_DECREMENT_LINE, 0.005f, 0.0f},
        {right, QL_SCROLLER_DECREMENT_PAGE, 1.0f, 0.0f}, // 80 / 5 per page
        {right, QL_SCROLLER_INCREMENT_LINE, 0.0f, 0.0125f},
    };
    for (const Case &c : cases) {
        c.s->setFloatValue(c.before);
        c.s->performPart(c.part);
        EXPECT_NEAR(c.s->floatValue(), c.after, 1e-6) << (c.s == left ? "left " : "right ")
                                                      << c.part;
    }
    EXPECT_NEAR(area.vert->floatValue(), 0.0f, 0.0f); // other scrollers untouched
}

// Differences whose first rows are 5, 20 and 40: removals of left lines 3,
// 18 and 38 of 50.
const char k_three_diffs[] = "4d3\n< line 3\n19d17\n< line 18\n39d36\n< line 38\n";

// Next picks the first difference that starts below the selection, or the last one if there is
// none; previous picks the nearest above, or the first one. Neither wraps round: next from 40
// stays at 40, and previous from 2 goes down to 5. Left line n, counted from 1, stands on row n +
// 1 because row 1 is blank, so "4d3" starts at row 5.
TEST_F(ViewState, ChangeNavigation) {
    struct Case {
        const char *diff;
        int32_t selected;
        bool next; // jumpNextChange, else jumpPrevChange
        int32_t expected;
    } cases[] = {
        {"4d3\n< line 3\n", -1, true, 5}, {"4d3\n< line 3\n", 3, true, 5},
        {"4d3\n< line 3\n", 7, true, 5},  {"4d3\n< line 3\n", -1, false, 5},
        {"4d3\n< line 3\n", 3, false, 5}, {"4d3\n< line 3\n", 7, false, 5},
        {k_three_diffs, 20, true, 40},    {k_three_diffs, 20, false, 5},
        {k_three_diffs, 40, true, 40},    {k_three_diffs, 50, true, 40},
        {k_three_diffs, 2, false, 5},
    };
    for (const Case &c : cases) {
        load(lines(50), c.diff);
        ContentArea area(800, 445);
        area.view->m_view().selected_line = c.selected;
        EXPECT_TRUE(area.view->canJumpNextChange());
        EXPECT_TRUE(area.view->canJumpPrevChange());
        if (c.next)
            area.view->jumpNextChange();
        else
            area.view->jumpPrevChange();
        EXPECT_EQ(area.view->selectedLine(), c.expected)
            << c.selected << (c.next ? " next" : " prev");
        unload();
    }
    load(lines(50), "");
    ContentArea area(800, 445);
    // With no differences both jumps must leave the selection at -1 and not fall back to some row.
    EXPECT_FALSE(area.view->canJumpNextChange());
    EXPECT_FALSE(area.view->canJumpPrevChange());
    area.view->jumpNextChange();
    area.view->jumpPrevChange();
    EXPECT_EQ(area.view->selectedLine(), -1);
}

TEST_F(ViewState, LineNavigation) {
    load(lines(98), ""); // n_effective_lines 100
    ContentArea area(800, 445);
    MyQuickDrawView *v = area.view;
    int changes = 0;
    QObject::connect(v, &MyQuickDrawView::selectionChanged, [&] { ++changes; });
    EXPECT_FALSE(v->canJumpPrevLine());
    EXPECT_TRUE(v->canJumpNextLine());
    // With nothing selected, the first row that holds a line: row 2.
    v->jumpNextLine();
    EXPECT_EQ(v->selectedLine(), 2);
    EXPECT_EQ(changes, 1);
    area.drawView();
    ASSERT_NE(v->selectedLeftLine(), nullptr);
    // Building the string from bytes stops at the first zero byte, so the expected text is the
    // first left line alone and not the whole file.
    EXPECT_EQ(std::string(v->selectedLeftLine()), std::string(g_file.bytes));
    v->jumpPrevLine();
    EXPECT_EQ(v->selectedLine(), 1);
    v->jumpPrevLine();
    EXPECT_EQ(v->selectedLine(), 0);
    v->jumpNextLine(); // row 0 is no row either
    EXPECT_EQ(v->selectedLine(), 2);
    // The upper limit is n_effective_lines itself: from 99 one more step reaches 100, and there
    // canJumpNextLine turns false.
    v->m_view().selected_line = 99;
    EXPECT_TRUE(v->canJumpNextLine());
    v->jumpNextLine();
    EXPECT_EQ(v->selectedLine(), 100);
    EXPECT_FALSE(v->canJumpNextLine());
    EXPECT_TRUE(v->canJumpPrevLine());
    // Two empty files: no row holds a line, nothing is selected.
    load("", "");
    v->m_view().selected_line = -1;
    v->jumpNextLine();
    EXPECT_EQ(v->selectedLine(), -1);
}

// The value is (row - 3) / (effective lines - rows in view - 2), here 1000 - 40 - 2 = 958. The
// draw pass scales by 961 instead, so the row on top can differ from the one aimed at: 497/958 *
// 961 is about 498.6 and gives 499, while 7/958 * 961 is about 7.02 and gives 7.
TEST_F(ViewState, ScrollToLineAimsThreeRowsAbove) {
    load(lines(998), ""); // n_effective_lines 1000
    ContentArea area(800, 540); // view 495: (482 + 5) / 12 = 40 rows
    area.drawView();
    ASSERT_EQ(area.view->m_view().num_lines, 40);
    struct Case {
        int32_t row;
        float value;
        int32_t top;
    } cases[] = {{10, 7.0f / 958.0f, 7}, {3, 0.0f, 0}, {500, 497.0f / 958.0f, 499}};
    for (const Case &c : cases) {
        // Row 3 follows row 10, so its expected 0 also shows that the value is moved back up and
        // not merely left alone.
        area.view->scrollToLine(c.row);
        EXPECT_EQ(area.view->selectedLine(), c.row);
        EXPECT_FLOAT_EQ(area.vert->floatValue(), c.value);
        area.drawView();
        EXPECT_EQ(area.view->m_view().effective_start, c.top) << c.row;
    }
    unload();
    load(lines(28), ""); // n_effective_lines 30 with 40 rows: R = -12
    area.drawView();
    area.vert->setFloatValue(0.25f);
    // When the divisor is not positive there is nowhere to scroll to: the row is selected and the
    // value stays as it was, 0.25.
    area.view->scrollToLine(12);
    EXPECT_FALSE(area.vert->isEnabled());
    EXPECT_EQ(area.vert->floatValue(), 0.25f);
    EXPECT_EQ(area.view->selectedLine(), 12);
}

// The row is the top row plus the whole 12-pixel rows above the pointer: 35 + 130 / 12 = 45. At
// the very top effective_start is 0 but the first row is 1, so y 13 gives 1 + 1 = 2.
TEST_F(ViewState, ClickSelectsTheRowUnderThePointer) {
    load(lines(98), "");
    ContentArea area(800, 445);
    struct Case {
        float value;
        double y;
        int32_t row;
    } cases[] = {{0.5f, 0, 35},  {0.5f, 11.9, 35}, {0.5f, 12, 36},
                 {0.5f, 130, 45}, {0.0f, 13, 2},   {0.0f, 5, 1}};
    for (const Case &c : cases) {
        area.vert->setFloatValue(c.value);
        area.drawView();
        area.view->mouseDown(QPointF(300, c.y));
        EXPECT_EQ(area.view->selectedLine(), c.row) << c.value << " " << c.y;
        EXPECT_EQ(area.vert->floatValue(), c.value); // a click does not scroll
    }
    // Sent as a real event to cover the path through Qt as well. The stored click position drops
    // the fraction, 123.7 to 123, and with the value still 0 from the last case y 40 gives row 1 +
    // 3 = 4.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(123.7, 40.2), QPointF(123.7, 40.2),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area.view, &press);
    EXPECT_EQ(area.view->mouseClickX(), 123);
    EXPECT_EQ(area.view->mouseClickY(), 40);
    EXPECT_EQ(area.view->selectedLine(), 4);
}

// A click is not limited to rows that exist: y 231 is 19 whole rows down, so row 20 is selected
// although there are only 10. The texts change only when a pass draws the selected row, so those
// of row 3 remain.
TEST_F(ViewState, ClickPastTheLastRowHighlightsNothingAndKeepsTheTexts) {
    load(lines(9), "");
    ContentArea area(800, 445);
    area.view->m_view().selected_line = 3;
    area.drawView();
    ASSERT_STREQ(area.view->selectedLeftLine(), "line 1");
    area.view->mouseDown(QPointF(10, 19 * 12 + 3)); // the 20th row position
    EXPECT_EQ(area.view->selectedLine(), 20);
    QImage img = area.drawView();
    EXPECT_STREQ(area.view->selectedLeftLine(), "line 1");
    for (int y = 0; y < 530; ++y)
        ASSERT_NE(rgb_at(img, 300, y), 0xffffffu) << y;
}

TEST_F(ViewState, KeysAreConsumedAndChangeNothing) {
    load(lines(98), "");
    ContentArea area(800, 445);
    area.view->m_view().selected_line = 7;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, "");
    // A new event counts as accepted, so it is ignored first; otherwise the check below would pass
    // even if the view did nothing with it.
    key.ignore();
    QApplication::sendEvent(area.view, &key);
    EXPECT_TRUE(key.isAccepted());
    EXPECT_EQ(area.view->selectedLine(), 7);
    EXPECT_EQ(area.vert->floatValue(), 0.0f);
}

TEST_F(ViewState, ArrowOfTheVerticalScrollerReachesTheView) {
    load(lines(98), "");
    ContentArea area(800, 445);
    area.drawView();
    area.vert->performPart(QL_SCROLLER_INCREMENT_LINE);
    EXPECT_FLOAT_EQ(area.vert->floatValue(), 0.01f);
    // Without the outlet nothing moves it by a step.
    area.vert->setDiffView(nullptr);
    area.vert->performPart(QL_SCROLLER_INCREMENT_LINE);
    EXPECT_FLOAT_EQ(area.vert->floatValue(), 0.01f);
}

TEST_F(ViewState, HorizontalScrollerAsItsOwnTargetForwardsToItsDiffView) {
    load(std::string(199, 'x') + "\ny\n", "");
    ContentArea area(1025, 445);
    area.drawView();
    // Must be declared after area: it is then destroyed first and leaves its parent, whereas the
    // parent would otherwise delete an object that lives on the stack.
    MyDiffHorzScroller own(area.content.get());
    own.setDiffView(area.view);
    own.performPart(QL_SCROLLER_INCREMENT_LINE); // counts as the right side
    EXPECT_FLOAT_EQ(own.floatValue(), 0.0125f);
}

// Press and release are sent back to back, before the event loop can run, so a held scroller part
// does not start repeating and one click makes one step. The release names the left button as its
// cause but no button as still down.
void click(QWidget *w, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

TEST_F(ViewState, ClicksOnTheVerticalScrollerStepAsTheViewSays) {
    load(lines(98), ""); // 100 rows and 32 in view: a page is 27/68
    ContentArea area(800, 445);
    area.content->show();
    area.drawView();
    const QRectF slot = area.vert->rectForPart(QL_SCROLLER_KNOB_SLOT);
    ASSERT_GT(slot.height(), 100);
    // At value 0 the knob fills about the first third of the slot, 32/100, so a point 5 pixels
    // from the slot's end lies on the free track.
    click(area.vert, QPointF(7, slot.bottom() - 5)); // the track below the knob
    EXPECT_EQ(area.vert->hitPart(), QL_SCROLLER_INCREMENT_PAGE);
    EXPECT_FLOAT_EQ(area.vert->floatValue(), 27.0f / 68.0f);
    click(area.vert, QPointF(7, area.vert->height() - 3)); // the arrow at the end
    EXPECT_EQ(area.vert->hitPart(), QL_SCROLLER_INCREMENT_LINE);
    EXPECT_FLOAT_EQ(area.vert->floatValue(), 27.0f / 68.0f + 0.01f);
    // Reaching an end through the slider's own action is reported as a knob move, so the value is
    // taken as it stands and no step is added.
    area.vert->triggerAction(QAbstractSlider::SliderToMaximum); // "Bottom" of its menu
    EXPECT_EQ(area.vert->hitPart(), QL_SCROLLER_KNOB);
    EXPECT_EQ(area.vert->floatValue(), 1.0f);
}

// Counts the paint events a widget receives.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on; true would swallow the painting that is being
        // counted.
        return false;
    }
};

TEST_F(ViewState, AShownWindowIsDrawnAndThenLeftAlone) {
    load(lines(98), "4d3\n< line 3\n");
    ContentArea area;
    PaintCounter counter;
    area.view->installEventFilter(&counter);
    area.content->show();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    // Without at least one painting the comparison below would hold trivially, 0 against 0. The
    // filter is installed before show so that the first painting counts too.
    ASSERT_GE(counter.paints, 1);
    const int settled = counter.paints;
    for (int i = 0; i < 100; ++i)
        QApplication::processEvents();
    EXPECT_EQ(counter.paints, settled); // a drawing never asks for the next one
    // Shows that the count can still rise, so the quiet spell before it was not due to a view that
    // had stopped painting.
    area.view->scrollWheel(-1);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    EXPECT_GT(counter.paints, settled);
}

} // namespace
