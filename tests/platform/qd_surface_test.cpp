// The drawing surface: which pixels rectangles, lines and text change.
#include <cstdlib>
#include <cstring>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "font_util.h"
#include "qd_surface.h"

using namespace qlview_test;

namespace {

// Has to stay the colour picture() fills with (0x12, 0x34, 0x56); if the two differ, ink() counts
// every untouched pixel as drawn.
constexpr uint32_t k_bg = 0x123456;

// pixel() returns the alpha byte too, 0xff in this format; the mask drops it so that the result
// compares with plain values such as k_bg.
uint32_t at(const QImage &img, int x, int y) { return img.pixel(x, y) & 0xffffff; }

// Runs draw on a 60 x 30 picture filled with k_bg, Courier 10, black.
template <typename Fn>
QImage picture(Fn &&draw) {
    QImage img(60, 30, QImage::Format_RGB32);
    img.fill(QColor(0x12, 0x34, 0x56));
    qlview_test::paint_with_text_font(img, 10, draw);
    return img;
}

QImage text_at(int16_t x, int16_t y, const char *bytes, int16_t first, int16_t count) {
    return picture([&] {
        MoveTo(x, y);
        DrawText(bytes, first, count);
    });
}

// The pixels that differ from k_bg.
QRect ink(const QImage &img) {
    // Starts null and grows by one pixel at a time, so a picture nothing was drawn on gives a null
    // rectangle. The result is only the bounding box: it can't tell an outline from a filled
    // shape, so tests also look at single pixels.
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (at(img, x, y) != k_bg)
                r |= QRect(x, y, 1, 1);
    return r;
}

TEST(Surface, PaintRectFillsLeftToRightMinusOneAndTopToBottomMinusOne) {
    QImage img = picture([] {
        RGBColor red = {0xffff, 0, 0};
        RGBForeColor(&red);
        Rect r = {3, 5, 7, 9}; // top, left, bottom, right
        PaintRect(&r);
    });
    // Right and bottom are exclusive in a Rect but inclusive in a QRect made from two points: left
    // 5, right 9 gives columns 5 to 8, and top 3, bottom 7 gives rows 3 to 6.
    EXPECT_EQ(ink(img), QRect(QPoint(5, 3), QPoint(8, 6)));
    EXPECT_EQ(at(img, 5, 3), 0xff0000u);
    EXPECT_EQ(at(img, 8, 6), 0xff0000u);
}

TEST(Surface, FrameRectOutlinesTheEdgePixels) {
    QImage img = picture([] {
        ForeColor(whiteColor);
        Rect r = {2, 2, 8, 12};
        FrameRect(&r);
    });
    EXPECT_EQ(ink(img), QRect(QPoint(2, 2), QPoint(11, 7)));
    for (QPoint p : {QPoint(2, 2), QPoint(11, 2), QPoint(2, 7), QPoint(11, 7), QPoint(6, 2),
                     QPoint(6, 7), QPoint(2, 5), QPoint(11, 5)})
        EXPECT_EQ(at(img, p.x(), p.y()), 0xffffffu) << p.x() << "," << p.y();
    // A filled rectangle would have the same ink() box; only this inner pixel shows that the
    // inside was left alone.
    EXPECT_EQ(at(img, 6, 5), k_bg);
}

TEST(Surface, EmptyRectanglesDrawNothing) {
    QImage img = picture([] {
        ForeColor(whiteColor);
        // Top equals bottom, so it has no rows although it is 16 columns wide. The other one has
        // bottom and right before top and left, and must not be turned round and drawn.
        Rect flat = {4, 4, 4, 20};
        Rect inverted = {9, 20, 5, 10};
        PaintRect(&flat);
        FrameRect(&inverted);
    });
    EXPECT_TRUE(ink(img).isNull());
}

TEST(Surface, LineToIncludesBothEndsAndMovesThePen) {
    QImage img = picture([] {
        ForeColor(blackColor);
        MoveTo(3, 10);
        LineTo(20, 10);
        // Starts where the previous line ended, which shows that LineTo moved the pen.
        LineTo(20, 15);
    });
    EXPECT_EQ(ink(img), QRect(QPoint(3, 10), QPoint(20, 15)));
    EXPECT_EQ(at(img, 3, 10), 0u);
    EXPECT_EQ(at(img, 20, 15), 0u);
    EXPECT_EQ(at(img, 19, 15), k_bg);
}

TEST(Surface, ForeColorCodesAndGetForeColor) {
    RGBColor c;
    QImage img = picture([&] {
        ForeColor(whiteColor);
        GetForeColor(&c);
    });
    EXPECT_EQ(c.red, 0xffff);
    EXPECT_EQ(c.blue, 0xffff);
    // The picture itself is not needed here, only the colour read back: the later ForeColor must
    // replace the grey set by RGBForeColor.
    picture([&] {
        RGBColor grey = {0x6666, 0x6666, 0x6666};
        RGBForeColor(&grey);
        ForeColor(blackColor);
        GetForeColor(&c);
    });
    EXPECT_EQ(c.red, 0);
    EXPECT_EQ(c.green, 0);
    // Each 16-bit channel comes down to 8 bits, 0xb3b3 to 0xb3; three different values also show a
    // swapped channel.
    EXPECT_EQ(qd_surface_qcolor(RGBColor{0xb3b3, 0xffff, 0xb2b2}).rgb() & 0xffffff, 0xb3ffb2u);
}

TEST(Surface, TextSitsOnItsBaselineAtThePenInTheForeColour) {
    // "H" stands on the baseline, within the font's ascent, inside its column.
    const TextFontMetrics m = text_font_metrics(10);
    for (RGBColor fore : {RGBColor{0, 0, 0}, RGBColor{0xffff, 0xffff, 0}}) {
        QImage img = picture([&] {
            RGBForeColor(&fore);
            MoveTo(10, 20);
            DrawText("H", 0, 1);
        });
        QRect r = ink(img);
        ASSERT_FALSE(r.isNull());
        // The pen's y of 20 is the baseline, and glyphs stand on the row above it.
        EXPECT_EQ(r.bottom(), 19); // the last row above the baseline
        EXPECT_LT(r.top(), 19);
        EXPECT_GE(r.top(), 20 - m.ascent);
        EXPECT_GE(r.left(), 10);
        EXPECT_LE(r.right(), 10 + m.column);
        EXPECT_TRUE(has_ink_of(img, r, k_bg, qd_surface_qcolor(fore).rgb() & 0xffffff));
    }
}

TEST(Surface, TextWidthIsOneColumnPerCharacterAndZeroBytesTakeNone) {
    picture([] {
        int16_t space = TextWidth(" ", 0, 1);
        EXPECT_GT(space, 0);
        EXPECT_EQ(TextWidth("abcd", 0, 4), 4 * space);
        // The zero bytes count towards the 4 bytes of the run but add no width, leaving the
        // columns of "a" and "b".
        EXPECT_EQ(TextWidth("ab\0\0", 0, 4), 2 * space);
        EXPECT_EQ(TextWidth("abcd", 1, 2), 2 * space);
        EXPECT_EQ(TextWidth("abcd", 0, 0), 0);
    });
}

// Byte runs that must draw exactly as another text does.
struct SameAs {
    const char *name;
    const char *bytes;
    // Offset and length are in bytes, not characters: an accented letter in UTF-8 takes two.
    int16_t first;
    int16_t count;
    const char *expected; // UTF-8
};

class SurfaceText : public ::testing::TestWithParam<SameAs> {};

TEST_P(SurfaceText, DrawsAs) {
    const SameAs &c = GetParam();
    QImage got = text_at(2, 20, c.bytes, c.first, c.count);
    // strlen ends at the first zero byte, so an expected text can't hold one. Both texts start at
    // the same pen position and whole pictures are compared, so a wrong advance fails as surely as
    // a wrong glyph.
    QImage want = text_at(2, 20, c.expected, 0, int16_t(std::strlen(c.expected)));
    EXPECT_TRUE(got == want) << c.name;
}

// A continuation byte at the start of a run depends on what precedes it. In the three-byte case
// the run starts at 0xac, the tail of a character begun earlier, so only "d" is drawn; 0xa9 with
// nothing before it is drawn as Latin-1. Literals are split after some hex escapes because a
// following "b" would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Runs, SurfaceText,
    ::testing::Values(
        SameAs{"zero bytes draw nothing and take no width", "a\0\0b", 0, 4, "ab"},
        SameAs{"a run from its first byte", "xyzab", 3, 2, "ab"},
        SameAs{"count zero draws nothing", "abc", 0, 0, ""},
        SameAs{"negative count draws nothing", "abc", 0, -3, ""},
        SameAs{"UTF-8 is decoded", "\xc3\xa9t\xc3\xa9", 0, 5, "\xc3\xa9t\xc3\xa9"},
        SameAs{"an invalid byte is its Latin-1 character", "a\xff" "b", 0, 3, "a\xc3\xbf" "b"},
        SameAs{"a lone continuation byte is Latin-1", "\xa9" "b", 0, 2, "\xc2\xa9" "b"},
        SameAs{"a character cut by the start of the run is not drawn", "\xc3\xa9" "bc", 1, 3,
               "bc"},
        SameAs{"a cut three-byte character", "\xe2\x82\xac" "d", 2, 2, "d"},
        SameAs{"a carriage return is no glyph", "ab\r", 0, 3, "ab"},
        SameAs{"a carriage return inside keeps its column", "a\rb", 0, 3, "a b"}),
    [](const ::testing::TestParamInfo<SameAs> &p) { return "case" + std::to_string(p.index); });

