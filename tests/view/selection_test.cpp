// The selected row's texts: what each kind of row hands over, and that they
// outlive the comparison they came from.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "ql_prefs.h"
#include "font_util.h"
#include "view_test_util.h"

using namespace qlview_test;

namespace {

// Rows: 1 blank, 2 keep, 3 removed, 4 old|new, 5 |new2 (changed, no left),
// 6 keep2 (anchor), 7 added (a bare ">": an empty right line).
const char k_left[] = "keep\nremove\nold\nkeep2\n";
const char k_diff[] = "2d1\n< remove\n3c2,3\n< old\n---\n> new\n> new2\n4a5\n>\n";

TEST(Selection, TextsHandedOverByEachKindOfRow) {
    reset_prefs();
    load(k_left, k_diff);
    struct Case {
        int32_t row;
        const char *left, *right; // nullptr: no line on that side
    } cases[] = {
        {1, "", ""},       {2, "keep", "keep"},   {3, "remove", nullptr}, {4, "old", "new"},
        {5, nullptr, "new2"}, {6, "keep2", "keep2"}, {7, nullptr, ""},
    };
    ContentArea area;
    for (const Case &c : cases) {
        area.view->m_view().selected_line = c.row;
        area.drawView();
        const char *l = area.view->selectedLeftLine();
        const char *r = area.view->selectedRightLine();
        if (c.left)
            EXPECT_STREQ(l, c.left) << "row " << c.row;
        else
            EXPECT_EQ(l, nullptr) << "row " << c.row;
        if (c.right)
            EXPECT_STREQ(r, c.right) << "row " << c.row;
        else
            EXPECT_EQ(r, nullptr) << "row " << c.row;
    }
    unload();
}

TEST(Selection, SelectedRowScrolledOutOfViewKeepsItsTexts) {
    reset_prefs();
    std::string left;
    for (int i = 0; i < 300; ++i)
        left += "row text " + std::to_string(i) + "\n";
    load(left, "");
    ContentArea area;
    area.view->m_view().selected_line = 3;
    area.drawView();
    area.vert->setFloatValue(1.0f);
    area.drawView();
    EXPECT_STREQ(area.view->selectedLeftLine(), "row text 1");
    EXPECT_STREQ(area.view->selectedRightLine(), "row text 1");
    unload();
}

std::string write_file(const std::filesystem::path &dir, const char *name, const std::string &s) {
    std::filesystem::path p = dir / name;
    std::ofstream(p, std::ios::binary) << s;
    return p.string();
}

// Run under the address sanitizer: the texts must never refer into the
// comparison a re-run released.
TEST(Selection, ReRunWhileTheSelectedRowIsOutOfViewLeavesNoDanglingText) {
    reset_prefs();
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("qlview-sel-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string a, b;
    for (int i = 0; i < 200; ++i) {
        a += "first comparison line " + std::to_string(i) + "\n";
        b += (i == 2 ? std::string("changed\n") : "first comparison line " + std::to_string(i) + "\n");
    }
    const std::string f1 = write_file(dir, "a.txt", a), f2 = write_file(dir, "b.txt", b);
    diff_opts_t opts{};
    diff_file(f1.c_str(), f2.c_str(), &g_file, &opts);
    ASSERT_EQ(g_file.n_diffs, 1);

    ContentArea area;
    area.view->m_view().selected_line = 4; // the changed row
    area.drawView();
    ASSERT_STREQ(area.view->selectedLeftLine(), "first comparison line 2");
    ASSERT_STREQ(area.view->selectedRightLine(), "changed");
    area.vert->setFloatValue(1.0f); // scrolled away: no pass visits row 4 again
    area.drawView();

    // The same comparison run again releases the text the row came from.
    diff_file(f1.c_str(), f2.c_str(), &g_file, &opts);
    area.drawView();
    EXPECT_STREQ(area.view->selectedLeftLine(), "first comparison line 2");
    area.drawPane();

    // Told of the new comparison, the view shows "(none)" until the row is drawn.
    area.view->comparisonReplaced();
    EXPECT_STREQ(area.view->selectedLeftLine(), "(none)");
    EXPECT_STREQ(area.view->selectedRightLine(), "(none)");
    QImage pane = area.drawPane();
    EXPECT_TRUE(has_ink(pane, QRect(48, 5, 36, 11), 0xbdc9d0));
    EXPECT_EQ(area.view->selectedLine(), 4); // the selection is a row number and stays

    diff_free_file();
    std::filesystem::remove_all(dir);
}

} // namespace

// With an ignore option on, a row the diff program calls unchanged shows each
// file's own line: the right file's on the right and in the lower pane.
TEST(Selection, EachSideHandsOverItsOwnTextWhenLinesAreTakenAsEqual) {
    reset_prefs();
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("qlview-own-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string f1 = write_file(dir, "a.txt", "Hello World\nanchor\n");
    const std::string f2 = write_file(dir, "b.txt", "hello world\nANCHOR\nadded\n");
    diff_opts_t opts{};
    opts.ignore_case = 1;
    diff_file(f1.c_str(), f2.c_str(), &g_file, &opts);
    ASSERT_EQ(g_file.n_diffs, 1);
    ContentArea area;
    const struct {
        int32_t row;
        const char *left, *right;
    } cases[] = {{2, "Hello World", "hello world"}, {3, "anchor", "ANCHOR"}};
    for (const auto &c : cases) {
        area.view->m_view().selected_line = c.row;
        area.drawView();
        EXPECT_STREQ(area.view->selectedLeftLine(), c.left) << "row " << c.row;
        EXPECT_STREQ(area.view->selectedRightLine(), c.right) << "row " << c.row;
    }
    diff_free_file();
    std::filesystem::remove_all(dir);
}

namespace {

TEST(Selection, AZeroByteInsideALineIsDrawnHandedOverAndShownWhole) {
    // "abc\0def" against "abc\0xyz": every character after the zero byte is
    // drawn in the panes and the lower pane, and handed over whole.
    reset_prefs();
    load(std::string("abc\0def\n", 8), std::string("1c1\n< abc\0def\n---\n> abc\0xyz\n", 28));
    ContentArea area(800, 300);
    area.view->m_view().selected_line = 2;
    const QImage img = area.drawView();
    EXPECT_EQ(area.view->selectedLeftText(), std::string_view("abc\0def", 7));
    EXPECT_EQ(area.view->selectedRightText(), std::string_view("abc\0xyz", 7));
    const int cw = text_font_metrics(10).column;
    const int split = area.view->width() / 2;
    // Columns 4 to 6 of row 2 in each pane: "def" and "xyz"; column 3 the
    // zero byte's own mark.
    for (int x0 : {8, split + 8}) {
        EXPECT_TRUE(has_ink_of(img, QRect(x0 + 4 * cw + 1, 2 * 12 - 10 + 1, 3 * cw - 2, 11),
                               rgb_at(img, x0 + 4 * cw + 1, 2 * 12 - 10 + 1), 0))
            << x0;
        const QRect nul(x0 + 3 * cw + 1, 2 * 12 - 10 + 1, cw - 2, 11);
        EXPECT_TRUE(has_ink(img, nul, rgb_at(img, nul.left(), nul.top()))) << x0;
    }
    const QImage pane = area.drawPane();
    for (int y : {5, 25})
        EXPECT_TRUE(has_ink(pane, QRect(48 + 4 * cw + 1, y, 3 * cw - 2, 11), rgb_at(pane, 48 + 4 * cw + 1, y)))
            << y;
    unload();
}

} // namespace
