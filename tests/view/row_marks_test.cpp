// Spans and end-of-line marks as a pane paints them: columns from the text,
// pixels from the font's own column width.
#include <string>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "font_util.h"
#include "row_marks.h"
#include "view_test_util.h"

using namespace qlview_test;

namespace {

TEST(RowMarks, ColumnsOfBytes) {
    struct Case {
        std::string_view text;
        int32_t byte, tab_width;
        int64_t want;
    } cases[] = {
        {"abc", 2, 4, 2},
        {"a\tbc", 2, 4, 4},           // after a tab: the next stop
        {"abcd\tx", 5, 4, 8},
        {"a\tb", 2, 1, 2},
        {"\xc3\xa9 x", 3, 4, 2},      // a UTF-8 character is one column
        {"\xff\xfe" "x", 2, 4, 2},    // bad bytes one each
        {"\xe6\x97\xa5x", 3, 4, 2},   // a wide character two
        {"e\xcc\x81x", 3, 4, 1},      // a combining mark joins the one before
        {"\xe6\x97\xa5\tx", 4, 4, 4},  // tab stops count columns
        {"ab", 10, 4, 2},             // stops at the end of the text
        {std::string_view("a\0\tb", 4), 3, 4, 4}, // a zero byte is a column, tabs stop after it
        {std::string_view("\0\0x", 3), 2, 4, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qd_marks_column_at(c.text, c.byte, c.tab_width), c.want) << c.text;
}

class RowMarksPicture : public ::testing::Test {
protected:
    void SetUp() override {
        img = QImage(400, 40, QImage::Format_RGB32);
        img.fill(Qt::white);
    }
    // Draws in a port on img with the view's font at size 10.
    template <typename Fn> void draw(Fn &&fn) {
        QPainter painter(&img);
        QdPort port(painter);
        cw = text_font_metrics(10).column; // also sets the font
        fn();
    }
    QImage img;
    int32_t cw = 0;
};

TEST_F(RowMarksPicture, SpansCoverTheirColumnsWithinThePane) {
    const RGBColor shade = {0x1111, 0x2222, 0x3333};
    const uint32_t want = 0x112233;
    // "a<TAB>bc x" with a tab width of 4: "bc" at columns 4 and 5, "x" at 7.
    const char text[] = "a\tbc x";
    const std::vector<intraline_span_t> spans = {{2, 4}, {5, 6}};
    qd_pane_t pane{};
    draw([&] {
        pane = {10, 0, 40, cw, 5, 12, 4};
        qd_marks_paint_spans(pane, text, spans, shade);
        // The same text scrolled by five columns, two columns shown, lower down.
        qd_pane_t scrolled{10, 5, 2, cw, 20, 12, 4};
        qd_marks_paint_spans(scrolled, text, spans, shade);
    });
    ASSERT_GT(cw, 0);
    const int y = 10;
    EXPECT_EQ(rgb_at(img, 10 + 4 * cw - 1, y), 0xffffffu);
    EXPECT_EQ(rgb_at(img, 10 + 4 * cw, y), want);
    EXPECT_EQ(rgb_at(img, 10 + 6 * cw - 1, y), want);
    EXPECT_EQ(rgb_at(img, 10 + 6 * cw, y), 0xffffffu);
    EXPECT_EQ(rgb_at(img, 10 + 7 * cw, y), want);
    EXPECT_EQ(rgb_at(img, 10 + 8 * cw, y), 0xffffffu);
    EXPECT_EQ(rgb_at(img, 10 + 4 * cw, 4), 0xffffffu);  // above the row
    EXPECT_EQ(rgb_at(img, 10 + 4 * cw, 17), 0xffffffu); // below it
    // Scrolled: column 5 at the pane's start, column 6 (the blank) not a span,
    // and nothing past the two columns shown.
    EXPECT_EQ(rgb_at(img, 10, 25), want);
    EXPECT_EQ(rgb_at(img, 10 + cw, 25), 0xffffffu);
    EXPECT_EQ(rgb_at(img, 10 + 2 * cw, 25), 0xffffffu);
    EXPECT_FALSE(has_ink(img, QRect(0, 20, 10, 12), 0xffffff));
}

TEST_F(RowMarksPicture, EndOfLineMarksFollowTheTextOnTheirSideOnly) {
    draw([&] {
        const qd_pane_t left{10, 0, 60, cw, 0, 14, 4};
        qd_marks_draw_eol(left, 11, "abc\r", INTRALINE_LEFT_CR | INTRALINE_RIGHT_NO_NEWLINE, true, 10);
        const qd_pane_t right{10, 0, 60, cw, 20, 14, 4};
        qd_marks_draw_eol(right, 31, "abc", INTRALINE_LEFT_CR | INTRALINE_RIGHT_NO_NEWLINE, false, 10);
    });
    // Left: the carriage return's mark where it stands, column 3, not before.
    EXPECT_FALSE(has_ink(img, QRect(0, 0, 10 + 3 * cw, 14), 0xffffff));
    EXPECT_TRUE(has_ink(img, QRect(10 + 3 * cw, 0, 3 * cw, 14), 0xffffff));
    // Right: the missing newline's mark after "abc".
    EXPECT_FALSE(has_ink(img, QRect(0, 20, 10 + 3 * cw, 14), 0xffffff));
    EXPECT_TRUE(has_ink(img, QRect(10 + 3 * cw, 20, 10 * cw, 14), 0xffffff));
    // Faint: grey, never black.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 400; ++x)
            EXPECT_NE(rgb_at(img, x, y), 0u);
}

TEST_F(RowMarksPicture, MarksOfTheOtherSideOrOutsideThePaneDrawNothing) {
    draw([&] {
        const qd_pane_t pane{10, 0, 60, cw, 0, 14, 4};
        qd_marks_draw_eol(pane, 11, "abc\r", INTRALINE_RIGHT_CR, true, 10);
        const qd_pane_t scrolled{10, 10, 60, cw, 20, 14, 4}; // the end is scrolled off
        qd_marks_draw_eol(scrolled, 31, "abc\r", INTRALINE_LEFT_CR, true, 10);
    });
    EXPECT_FALSE(has_ink(img, QRect(0, 0, 400, 40), 0xffffff));
}

} // namespace
