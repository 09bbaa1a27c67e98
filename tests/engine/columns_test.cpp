// Columns are characters: UTF-8, wide characters two, zero-width ones none,
// an invalid byte one; the widest-line figures count them.
#include "diff.h"
#include "ql_prefs.h"
#include "ql_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Columns, CharactersNotBytes)
{
    const struct {
        const char *name;
        std::string text;
        int64_t columns; // tab width 4
    } cases[] = {
        {"ascii", "abc", 3},
        {"two-byte letters", "\xc3\xa9\xc3\xa9", 2},
        {"wide CJK", "\xe6\x97\xa5\xe6\x9c\xac", 4},
        {"fullwidth form", "\xef\xbc\xa1", 2},
        {"emoji beyond the BMP", "\xf0\x9f\x98\x80", 2},
        {"combining accent joins its letter", "e\xcc\x81", 1},
        {"combining accent with nothing before it", "\xcc\x81", 1},
        {"invalid bytes, one each", "\xff\xfe", 2},
        {"truncated sequence", "\xe6\x97", 2},
        {"overlong form", "\xc0\xaf", 2},
        {"surrogate half", "\xed\xa0\x80", 3},
        {"directional override: its code as the mark", "\xe2\x80\xae" "ab", 8},
        {"tabs", "\t\xc3\xa9\t", 9},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text_columns(c.text.data(), c.text.size(), 4), c.columns) << c.name;
    EXPECT_TRUE(text_is_bidi_control(0x202E));
    EXPECT_TRUE(text_is_bidi_control(0x2066));
    EXPECT_TRUE(text_is_bidi_control(0x2069));
    EXPECT_FALSE(text_is_bidi_control(0x202F));
    EXPECT_FALSE(text_is_bidi_control(0x200F));
}

TEST(Columns, WidestLinesCountColumns)
{
    ql_prefs_set_defaults(); // tab width 4
    diff_opts_t opts{};
    // Left: 300 two-byte letters; a wide line of 3 characters; a plain line.
    std::string e300;
    for (int i = 0; i < 300; i++)
        e300 += "\xc3\xa9";
    const std::string left = e300 + "\n\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5\nplain\n";
    diff_build_from_text(the_file, left, "3c3\n< plain\n---\n> \xe6\x97\xa5\t\xe6\x97\xa5\n", &opts);
    EXPECT_EQ(diff_get_length_for_orig_line(the_file, 0), 301); // its terminator is one more
    EXPECT_EQ(diff_get_length_for_orig_line(the_file, 1), 7);
    EXPECT_EQ(diff_get_longest_line_on_left(the_file), 301);
    // The right line with its prefix: "> ", two wide characters and a tab.
    EXPECT_EQ(diff_get_longest_line_on_right(the_file), 301); // line 0 is shown on the right too
    diff_free_file();
    diff_build_from_text(the_file, "x\n", "1c1\n< x\n---\n> \xe6\x97\xa5\t\xe6\x97\xa5\n", &opts);
    EXPECT_EQ(diff_get_longest_line_on_right(the_file), 2 + 2 + 4 + 2);
    diff_free_file();
}

} // namespace
