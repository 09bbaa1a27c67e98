// The line-number gutter is as wide as the widest number needs at the
// current font, never narrower than 40 pixels; sizes from the font's metrics.
#include <string>

#include <gtest/gtest.h>

#include "ql_prefs.h"
#include "view_test_util.h"

using namespace qlview_test;

namespace {

constexpr uint32_t k_bg = 0xbdc9d0;
constexpr uint32_t k_grey = 0x666666;

std::string lines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "x\n";
    return s;
}

int width_of(const char *text) {
    qd_render_set_text_font();
    return TextWidth(text, 0, int16_t(std::strlen(text)));
}

TEST(Gutter, FitsTheWidestNumberAtEveryFontAndKeepsFortyWhereThatIsEnough) {
    reset_prefs();
    ql_prefs_set_show_linenos(1);
    struct Case {
        int font_size;
        int n_lines;
        const char *widest; // the widest number, in digits of the same width
    } cases[] = {{10, 9999, "8888"}, {10, 12400, "88888"}, {10, 123456, "888888"},
                 {36, 40, "8888"},   {36, 123456, "888888"}, {4, 40, "8888"}};
    for (const Case &c : cases) {
        ql_prefs_set_font_size(c.font_size);
        load(lines(c.n_lines), "");
        ContentArea area;
        area.view->comparisonReplaced();
        const int want = std::max(40, 8 + width_of(c.widest) + 8);
        const std::string what = std::to_string(c.font_size) + " " + std::to_string(c.n_lines);
        EXPECT_EQ(qd_render_gutter_width(&g_file), want) << what;
        if (c.font_size == 10 && c.n_lines < 10000 && width_of("8888") <= 24) {
            EXPECT_EQ(want, 40) << what;
        }
        // Select the last line and bring it into view.
        const int32_t row = c.n_lines + 1;
        area.drawView(); // the rows the view holds, for the scrolling
        area.view->scrollToLine(row - 10);
        area.view->m_view().selected_line = row;
        area.drawView();
        const QImage img = area.drawView();
        const int line_height = c.font_size + 2;
        const int k = row - std::max(area.view->m_view().effective_start, 1) + 1;
        const int top = k * line_height - c.font_size + 1;
        // Separator in the last two pixels, the rows' backgrounds after it,
        // the horizontal scrollers after it too.
        EXPECT_EQ(rgb_at(img, want - 2, 5), k_grey) << what;
        EXPECT_EQ(rgb_at(img, want - 1, 5), k_grey) << what;
        EXPECT_EQ(rgb_at(img, want, 5), k_bg) << what;
        EXPECT_EQ(int(area.view->leftHorzScroller()->frame().x()), want) << what;
        // The selected row's number is white on black: its last digit lies
        // in the gutter, ahead of the margin before the separator.
        const QRect last_digit(8 + width_of(c.widest) - width_of("8"), top, width_of("8"),
                               line_height);
        EXPECT_TRUE(has_ink(img, last_digit, 0)) << what;
        if (want > 40) {
            EXPECT_FALSE(has_ink(img, QRect(8 + width_of(c.widest), top, 6, line_height), 0))
                << what;
        }
        // The selected row's frame starts where the gutter ends.
        EXPECT_EQ(rgb_at(img, want, top + line_height / 2), 0xffffffu) << what;
        EXPECT_EQ(rgb_at(img, want + 1, top + line_height / 2), k_bg) << what;
    }
    unload();
    reset_prefs();
}

TEST(Gutter, NumbersAreRightAlignedInTheColumnsOfTheWidest) {
    reset_prefs();
    ql_prefs_set_show_linenos(1);
    load(lines(12400), "");
    ContentArea area;
    area.view->comparisonReplaced();
    area.view->m_view().selected_line = 8; // line 7: "    7"
    const QImage img = area.drawView();
    const int top = 8 * 12 - 9, four = width_of("8888"), one = width_of("8");
    EXPECT_FALSE(has_ink(img, QRect(8, top, four, 12), 0));
    EXPECT_TRUE(has_ink(img, QRect(8 + four, top, one, 12), 0));
    unload();
    reset_prefs();
}

} // namespace
