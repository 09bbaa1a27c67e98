// Pixels of the draw pass and of the selected-line pane, at font size 10
// (row k's background spans y 12k-9 .. 12k+3) with the default colours.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "ql_prefs.h"
#include "view_test_util.h"

using namespace qlview_test;

namespace {

constexpr uint32_t k_bg = 0xbdc9d0;
constexpr uint32_t k_add = 0xb3ffb2;
constexpr uint32_t k_del = 0xffd8d5;
constexpr uint32_t k_change = 0x92ceee;
constexpr uint32_t k_grey = 0x666666;
constexpr uint32_t k_white = 0xffffff;

// Rows: 1 blank, 2 keep, 3 removed, 4 old|new, 5 keep2 (anchor), 6 added.
const char k_left[] = "keep\nremove\nold\nkeep2\n";
const char k_diff[] = "2d1\n< remove\n3c2\n< old\n---\n> new\n4a4\n> added\n";

int row_top(int k) { return 12 * k - 9; }

class Render : public ::testing::Test {
protected:
    void SetUp() override {
        reset_prefs();
        load(k_left, k_diff);
    }
    void TearDown() override {
        unload();
        reset_prefs();
    }
    ContentArea area; // 800 x 600: the view is 785 x 555
};

TEST_F(Render, RowBackgroundsByKindAcrossBothPanes) {
    struct Row {
        int k;
        uint32_t colour;
    } rows[] = {{1, k_bg}, {2, k_bg}, {3, k_del}, {4, k_change}, {5, k_bg}, {6, k_add}, {7, k_bg}};
    QImage img = area.drawView();
    for (const Row &r : rows) {
        for (int x : {200, 300, 600, 700}) {
            EXPECT_EQ(rgb_at(img, x, row_top(r.k) + 1), r.colour) << "row " << r.k << " x " << x;
            EXPECT_EQ(rgb_at(img, x, row_top(r.k) + 11), r.colour) << "row " << r.k;
            if (r.colour != k_bg) {
                EXPECT_EQ(rgb_at(img, x, row_top(r.k)), r.colour) << "row " << r.k;
            }
        }
    }
    // A coloured row reaches one pixel into an uncoloured next row, no further;
    // a coloured next row paints over it.
    EXPECT_EQ(rgb_at(img, 300, row_top(4) + 12), k_change);
    EXPECT_EQ(rgb_at(img, 300, row_top(3) + 12), k_change);
    EXPECT_EQ(rgb_at(img, 300, row_top(5) + 1), k_bg);
    EXPECT_EQ(rgb_at(img, 300, row_top(6) + 12), k_add);
    EXPECT_EQ(rgb_at(img, 300, row_top(6) + 13), k_bg);
    EXPECT_EQ(rgb_at(img, 300, row_top(3) - 1), k_bg);
    // From x 0 without the gutter.
    EXPECT_EQ(rgb_at(img, 1, row_top(3) + 5), k_del);
}

TEST_F(Render, TextsOfEachPane) {
    QImage img = area.drawView();
    const int left_x = 8, right_x = 392 + 8; // split_x = 785 / 2
    struct Pane {
        int k;
        bool left, right;
    } rows[] = {{1, false, false}, {2, true, true}, {3, true, false},
                {4, true, true},   {5, true, true}, {6, false, true}};
    for (const Pane &p : rows) {
        int top = row_top(p.k) + 1;
        uint32_t bg = rgb_at(img, 300, top + 5);
        EXPECT_EQ(has_ink(img, QRect(left_x, top, 40, 10), bg), p.left) << "row " << p.k;
        EXPECT_EQ(has_ink(img, QRect(right_x, top, 40, 10), bg), p.right) << "row " << p.k;
        EXPECT_FALSE(has_ink(img, QRect(2, top, left_x - 3, 10), bg)) << "row " << p.k;
    }
}

TEST_F(Render, SelectedRowGetsAWhiteFrameOverItsBackground) {
    area.view->m_view().selected_line = 4;
    QImage img = area.drawView();
    const int top = row_top(4), bottom = top + 11; // frame bottom = top + line height
    for (int x : {100, 300, 500, 700}) {
        EXPECT_EQ(rgb_at(img, x, top), k_white);
        EXPECT_EQ(rgb_at(img, x, bottom), k_white);
        EXPECT_EQ(rgb_at(img, x, bottom + 1), k_change); // the background's extra pixel
    }
    EXPECT_EQ(rgb_at(img, 300, top + 5), k_change);
    // The frame's left edge at x 0 lies under the view's grey frame.
    EXPECT_EQ(rgb_at(img, 0, top + 5), k_grey);
    EXPECT_EQ(rgb_at(img, 1, top + 5), k_change);
}

TEST_F(Render, DividerFrameAndNoGutter) {
    QImage img = area.drawView();
    const int split_x = 392, y = 300;
    EXPECT_EQ(rgb_at(img, split_x - 2, y), k_bg);
    for (int x = split_x - 1; x <= split_x + 1; ++x)
        EXPECT_EQ(rgb_at(img, x, y), k_grey) << x;
    EXPECT_EQ(rgb_at(img, split_x + 2, y), k_bg);
    // The frame: bounds 785 x (555 - 13), less 2 at the bottom.
    EXPECT_EQ(rgb_at(img, 0, y), k_grey);
    EXPECT_EQ(rgb_at(img, 784, y), k_grey);
    EXPECT_EQ(rgb_at(img, 200, 0), k_grey);
    EXPECT_EQ(rgb_at(img, 200, 539), k_grey);
    EXPECT_EQ(rgb_at(img, 200, 538), k_bg);
    EXPECT_EQ(rgb_at(img, 20, y), k_bg); // no gutter
}

TEST_F(Render, GutterCellsNumbersAndCorner) {
    ql_prefs_set_show_linenos(1);
    area.view->m_view().selected_line = 2; // left line 0, numbered 1
    QImage img = area.drawView();
    const int split_x = 785 / 2; // both panes begin with a gutter
    EXPECT_EQ(rgb_at(img, split_x - 1, 300), k_grey);
    EXPECT_EQ(rgb_at(img, split_x - 2, 300), k_bg);
    // Gutter in the background colour (blue 0xd0d0 is above 0xcccb), separator at 38 and 39.
    EXPECT_EQ(rgb_at(img, 20, 300), k_bg);
    EXPECT_EQ(rgb_at(img, 38, 300), k_grey);
    EXPECT_EQ(rgb_at(img, 39, 300), k_grey);
    EXPECT_EQ(rgb_at(img, 40, row_top(3) + 5), k_del); // backgrounds start at x 40
    EXPECT_EQ(rgb_at(img, 37, row_top(3) + 5), k_bg);
    // The selected row's cell is black over x 0..39 with a white number;
    // others show grey numbers right-aligned in four columns from x 8.
    const int sel_top = row_top(2);
    EXPECT_EQ(rgb_at(img, 2, sel_top), 0u);
    EXPECT_EQ(rgb_at(img, 40, sel_top + 5), k_white); // the frame starts after the gutter
    EXPECT_EQ(rgb_at(img, 41, sel_top + 5), k_bg);
    EXPECT_EQ(rgb_at(img, 39, sel_top + 11), 0u);
    EXPECT_NE(rgb_at(img, 39, sel_top + 12), 0u);
    // Text in a colour over the cell of row k, between x0 and x1.
    auto has = [&](int k, uint32_t bg, uint32_t colour, int x0, int x1) {
        return has_ink_of(img, QRect(QPoint(x0, row_top(k)), QPoint(x1, row_top(k) + 11)), bg,
                          colour);
    };
    const int cw = text_font_metrics(10).column;
    const int fourth = 8 + 3 * cw, end = 8 + 4 * cw - 1; // the fourth column
    EXPECT_TRUE(has(2, 0, k_white, fourth, end));         // "   1": the digit in the fourth column
    EXPECT_FALSE(has(2, 0, k_white, 8, fourth - 1));
    EXPECT_TRUE(has(3, k_bg, k_grey, fourth, end)); // "   2", the removed line
    EXPECT_TRUE(has(4, k_bg, k_grey, fourth, end)); // "   3", the changed line
    EXPECT_FALSE(has(3, k_bg, k_grey, 8, fourth - 1));
    EXPECT_FALSE(has(1, k_bg, k_grey, 8, end)); // the blank row has no number
    EXPECT_FALSE(has(6, k_bg, k_grey, 8, end)); // nor an added row
    // The corner under the gutter is white.
    EXPECT_EQ(rgb_at(img, 10, 545), k_white);
    EXPECT_EQ(rgb_at(img, 10, 539), k_grey);
}

TEST_F(Render, GutterIsLighterOnlyWhenEveryChannelIsAtMost0xcccb) {
    ql_prefs_set_show_linenos(1);
    struct Case {
        int32_t background;
        uint32_t gutter;
    } cases[] = {{0x808080, 0x9a9a9a}, {0xcbcbcb, 0xf4f4f4}, {0xbdc9d0, 0xbdc9d0},
                 {0x10cd10, 0x10cd10}};
    for (const Case &c : cases) {
        ql_prefs_set_color_background(c.background);
        QImage img = area.drawView();
        EXPECT_EQ(rgb_at(img, 20, 300), c.gutter) << std::hex << c.background;
        EXPECT_EQ(rgb_at(img, 100, 300), uint32_t(c.background));
    }
}

TEST_F(Render, PaneShowsLabelsAndNoSelection) {
    QImage img = area.drawPane(); // 800 x 45
    EXPECT_EQ(rgb_at(img, 0, 30), k_grey);    // border
    EXPECT_EQ(rgb_at(img, 798, 30), k_grey);  // right edge at width - 2
    EXPECT_EQ(rgb_at(img, 799, 30), k_bg);
    EXPECT_EQ(rgb_at(img, 300, 43), k_grey);  // bottom edge at height - 2
    EXPECT_EQ(rgb_at(img, 300, 22), k_grey);  // line between the texts
    EXPECT_EQ(rgb_at(img, 799, 22), k_grey);
    EXPECT_EQ(rgb_at(img, 38, 10), k_grey);   // bar
    EXPECT_EQ(rgb_at(img, 39, 40), k_grey);
    // "left" and "right" end at x 36; "(No line selected)" takes 18 columns from 48.
    const int cw = text_font_metrics(10).column;
    EXPECT_TRUE(has_ink(img, QRect(QPoint(36 - 4 * cw, 5), QPoint(36, 15)), k_bg));
    EXPECT_TRUE(has_ink(img, QRect(QPoint(36 - 5 * cw, 25), QPoint(36, 35)), k_bg));
    EXPECT_FALSE(has_ink(img, QRect(QPoint(1, 5), QPoint(36 - 4 * cw - 2, 15)), k_bg));
    EXPECT_TRUE(has_ink(img, QRect(48, 5, 18 * cw, 11), k_bg));
    EXPECT_FALSE(has_ink(img, QRect(48 + 18 * cw + 1, 5, 600, 11), k_bg));
    EXPECT_FALSE(has_ink(img, QRect(41, 25, 700, 11), k_bg));
}

TEST_F(Render, PaneShowsTheSelectedRowsTexts) {
    struct Case {
        int row;
        bool first_line, second_line;
    } cases[] = {{3, true, false}, {6, false, true}, {2, true, true}, {1, false, false}};
    for (const Case &c : cases) {
        area.view->m_view().selected_line = c.row;
        area.drawView();
        QImage img = area.drawPane();
        EXPECT_EQ(has_ink(img, QRect(48, 5, 200, 11), k_bg), c.first_line) << "row " << c.row;
        EXPECT_EQ(has_ink(img, QRect(48, 25, 200, 11), k_bg), c.second_line) << "row " << c.row;
    }
}

TEST_F(Render, ChangedBlockOfTwoLeftAndFiveRightLines) {
    ql_prefs_set_show_linenos(1);
    load("a\nb\nc\nd\n", "2,3c2,6\n< b\n< c\n---\n> 1\n> 2\n> 3\n> 4\n> 5\n");
    QImage img = area.drawView();
    const int split_x = 785 / 2 + 40; // the right text after the right gutter
    for (int k = 3; k <= 7; ++k) { // rows 3 to 7
        const int top = row_top(k) + 1;
        EXPECT_EQ(rgb_at(img, 300, top + 5), k_change) << k;
        EXPECT_TRUE(has_ink(img, QRect(split_x + 8, top, 12, 10), k_change)) << k;
        EXPECT_EQ(has_ink(img, QRect(48, top, 12, 10), k_change), k <= 4) << k;
        EXPECT_EQ(has_ink(img, QRect(8, top, 30, 10), k_bg), k <= 4) << k; // numbers 2 and 3 only
    }
    EXPECT_EQ(rgb_at(img, 300, row_top(8) + 5), k_bg); // d
}

TEST(RenderContext, GeometryOfTheContext) {
    struct Case {
        int16_t width;
        int show_linenos;
        int font_size;
        int32_t split_x, line_height;
    } cases[] = {{600, 0, 10, 300, 12}, {600, 1, 10, 300, 12}, {601, 1, 10, 300, 12},
                 {601, 0, 36, 300, 38}, {785, 0, 4, 392, 6}};
    reset_prefs();
    ContentArea area;
    for (const Case &c : cases) {
        ql_prefs_set_show_linenos(c.show_linenos);
        ql_prefs_set_font_size(c.font_size);
        Rect bounds = {0, 0, 400, c.width};
        qd_render_t r;
        qd_render_init(&r, &bounds, &g_file, &area.view->m_view(), area.view->intralineCache());
        EXPECT_EQ(r.split_x, c.split_x) << c.width << " " << c.show_linenos;
        EXPECT_EQ(r.right_x, c.split_x + (c.show_linenos ? 40 : 0) + 8); // after its gutter
        EXPECT_EQ(r.line_height, c.line_height);
        EXPECT_EQ(r.font_size, c.font_size);
        EXPECT_EQ(r.y, 0);
        EXPECT_EQ(r.m_view, &area.view->m_view());
        EXPECT_EQ(r.intraline, area.view->intralineCache());
        EXPECT_EQ(r.f, &g_file);
    }
    reset_prefs();
}

TEST_F(Render, LineNumbersOfUpToFourDigitsAreRightAlignedInFourColumns) {
    ql_prefs_set_show_linenos(1);
    std::string left;
    for (int i = 0; i < 9000; ++i)
        left += "x\n";
    load(left, "");
    struct Case {
        int32_t line; // left line index, numbered line + 1
        bool ink_before_fourth_column;
    } cases[] = {{6, false}, {8999, true}, {999, true}};
    for (const Case &c : cases) {
        const int32_t row = c.line + 2;
        area.view->scrollToLine(row);
        area.drawView(); // derives the top row from the new value
        QImage img = area.drawView();
        const int32_t top = std::max(area.view->m_view().effective_start, 1);
        const int k = row - top + 1;
        ASSERT_GE(k, 1);
        // The selected row: a white number on the black cell.
        const int cw = text_font_metrics(10).column;
        EXPECT_EQ(has_ink(img, QRect(8, row_top(k), 3 * cw, 12), 0), c.ink_before_fourth_column)
            << c.line;
        EXPECT_TRUE(has_ink(img, QRect(8 + 3 * cw, row_top(k), cw, 12), 0)) << c.line;
        EXPECT_FALSE(has_ink(img, QRect(1, row_top(k), 7, 12), 0)) << c.line; // x 0: the frame
    }
}

TEST_F(Render, EachPaneShowsItsOwnColumnsAndDotsWhereTheTextGoesOn) {
    // Pane 504 wide: 504 / column - 4 columns. Line 0 is 180 columns wide
    // with its end, line 1 wider than the pane.
    const int cw = text_font_metrics(10).column, cols = 504 / cw - 4;
    const std::string wide = std::string(10, ' ') + "x" + std::string(168, ' ');
    load(wide + "\n" + std::string(179, 'a') + "\n" + "short\n", "");
    ContentArea wide_area(1025, 445);
    wide_area.drawView();
    ASSERT_EQ(wide_area.view->m_view().num_cols, cols);
    // (180 - cols) x value, cut toward zero: from column 10.
    wide_area.view->leftHorzScroller()->setFloatValue(10.5f / float(180 - cols));
    QImage img = wide_area.drawView();
    ASSERT_EQ(wide_area.view->m_view().left_col_start, 10);
    ASSERT_EQ(wide_area.view->m_view().right_col_start, 0);
    const int split_x = 1010 / 2;
    const int row2 = row_top(2) + 1, row3 = row_top(3) + 1;
    EXPECT_TRUE(has_ink(img, QRect(8, row2, cw, 10), k_bg));            // "x" at column 0
    EXPECT_FALSE(has_ink(img, QRect(8 + cw, row2, 10 * cw, 10), k_bg));
    EXPECT_TRUE(has_ink(img, QRect(split_x + 8 + 10 * cw, row2, cw, 10), k_bg)); // unscrolled
    EXPECT_FALSE(has_ink(img, QRect(split_x + 8, row2, 10 * cw, 10), k_bg));
    // Row 3 goes on past the columns of either pane: dots in the three after them.
    EXPECT_TRUE(has_ink(img, QRect(8 + cols * cw, row3, 3 * cw, 10), k_bg));
    EXPECT_TRUE(has_ink(img, QRect(split_x + 8 + cols * cw, row3, 3 * cw, 10), k_bg));
    // Row 4 fits: nothing after its text.
    EXPECT_FALSE(has_ink(img, QRect(8 + 6 * cw, row_top(4) + 1, (cols - 10) * cw, 10), k_bg));
}

TEST(RenderEmpty, NoComparisonDrawsTheFrameAndTheEmptyFirstRow) {
    reset_prefs();
    unload();
    ql_prefs_set_show_linenos(1);
    ContentArea area;
    area.view->m_view().selected_line = 1;
    QImage img = area.drawView();
    EXPECT_EQ(rgb_at(img, 0, 300), k_grey);
    EXPECT_EQ(rgb_at(img, 38, 300), k_grey);
    EXPECT_EQ(rgb_at(img, 200, row_top(1)), k_white); // the selected empty row
    EXPECT_EQ(area.view->m_view().effective_line, 1);
    EXPECT_FALSE(area.vert->isEnabled());
    EXPECT_FALSE(area.view->leftHorzScroller()->isEnabled());
    EXPECT_FALSE(area.view->rightHorzScroller()->isEnabled());
    EXPECT_EQ(area.view->leftHorzScroller()->knobProportion(), 0.0f);
    EXPECT_STREQ(area.view->selectedLeftLine(), "");
    EXPECT_STREQ(area.view->selectedRightLine(), "");
    reset_prefs();
}

} // namespace
