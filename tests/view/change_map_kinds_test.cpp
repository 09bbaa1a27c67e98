// The change map reduced to pixel rows of kinds, and which mark a click means.
#include <string>
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "change_map.h"
#include "diff.h"
#include "qd_utils.h"
#include "view_test_util.h"

using namespace qlview_test;

namespace {

constexpr int32_t A = DIFF_ADDED, R = DIFF_REMOVED, C = DIFF_CHANGED;

TEST(ChangeMapKinds, EachPixelShowsTheKindCoveringMostOfIt) {
    const std::vector<change_map_mark_t> marks = {
        {10.2f, 0.3f, A},                     // thinner than a pixel: still shown
        {20.0f, 3.0f, R},                     // three whole rows
        {30.0f, 0.3f, A}, {30.3f, 0.6f, C},   // the change covers more of row 30
        {40.0f, 0.5f, A}, {40.5f, 0.5f, R},   // a tie: the removal
        {50.5f, 0.5f, C}, {50.9f, 0.0f, A},   // an empty mark counts a little
        {-5.0f, 6.0f, C},                     // starts above the first row asked for
        {std::nanf(""), 2.0f, A}, {60.0f, 2.0f, DIFF_NONE},
    };
    const std::vector<int32_t> kinds = change_map_pixel_kinds(marks, 0, 64);
    ASSERT_EQ(kinds.size(), 64u);
    struct Want {
        int32_t px, kind;
    } want[] = {{0, C}, {1, 0}, {9, 0}, {10, A}, {11, 0}, {19, 0}, {20, R}, {21, R}, {22, R},
                {23, 0}, {30, C}, {31, 0}, {40, R}, {50, C}, {51, 0}, {60, 0}, {61, 0}};
    for (const Want &w : want)
        EXPECT_EQ(kinds[size_t(w.px)], w.kind) << "pixel " << w.px;
    // A window of the track: only its rows.
    const std::vector<int32_t> window = change_map_pixel_kinds(marks, 20, 4);
    EXPECT_EQ(window, (std::vector<int32_t>{R, R, R, 0}));
    EXPECT_TRUE(change_map_pixel_kinds(marks, 0, 0).empty());
}

TEST(ChangeMapKinds, MoreDifferencesThanPixelsShowWhereEachKindLies) {
    // 10 000 differences on 100 pixel rows: the upper half mostly additions,
    // the lower half mostly changes, a removal now and then everywhere.
    std::vector<change_map_mark_t> marks;
    for (int i = 0; i < 10000; ++i) {
        const float y = float(i) / 100.0f;
        const int32_t kind = i % 10 == 0 ? R : i < 5000 ? A : C;
        marks.push_back({y, 0.004f, kind});
    }
    const std::vector<int32_t> kinds = change_map_pixel_kinds(marks, 0, 100);
    for (int p = 0; p < 100; ++p)
        EXPECT_EQ(kinds[size_t(p)], p < 50 ? A : C) << "pixel " << p;
}

TEST(ChangeMapKinds, AClickMeansTheMarkItsPixelShows) {
    const std::vector<change_map_mark_t> marks = {
        {10.0f, 0.2f, A}, {10.3f, 0.6f, C}, {10.95f, 0.05f, C}, {20.0f, 2.0f, R}, {40.0f, 0.1f, A},
    };
    EXPECT_EQ(change_map_mark_at(marks, 10.1f, 2.0f), 1);  // the row shows the change
    EXPECT_EQ(change_map_mark_at(marks, 21.5f, 2.0f), 3);
    EXPECT_EQ(change_map_mark_at(marks, 23.0f, 2.0f), 3);  // near enough
    EXPECT_EQ(change_map_mark_at(marks, 38.5f, 2.0f), 4);
    EXPECT_EQ(change_map_mark_at(marks, 30.0f, 2.0f), -1); // too far from both
    EXPECT_EQ(change_map_mark_at({}, 10.0f, 2.0f), -1);
}

TEST(ChangeMapKinds, MarkColoursAreTheRowColoursALittleDarker) {
    reset_prefs();
    EXPECT_EQ(change_map_color(A), qd_utils_darken(0xb3ffb2, 0.75f));
    EXPECT_EQ(change_map_color(A), 0x86bf85);
    for (int32_t kind : {A, R, C}) {
        const int32_t row = kind == A ? 0xb3ffb2 : kind == R ? 0xffd8d5 : 0x92ceee;
        const int32_t mark = change_map_color(kind);
        for (int shift : {16, 8, 0}) {
            const int32_t r = (row >> shift) & 0xff, m = (mark >> shift) & 0xff;
            EXPECT_LT(m, r) << "kind " << kind;
            EXPECT_GE(m, r * 3 / 4) << "a little darker, kind " << kind;
        }
    }
    EXPECT_EQ(qd_utils_darken(0x000000, 0.8f), 0);
    EXPECT_EQ(qd_utils_darken(0xffffffff, 2.0f), 0xffffff);
}

} // namespace

