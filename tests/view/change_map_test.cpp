// The change map of the vertical scroller.
#include <string>

#include <QPainter>
#include <gtest/gtest.h>

#include "change_map.h"
#include "view_test_util.h"

using namespace qlview_test;

namespace {

TEST(ChangeMap, MarksFollowTheDifferencesFirstRowsAndSizes) {
    // 195 left lines; 3 lines added after line 47 (first row 50), 2 lines
    // changed into 3 at lines 100-101, 1 line added before the first line:
    // n_effective_lines 197 + 3 + 1 + 1 = 202.
    load(lines(195, "l"), "0a1\n> top\n48a50,52\n> a\n> b\n> c\n101,102c104,106\n< l100\n< l101\n---\n"
                     "> x\n> y\n> z\n");
    const float n = float(g_file.n_effective_lines);
    ASSERT_EQ(g_file.n_effective_lines, 202);
    const QRectF slot(0, 16, 15, 400); // track from y 24, 384 long
    QVector<QRectF> marks = MyDiffVertScroller::changeMapMarks(slot, &g_file);
    ASSERT_EQ(marks.size(), 3);
    struct Mark {
        int32_t first_row;
        int rows; // n_changes + n_deletes
    } want[] = {{2, 1}, {51, 3}, {106, 5}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_file.diffs[i].effective_line_start, want[i].first_row);
        EXPECT_FLOAT_EQ(float(marks[i].x()), 4.0f);
        EXPECT_FLOAT_EQ(float(marks[i].width()), 7.0f);
        EXPECT_FLOAT_EQ(float(marks[i].y()), float(want[i].first_row) / n * 384.0f + 24.0f);
        EXPECT_FLOAT_EQ(float(marks[i].height()), 384.0f * (float(want[i].rows) / n));
    }
    unload();
}

TEST(ChangeMap, TheExampleOf200Rows) {
    // A difference at row 50 with 3 added lines in 200 rows: y 120, height 5.76.
    load(lines(195, "l"), "48a49,51\n> a\n> b\n> c\n");
    ASSERT_EQ(g_file.n_effective_lines, 200);
    ASSERT_EQ(g_file.diffs[0].effective_line_start, 50);
    QVector<QRectF> marks = MyDiffVertScroller::changeMapMarks(QRectF(0, 16, 15, 400), &g_file);
    ASSERT_EQ(marks.size(), 1);
    EXPECT_FLOAT_EQ(float(marks[0].y()), 120.0f);
    EXPECT_FLOAT_EQ(float(marks[0].height()), 5.76f);
    unload();
    EXPECT_TRUE(MyDiffVertScroller::changeMapMarks(QRectF(0, 16, 15, 400), &g_file).isEmpty());
}

TEST(ChangeMap, MarksArePaintedInTheirKindsColoursAndTheKnobLiesOnTop) {
    reset_prefs();
    // One removal near the top (under the knob at value 0), one in the middle.
    std::string diff = "6,15d5\n";
    for (int i = 5; i < 15; ++i)
        diff += "< l" + std::to_string(i) + "\n";
    diff += "101,120d90\n";
    for (int i = 100; i < 120; ++i)
        diff += "< l" + std::to_string(i) + "\n";
    load(lines(195, "l"), diff);
    ContentArea area;
    area.drawView(); // sets the knob: 45 rows of the comparison at value 0
    QImage img = area.vert->grab().toImage();
    const QRectF slot = area.vert->rectForPart(QL_SCROLLER_KNOB_SLOT);
    QVector<QRectF> marks = MyDiffVertScroller::changeMapMarks(slot, &g_file);
    ASSERT_EQ(marks.size(), 2);
    const QPointF top = marks[0].center(), middle = marks[1].center();
    const uint32_t removed = uint32_t(change_map_color(DIFF_REMOVED));
    EXPECT_EQ(rgb_at(img, int(middle.x()), int(middle.y())), removed);
    EXPECT_NE(rgb_at(img, int(top.x()), int(top.y())), removed);
    EXPECT_EQ(MyDiffVertScroller::markColor(DIFF_REMOVED).rgb() & 0xffffff, removed);
    // Without differences no mark is painted.
    unload();
    img = area.vert->grab().toImage();
    EXPECT_NE(rgb_at(img, int(middle.x()), int(middle.y())), removed);
}

TEST(ChangeMap, MarksShowWhenTheWholeComparisonFitsTheView) {
    reset_prefs();
    ContentArea area;
    area.drawView();
    const int32_t visible = area.view->m_view().num_lines;
    // 20 rows, and exactly as many rows as the view holds: the knob would
    // cover (nearly) the whole track.
    for (int32_t rows : {20, visible}) {
        // The blank row, a row per left line, two added rows.
        load(lines(rows - 3), "3,5d2\n< l2\n< l3\n< l4\n12a10,11\n> a\n> b\n");
        ASSERT_EQ(g_file.n_effective_lines - 1, rows);
        area.drawView();
        const QImage img = area.vert->grab().toImage();
        const QVector<QRectF> marks = MyDiffVertScroller::changeMapMarks(
            area.vert->rectForPart(QL_SCROLLER_KNOB_SLOT), &g_file);
        ASSERT_EQ(marks.size(), 2);
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(rgb_at(img, int(marks[k].center().x()), int(marks[k].center().y())),
                      uint32_t(change_map_color(g_file.diffs[k].type)))
                << rows;
    }
    unload();
}

} // namespace
