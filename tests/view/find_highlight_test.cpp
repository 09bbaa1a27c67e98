// The places where the searched text occurs are marked in the rows shown,
// on the sides searched, within the columns each pane shows.
#include <string>

#include <gtest/gtest.h>

#include "diff_rows.h"
#include "ql_prefs.h"
#include "font_util.h"
#include "qd_render.h"
#include "view_test_util.h"

using namespace qlview_test;

namespace {

class FindHighlight : public ::testing::Test {
protected:
    void SetUp() override { reset_prefs(); }
    void TearDown() override {
        unload();
        reset_prefs();
    }
};

// The x ranges where row `row` (from 1 at the top) has the match fill.
std::vector<std::pair<int, int>> marks(const QImage &img, int row) {
    const int line_height = ql_prefs_get_font_size() + 2;
    const int top = row * line_height - ql_prefs_get_font_size() + 1;
    std::vector<std::pair<int, int>> out;
    for (int x = 0; x < img.width(); ++x) {
        bool filled = false;
        for (int y = top; y < top + line_height && !filled; ++y)
            filled = rgb_at(img, x, y) == uint32_t(QD_FIND_COLOR);
        if (!filled)
            continue;
        if (out.empty() || out.back().second != x - 1)
            out.push_back({x, x});
        else
            out.back().second = x;
    }
    return out;
}

TEST_F(FindHighlight, MatchesAreMarkedOnTheSidesSearched) {
    // Row 2: "abc xyz abc" on both sides; row 3: changed, "abc" only on the right.
    load("abc xyz abc\nold\n", "2c2\n< old\n---\n> new abc\n");
    ContentArea area(1025, 445);
    MyQuickDrawView *v = area.view;

    EXPECT_TRUE(marks(area.drawView(), 2).empty());
    v->setFindHighlight({"abc", false, DIFF_FIND_BOTH});
    QImage img = area.drawView();
    const int split = v->width() / 2;
    auto row2 = marks(img, 2);
    ASSERT_EQ(row2.size(), 4u); // twice in each pane
    EXPECT_GE(row2[0].first, 8);
    EXPECT_LT(row2[1].second, split);
    EXPECT_GT(row2[2].first, split);
    // The marks are as wide as the text they mark.
    const int width = row2[0].second - row2[0].first + 1;
    EXPECT_NEAR(row2[1].second - row2[1].first + 1, width, 1);
    auto row3 = marks(img, 3);
    ASSERT_EQ(row3.size(), 1u);
    EXPECT_GT(row3[0].first, split);

    v->setFindHighlight({"abc", false, DIFF_FIND_LEFT});
    img = area.drawView();
    EXPECT_EQ(marks(img, 2).size(), 2u);
    EXPECT_TRUE(marks(img, 3).empty());

    v->setFindHighlight({"ABC", true, DIFF_FIND_BOTH});
    EXPECT_TRUE(marks(area.drawView(), 2).empty());
}

TEST_F(FindHighlight, MarksStandOnTheColumnsOfWideTabbedAndAccentedText) {
    // "abc" at column 5 of each line: after two wide characters and a blank,
    // after a tab (tab width 4) and a letter, after five accented letters.
    load("\xe6\xbc\xa2\xe5\xad\x97 abc\n\tXabc\n\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9" "abc\nxxxxxabc\n", "");
    ContentArea area(1025, 445);
    area.view->setFindHighlight({"abc", true, DIFF_FIND_LEFT});
    const QImage img = area.drawView();
    const auto plain = marks(img, 5);
    ASSERT_EQ(plain.size(), 1u);
    for (int row : {2, 3, 4}) {
        const auto m = marks(img, row);
        ASSERT_EQ(m.size(), 1u) << row;
        EXPECT_EQ(m[0], plain[0]) << row;
    }
}

TEST_F(FindHighlight, OnlyTheColumnsShownAreMarked) {
    // "abc" at column 100 of a 300-column line: out of sight until scrolled.
    const std::string line = std::string(100, '.') + "abc" + std::string(197, '.');
    load(line + "\n", "");
    ContentArea area(1025, 445); // 80 columns
    MyQuickDrawView *v = area.view;
    v->setFindHighlight({"abc", true, DIFF_FIND_LEFT});
    EXPECT_TRUE(marks(area.drawView(), 2).empty());
    v->scrollColumns(QD_SIDE_LEFT, 90);
    const auto m = marks(area.drawView(), 2);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_GT(m[0].first, 8);
}

TEST_F(FindHighlight, MarksStandOnTheirTextWhateverTheGutterAndTheSize) {
    // Row 2 shows "        abc" on both sides; the other rows "line k".
    struct Case {
        int show_linenos;
        int font_size;
        int n_lines; // 7 digits widen the gutter
    } cases[] = {{0, 10, 10}, {1, 10, 10}, {1, 14, 10}, {0, 14, 10}, {1, 10, 1000000},
                 {1, 7, 1000000}, {1, 20, 100}};
    for (const Case &c : cases) {
        reset_prefs();
        ql_prefs_set_show_linenos(c.show_linenos);
        ql_prefs_set_font_size(c.font_size);
        load("        abc\n" + lines(c.n_lines - 1), "");
        ContentArea area(1025, 445);
        area.view->setFindHighlight({"abc", true, DIFF_FIND_BOTH});
        const QImage img = area.drawView();
        const TextFontMetrics fm = text_font_metrics(c.font_size);
        const int gutter = qd_render_gutter_width_for_rows(&g_file);
        const int split = area.view->width() / 2;
        const std::string what = std::to_string(c.show_linenos) + " " +
                                 std::to_string(c.font_size) + " " + std::to_string(c.n_lines);
        const auto m = marks(img, 2);
        ASSERT_EQ(m.size(), 2u) << what;
        const uint32_t bg = uint32_t(ql_prefs_get_color_background());
        const int line_height = c.font_size + 2;
        const int top = 2 * line_height - c.font_size + 1;
        // Each pane's text area, beside its gutter: its only ink is "abc",
        // all of it on the mark, which is as wide as three columns.
        const std::pair<int, int> panes[] = {{gutter + 1, split - 3},
                                             {split + gutter + 3, area.view->width() - 3}};
        for (int side = 0; side < 2; ++side) {
            const auto [from, to] = panes[side];
            const auto [m0, m1] = m[size_t(side)];
            EXPECT_GE(m0, from) << what << " side " << side;
            EXPECT_LE(m1, to) << what << " side " << side;
            EXPECT_NEAR(m1 - m0 + 1, 3 * fm.column, 2) << what << " side " << side;
            EXPECT_TRUE(has_ink_of(img, QRect(QPoint(m0, top), QPoint(m1, top + line_height - 1)),
                                   uint32_t(QD_FIND_COLOR), 0))
                << what << " side " << side;
            for (int x = from; x <= to; ++x) {
                if (x >= m0 - 1 && x <= m1 + 1)
                    continue;
                EXPECT_FALSE(has_ink_of(img, QRect(x, top, 1, line_height), bg, 0))
                    << what << " side " << side << " x " << x;
            }
        }
        unload();
    }
}

} // namespace