namespace {

std::string numbered(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "l" + std::to_string(i) + "\n";
    return s;
}

class ChangeMapOnScroller : public ::testing::Test {
protected:
    void SetUp() override { reset_prefs(); }
    void TearDown() override { unload(); }
    QPointF centre(int32_t k) {
        const QVector<QRectF> marks =
            MyDiffVertScroller::changeMapMarks(area.vert->rectForPart(QL_SCROLLER_KNOB_SLOT), &g_file);
        return marks[k].center();
    }
    ContentArea area;
};

// Counted straight from the differences, the pixel rows are those of the
// list of marks the scroller places, on many comparisons and tracks.
TEST(ChangeMapKinds, CountedFromTheDifferencesAsFromTheirMarks) {
    uint32_t seed = 7;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 30; ++round) {
        const int lines = 20 + int(next(4000));
        std::string out;
        int right = 0;
        for (int l = 1; l <= lines;) {
            const int gap = 1 + int(next(round % 3 == 0 ? 2 : 40));
            l += gap;
            right += gap;
            if (l > lines)
                break;
            const int n = 1 + int(next(round % 2 ? 2 : 12)), m = 1 + int(next(12));
            const int last = std::min(lines, l + n - 1);
            switch (next(3)) {
            case 0: // added after line l - 1
                out += std::to_string(l - 1) + "a" + std::to_string(right + 1) + "," + std::to_string(right + m) + "\n";
                for (int k = 0; k < m; ++k)
                    out += "> r\n";
                right += m + 1; // line l stays, the same on both sides
                l += 1;
                continue;
            case 1:
                out += std::to_string(l) + "," + std::to_string(last) + "d" + std::to_string(right) + "\n";
                for (int k = l; k <= last; ++k)
                    out += "< l" + std::to_string(k - 1) + "\n";
                break;
            default:
                out += std::to_string(l) + "," + std::to_string(last) + "c" + std::to_string(right + 1) + "," +
                       std::to_string(right + m) + "\n";
                for (int k = l; k <= last; ++k)
                    out += "< l" + std::to_string(k - 1) + "\n";
                out += "---\n";
                for (int k = 0; k < m; ++k)
                    out += "> r\n";
                right += m;
                break;
            }
            l = last + 1;
        }
        load(numbered(lines), out);
        ASSERT_EQ(g_file.outcome, DIFF_OUTCOME_OK) << round;
        for (const QRectF slot : {QRectF(0, 16, 15, 400), QRectF(0, 16, 15, 97.5), QRectF(0, 0, 15, 1200)}) {
            const QVector<QRectF> rects = MyDiffVertScroller::changeMapMarks(slot, &g_file);
            std::vector<change_map_mark_t> marks;
            for (qsizetype k = 0; k < rects.size(); ++k)
                marks.push_back({float(rects[k].y()), float(rects[k].height()), g_file.diffs[k].type});
            const int32_t n_px = int32_t(slot.height()) + 16;
            const float top = float(slot.y()) + 8.0f, len = float(slot.height()) - 16.0f;
            EXPECT_EQ(change_map_record_kinds(&g_file, top, len, 0, n_px), change_map_pixel_kinds(marks, 0, n_px))
                << "round " << round << ", track " << slot.height();
            EXPECT_EQ(change_map_record_kinds(&g_file, top, len, 40, 9), change_map_pixel_kinds(marks, 40, 9))
                << "round " << round << ", a window of the track";
        }
    }
    unload();
}