TEST(Surface, TextChangesOnlyGlyphPixels) {
    QImage img = picture([] {
        RGBColor c = {0xffff, 0, 0};
        RGBForeColor(&c);
        Rect r = {0, 0, 30, 60};
        // Covers the whole picture in red, so text that also painted its own background would show
        // around the dot.
        PaintRect(&r);
        ForeColor(blackColor);
        MoveTo(2, 20);
        DrawText(" . ", 0, 3);
    });
    // The spaces keep the painted background; only the dot's pixels change.
    EXPECT_EQ(at(img, 4, 12), 0xff0000u);
    EXPECT_EQ(at(img, 30, 10), 0xff0000u);
}

TEST(Surface, WithoutAPortNothingIsDrawnButStateWorks) {
    MoveTo(1, 1);
    DrawText("abc", 0, 3);
    Rect r = {0, 0, 10, 10};
    PaintRect(&r);
    // A Pascal string: the first byte is the length, 7. The literal is split because the "C" would
    // otherwise continue the hex escape.
    static const unsigned char courier[] = "\x07" "Courier";
    int16_t font = 0, again = 0;
    GetFNum(courier, &font);
    GetFNum(courier, &again);
    EXPECT_EQ(font, again);
    TextFont(font);
    TextSize(10);
    EXPECT_GT(TextWidth(" ", 0, 1), 0);
}

