// The right pane's own line-number gutter: the right file's numbers from the
// layout, added rows numbered on the right, removed rows on the left only.
// Numbers are read back by drawing the expected text with the same font.
#include <cstdio>
#include <string>

#include <QPainter>
#include <gtest/gtest.h>

#include "font_util.h"
#include "qd_render.h"
#include "ql_prefs.h"
#include "view_test_util.h"

using namespace qlview_test;

namespace {

constexpr uint32_t k_bg = 0xbdc9d0; // also the gutter's colour (its blue is above 0xcccb)
constexpr uint32_t k_del = 0xffd8d5;
constexpr uint32_t k_grey = 0x666666;
constexpr int k_split = 785 / 2;    // the view is 785 wide

int row_top(int k) { return 12 * k - 9; }

// The view's gutter cell of row k with "%4d" of number (nothing for 0) drawn
// where the right gutter draws it, on the gutter's colour: what the cell
// must look like.
QImage expected_cell(int k, int number, bool selected) {
    QImage img(785, 555, QImage::Format_RGB32);
    img.fill(selected ? Qt::black : QColor(QRgb(k_bg)));
    {
        QPainter painter(&img);
        QdPort port(painter);
        text_font_metrics(10); // sets the views' text font
        if (selected)
            ForeColor(whiteColor);
        else {
            const RGBColor grey = {0x6666, 0x6666, 0x6666};
            RGBForeColor(&grey);
        }
        if (number > 0) {
            char text[16];
            const int n = std::snprintf(text, sizeof text, "%4d", number);
            MoveTo(int16_t(k_split + 8), int16_t(12 * k));
            DrawText(text, 0, int16_t(n));
        }
    }
    return img.copy(QRect(k_split + 2, row_top(k) + 1, 36, 10));
}

QImage cell_of(const QImage &view, int k) { return view.copy(QRect(k_split + 2, row_top(k) + 1, 36, 10)); }

class RightGutter : public ::testing::Test {
protected:
    void SetUp() override {
        reset_prefs();
        ql_prefs_set_show_linenos(1);
        // Rows: 1 blank, 2 keep, 3 removed, 4 old|new, 5 keep2, 6 added,
        // 7 "more" added after it; right file: keep, new, keep2, added, more.
        load("keep\nremove\nold\nkeep2\n",
             "2d1\n< remove\n3c2\n< old\n---\n> new\n4a4,5\n> added\n> more\n");
    }
    void TearDown() override {
        unload();
        reset_prefs();
    }
    ContentArea area;
};

TEST_F(RightGutter, NumbersTheRightFilesLinesRowByRow) {
    area.view->m_view().selected_line = 4;
    const QImage img = area.drawView();
    struct Row {
        int k, right_number;
    } rows[] = {{1, 0}, {2, 1}, {3, 0}, {4, 2}, {5, 3}, {6, 4}, {7, 5}};
    for (const Row &r : rows)
        EXPECT_EQ(cell_of(img, r.k), expected_cell(r.k, r.right_number, r.k == 4)) << "row " << r.k;
    // The removed row's colour stops at the right gutter and goes on after it.
    EXPECT_EQ(rgb_at(img, k_split + 20, row_top(3) + 5), k_bg);
    EXPECT_EQ(rgb_at(img, k_split + 60, row_top(3) + 5), k_del);
    // Its separator, at the gutter's last two pixels, down the whole view.
    for (int y : {row_top(3) + 5, 300})
        for (int x : {k_split + 38, k_split + 39})
            EXPECT_EQ(rgb_at(img, x, y), k_grey) << x << "," << y;
    EXPECT_EQ(rgb_at(img, k_split + 37, 300), k_bg);
    // The right text begins after it, the left gutter keeps the left numbers.
    EXPECT_TRUE(has_ink(img, QRect(k_split + 48, row_top(6) + 1, 30, 10), 0xb3ffb2));
    EXPECT_FALSE(has_ink(img, QRect(k_split + 40, row_top(6) + 1, 8, 10), 0xb3ffb2));
}

TEST_F(RightGutter, NoGutterWithoutLineNumbers) {
    ql_prefs_set_show_linenos(0);
    const QImage img = area.drawView();
    EXPECT_EQ(rgb_at(img, k_split + 20, row_top(3) + 5), k_del);
    EXPECT_TRUE(has_ink(img, QRect(k_split + 8, row_top(6) + 1, 30, 10), 0xb3ffb2));
}

} // namespace