TEST_F(ChangeMapOnScroller, MarksInTheirKindsColoursAndAClickGoesToTheDifference) {
    // 300 rows; an addition near row 100, a removal near 180, a change near
    // 260, all below the knob at the top.
    load(numbered(296), "98a99,100\n> a\n> b\n180,182d181\n< l179\n< l180\n< l181\n"
                        "260,261c260,261\n< l259\n< l260\n---\n> x\n> y\n");
    area.drawView();
    const QImage img = area.vert->grab().toImage();
    for (int32_t k = 0; k < 3; ++k) {
        const QPointF c = centre(k);
        EXPECT_EQ(rgb_at(img, int(c.x()), int(c.y())), uint32_t(change_map_color(g_file.diffs[k].type)))
            << "difference " << k;
    }
    // A click on the change's mark selects its first row and scrolls to it.
    const QPointF at = centre(2);
    QMouseEvent press(QEvent::MouseButtonPress, at, area.vert->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area.vert, &press);
    EXPECT_EQ(area.view->selectedLine(), g_file.diffs[2].effective_line_start);
    area.drawView();
    const view_state_t &v = area.view->m_view();
    EXPECT_LE(v.effective_start, g_file.diffs[2].effective_line_start);
    EXPECT_GT(v.effective_start + v.num_lines, g_file.diffs[2].effective_line_start);
    // Far from every mark, and on the knob, a click is the scroller's own.
    const QRectF slot = area.vert->rectForPart(QL_SCROLLER_KNOB_SLOT);
    EXPECT_FALSE(area.vert->clickMark(QPointF(slot.center().x(), (centre(0).y() + centre(1).y()) / 2)));
    area.vert->setFloatValue(0.0f);
    area.drawView();
    EXPECT_FALSE(area.vert->clickMark(QPointF(slot.center().x(), slot.top() + 10)));
    EXPECT_EQ(area.view->selectedLine(), g_file.diffs[2].effective_line_start);
}

TEST_F(ChangeMapOnScroller, MoreDifferencesThanPixelsAreNotOneBar) {
    // 3000 one-line differences on a track of some 500 pixels: additions in
    // the upper half, changes in the lower.
    std::string diff;
    int right = 0;
    for (int i = 0; i < 3000; ++i) {
        const int line = 2 * i + 1; // 1-based left line
        if (i < 1500) {
            right += 2;
            diff += std::to_string(line) + "a" + std::to_string(right) + "\n> new\n";
        } else {
            right += 2;
            diff += std::to_string(line) + "c" + std::to_string(right - 1) + "\n< l" +
                    std::to_string(line - 1) + "\n---\n> changed\n";
        }
    }
    load(numbered(6000), diff);
    ASSERT_EQ(g_file.n_diffs, 3000);
    area.drawView();
    const QImage img = area.vert->grab().toImage();
    const QRectF slot = area.vert->rectForPart(QL_SCROLLER_KNOB_SLOT);
    const int x = int(slot.center().x());
    const uint32_t added = uint32_t(change_map_color(DIFF_ADDED));
    const uint32_t changed = uint32_t(change_map_color(DIFF_CHANGED));
    const int upper = int(slot.top() + slot.height() * 0.35), lower = int(slot.top() + slot.height() * 0.8);
    EXPECT_EQ(rgb_at(img, x, upper), added);
    EXPECT_EQ(rgb_at(img, x, lower), changed);
}

} // namespace
