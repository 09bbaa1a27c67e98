// The text routine counts columns in characters: tab stops line up after
// letters of any byte length and after wide characters, the cut never
// splits a character, and directional controls in the text are visible
// marks that reorder nothing. Positions come from the font's own advance.
#include <string>

#include <QPainter>
#include <gtest/gtest.h>

#include "qd_render.h"
#include "qd_utils.h"
#include "view_test_util.h"

namespace {

constexpr int k_x = 10;

template <typename Fn>
QImage picture(Fn &&draw) {
    return qlview_test::text_picture(600, 24, draw);
}

QImage text(const std::string &s, int32_t truncate_at = -1, int32_t first = 0) {
    return picture([&] {
        qd_utils_draw_text(k_x, 16, s.c_str(), 4, truncate_at, first, int32_t(s.size()));
    });
}

// Pixel x where column col begins, from the font's advance of a space.
int column_x(int col) {
    int x = 0;
    picture([&] {
        const std::string spaces(size_t(col), ' ');
        x = k_x + (col > 0 ? TextWidth(spaces.data(), 0, int16_t(col)) : 0);
    });
    return x;
}

// The two pictures from column col to the end.
bool same_from(const QImage &a, const QImage &b, int col) {
    const int x = column_x(col);
    return a.copy(x, 0, a.width() - x, a.height()) == b.copy(x, 0, b.width() - x, b.height());
}

bool ink(const QImage &img, int from_col, int to_col) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = column_x(from_col); x < column_x(to_col); ++x)
            if ((img.pixel(x, y) & 0xffffff) != 0xffffff)
                return true;
    return false;
}

TEST(Columns, TabStopsLineUpAfterAnyCharacter) {
    const struct {
        const char *name;
        std::string text, like; // like: an ASCII text of the same columns
    } cases[] = {
        {"two-byte letter", "\xc3\xa9\tx", "e\tx"},
        {"three letters of two bytes", "\xc3\xa9\xc3\xa9\xc3\xa9\tx", "eee\tx"},
        {"wide character", "\xe6\x97\xa5\tx", "ee\tx"},
        {"two wide characters", "\xe6\x97\xa5\xe6\x97\xa5\tx", "eeee\tx"},
        {"letter and combining accent", "e\xcc\x81\tx", "e\tx"},
        {"invalid byte", "\xff\tx", "e\tx"},
        {"wide character, then letters", "\xe6\x97\xa5yz\tx", "eeyz\tx"},
    };
    for (const auto &c : cases) {
        const QImage got = text(c.text), like = text(c.like);
        EXPECT_TRUE(same_from(got, like, 4) || same_from(got, like, 8)) << c.name;
        // The first character is drawn at the start, where the installed
        // fonts have a glyph for it at all (some draw nothing for a missing one).
        const unsigned char lead = static_cast<unsigned char>(c.text[0]);
        const size_t bytes = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
        EXPECT_TRUE(ink(got, 0, 1) || !ink(text(c.text.substr(0, bytes)), 0, 2)) << c.name;
    }
}

TEST(Columns, TheCutNeverSplitsACharacter) {
    std::string e300;
    for (int i = 0; i < 300; ++i)
        e300 += "\xc3\xa9";
    std::string e10;
    for (int i = 0; i < 10; ++i)
        e10 += "\xc3\xa9";
    const struct {
        const char *name;
        std::string text;
        int32_t truncate_at, first;
        std::string shown; // drawn uncut from column 0
    } cases[] = {
        {"300 two-byte letters: ten and the dots", e300, 10, 0, e10 + "..."},
        {"scrolled by characters", e300, 12, 2, e10 + "..."},
        {"a wide character across the cut is left out",
         "a\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5", 4, 0, "a\xe6\x97\xa5 ..."},
        {"a wide character that fits before the cut", "a\xe6\x97\xa5\xe6\x97\xa5xyz", 5, 0,
         "a\xe6\x97\xa5\xe6\x97\xa5..."},
        {"a wide character begun left of the view", "\xe6\x97\xa5xy", -1, 1, " xy"},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(text(c.text, c.truncate_at, c.first) == text(c.shown)) << c.name;
}

TEST(Columns, DirectionalControlsAreMarksAndReorderNothing) {
    // Each control shows as its code, in six columns, and the text after it
    // keeps its order and its tab stops.
    const struct {
        const char *bytes, *mark;
    } controls[] = {{"\xe2\x80\xaa", "\\u202A"}, {"\xe2\x80\xab", "\\u202B"},
                    {"\xe2\x80\xac", "\\u202C"}, {"\xe2\x80\xad", "\\u202D"},
                    {"\xe2\x80\xae", "\\u202E"}, {"\xe2\x81\xa6", "\\u2066"},
                    {"\xe2\x81\xa7", "\\u2067"}, {"\xe2\x81\xa8", "\\u2068"},
                    {"\xe2\x81\xa9", "\\u2069"}};
    for (const auto &c : controls) {
        EXPECT_TRUE(text(std::string(c.bytes) + "evil\tTAB") == text(std::string(c.mark) + "evil\tTAB"))
            << c.mark;
        EXPECT_TRUE(text("ab" + std::string(c.bytes) + "cd" + c.bytes + "ef") ==
                    text("ab" + std::string(c.mark) + "cd" + c.mark + "ef"))
            << c.mark;
    }
    // A mark the cut would split is left out, like a wide character.
    EXPECT_TRUE(text("ab\xe2\x80\xae" "cdef", 5, 0) == text("ab   ..."));
}

TEST(Columns, ColumnArithmeticSaturates) {
    const struct {
        double v;
        int32_t want;
    } cases[] = {{0.0, 0},           {-0.9, 0},        {41.99, 41},
                 {3.0e9, INT32_MAX}, {-3.0e9, INT32_MIN}, {double(NAN), 0},
                 {1.0e300, INT32_MAX}};
    for (const auto &c : cases)
        EXPECT_EQ(qd_utils_clamp_to_int(c.v), c.want) << c.v;
    // A column offset and a cut at the end of the 32-bit range draw nothing
    // and do not overflow.
    EXPECT_NO_FATAL_FAILURE(text("abc", INT32_MAX, INT32_MAX - 5));
    picture([] {
        qd_draw_text(k_x, 16, "abc", INT32_MAX - 2, INT32_MAX, INT32_MAX);
        // A length already at the top of the range, grown by tabs.
        qd_utils_draw_text(k_x, 16, "\t\t\tx", 16, -1, 0, INT32_MAX);
    });
}

TEST(Columns, ALineAsWideAsTheRangeScrolledToItsEndInANarrowPane) {
    qlview_test::reset_prefs();
    qlview_test::load("\t\t\tx\n", "1c1\n< \t\t\tx\n---\n> \t\ty\n");
    // The widths a line of some 135 million tabs at tab width 16 measures.
    g_file.longest_left = INT32_MAX;
    g_file.longest_right = INT32_MAX;
    for (int width : {60, 120, 800}) { // panes of fewer than no columns, and wide ones
        qlview_test::ContentArea area(width, 300);
        area.view->leftHorzScroller()->setFloatValue(1.0f);
        area.view->rightHorzScroller()->setFloatValue(1.0f);
        area.drawView();
        const view_state_t &v = area.view->m_view();
        EXPECT_GE(v.left_col_start, 0) << width;
        EXPECT_GE(v.right_col_start, 0) << width;
    }
    qlview_test::unload();
}

} // namespace
