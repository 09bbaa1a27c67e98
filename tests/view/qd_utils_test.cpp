// Colour conversions and the text routine of every pane: tabs, first
// column, cut with dots.
#include <cstring>
#include <string>

#include <QPainter>
#include <gtest/gtest.h>

#include "qd_utils.h"
#include "view_test_util.h"

namespace {

// Checks packed 0xRRGGBB integers against their 16-bit-per-channel and QColor forms, then compares
// pictures of text. Each text case is drawn twice at the same point: once by qd_utils_draw_text
// from the raw string, once by plain DrawText from the columns expected to be visible. The two
// images must be equal, so a case needs no glyph positions or font metrics.
TEST(QdUtilsColour, PackedToRgbColorRepeatsEachByteAndIgnoresTheTopByte) {
    struct Case {
        int32_t packed;
        uint16_t r, g, b;
    } cases[] = {
        {0xb3ffb2, 0xb3b3, 0xffff, 0xb2b2},
        {int32_t(0xffb3ffb2u), 0xb3b3, 0xffff, 0xb2b2},
        {0x000000, 0, 0, 0},
        {0xffffff, 0xffff, 0xffff, 0xffff},
    };
    for (const Case &c : cases) {
        RGBColor col;
        // A byte b becomes b * 257: 0xb3 gives 0xb3b3, and 0xff reaches the full 0xffff.
        qd_utils_rgbcolor_from_int(c.packed, &col);
        EXPECT_EQ(col.red, c.r) << std::hex << c.packed;
        EXPECT_EQ(col.green, c.g) << std::hex << c.packed;
        EXPECT_EQ(col.blue, c.b) << std::hex << c.packed;
    }
}

TEST(QdUtilsColour, EveryChannelValueSurvivesTheRoundTripThroughQColor) {
    for (int v = 0; v < 256; ++v) {
        // The three channels differ from each other for every v (v = 0 packs 0x00ff5a), so swapped
        // channels cannot pass.
        int32_t packed = (v << 16) | ((255 - v) << 8) | (v ^ 0x5a);
        QColor c = qd_utils_nscolor_from_int(packed);
        EXPECT_EQ(c.alphaF(), 1.0f);
        ASSERT_EQ(qd_utils_int_from_nscolor(c), packed) << v;
    }
    // A colour of another model is read through its RGB form.
    EXPECT_EQ(qd_utils_int_from_nscolor(QColor::fromHsv(0, 255, 255)), 0xff0000);
}

constexpr uint32_t k_bg = 0xffffff;

template <typename Fn>
QImage picture(Fn &&draw) {
    // Ink beyond 400 pixels is not compared, so long texts are judged by their first visible
    // columns.
    return qlview_test::text_picture(400, 24, draw);
}

// A text drawn by the routine, and what it must look like: the visible
// columns from x as plain text.
struct TextCase {
    const char *name;
    std::string s;
    int32_t tab_width;
    // A column counted from the text's start, not from first; -1 turns cutting off. With 12 and
    // first 4, columns 4 to 11 show, then one dot per column left over, at most three.
    int32_t truncate_at;
    int32_t first;
    // Characters of s, counted from its start before tabs expand: "\tx" has 2 but fills 5 columns.
    int32_t count;
    std::string shown;
};

class QdUtilsDrawText : public ::testing::TestWithParam<TextCase> {};

TEST_P(QdUtilsDrawText, ShowsTheColumns) {
    const TextCase &c = GetParam();
    QImage got = picture([&] {
        // The view carries the string's length, so the case with a zero byte keeps all 5
        // characters.
        qd_utils_draw_text(10, 16, std::string_view(c.s), c.tab_width, c.truncate_at, c.first, c.count);
    });
    QImage want = picture([&] {
        MoveTo(10, 16);
        // The length is passed as 16 bits, so shown may hold at most 32767 characters.
        DrawText(c.shown.data(), 0, int16_t(c.shown.size()));
    });
    EXPECT_TRUE(got == want) << c.name;
}

std::string letters(int n) {
    std::string s;
    // Neighbouring columns differ, so a wrong offset shows other letters unless it is off by a
    // multiple of 26; a 16-bit wrap shifts by 16 letters.
    for (int i = 0; i < n; ++i)
        s += char('a' + i % 26);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QdUtilsDrawText,
    ::testing::Values(
        TextCase{"a tab then a letter: letter at column 4, count grows by 3", "\tx", 4, -1, 0, 2,
                 "    x"},
        TextCase{"three letters, a tab, a letter", "abc\tx", 4, -1, 0, 5, "abc x"},
        TextCase{"four letters, a tab, a letter", "abcd\tx", 4, -1, 0, 6, "abcd    x"},
        TextCase{"tab width 1: one space", "\tx", 1, -1, 0, 2, " x"},
        TextCase{"tab stops count from the text's start, not from first", "\tab", 4, -1, 2, 3,
                 "  ab"},
        TextCase{"10 columns at truncate 10: whole, no dots", "0123456789", 4, 10, 0, 10,
                 "0123456789"},
        TextCase{"11 columns: 10 and one dot", "0123456789A", 4, 10, 0, 11, "0123456789."},
        TextCase{"13 columns: 10 and three dots", "0123456789ABC", 4, 10, 0, 13,
                 "0123456789..."},
        TextCase{"scrolled: columns first to truncate then dots", "0123456789ABCDEF", 4, 12, 4,
                 16, "456789AB..."},
        TextCase{"first past the end draws nothing", "abc", 4, -1, 5, 3, ""},
        TextCase{"negative first draws from x", "abc", 4, -1, -4, 3, "abc"},
        TextCase{"empty text", "", 4, 10, 0, 0, ""},
        TextCase{"truncate -1 never cuts", letters(60), 4, -1, 0, 60, letters(60)},
        TextCase{"count shorter than the text ends the run", "abcdef", 4, -1, 0, 3, "abc"},
        TextCase{"offsets past 32767 draw the right columns", letters(40000), 4, -1, 39990, 40000,
                 letters(40000).substr(39990)},
        TextCase{"far columns are cut with dots as near ones", letters(262200), 4, 262139, 262130,
                 262200, letters(262139).substr(262130) + "..."},
        TextCase{"no room for dots at the buffer's end, counted from the first column drawn",
                 letters(262300), 4, 262145, 6, 262300, letters(262300).substr(6, 32767)},
        TextCase{"a zero byte is a character of the text", std::string("ab\0cd", 5), 4, -1, 3, 5,
                 "cd"}));

} // namespace