TEST(Surface, CourierIsTheKnownMonospacedFontAtThePointSizeInPixels) {
    static const unsigned char courier[] = "\x07" "Courier";
    int16_t font = 0;
    GetFNum(courier, &font);
    QFont f = qd_surface_font(font, 14);
    EXPECT_EQ(f.pixelSize(), 14);
    EXPECT_EQ(f.styleHint(), QFont::TypeWriter);
    EXPECT_TRUE(f.fixedPitch());
    // The font chosen by name where it is installed; else the system's
    // monospaced family. Either way every glyph takes one column.
    if (QFontDatabase::hasFamily(QStringLiteral(QD_TEXT_FONT_FAMILY))) {
        // QFont holds only what was asked for; QFontInfo tells which family was really matched.
        EXPECT_EQ(QFontInfo(f).family(), QStringLiteral(QD_TEXT_FONT_FAMILY));
    }
    EXPECT_EQ(QFontMetrics(f).horizontalAdvance(QStringLiteral("iiii")),
              QFontMetrics(f).horizontalAdvance(QStringLiteral("MMMM")));
}

} // namespace

int main(int argc, char **argv) {
    // Must come before the application object, which picks its platform when constructed. The 0
    // keeps a value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0); // headless, also when tests are listed
    // Qt's fonts need this object, so it has to outlive the test run.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
