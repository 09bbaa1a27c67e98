// A difference taller than the surface's coordinates can hold: wherever it
// stands, the view shows exactly its own rows. A short comparison made of
// the rows that should be visible is the reference picture.
#include <string>

#include <gtest/gtest.h>

#include "ql_prefs.h"
#include "view_test_util.h"

using namespace qlview_test;

namespace {

enum Kind { Added, Removed, Changed };

// The record of one block of `lines` rows, from left line 0 (or before it),
// made of the texts first .. first + lines - 1; a left side of fewer than
// `left_lines` lines goes on with unchanged ones, so line numbers as wide.
void load_block(Kind kind, int first, int lines, int left_lines = 0) {
    std::string left, diff;
    const std::string range = lines == 1 ? "1" : "1," + std::to_string(lines);
    if (kind == Added)
        diff = "0a" + range + "\n";
    else if (kind == Removed)
        diff = range + "d0\n";
    else
        diff = range + "c" + range + "\n";
    for (int i = first; i < first + lines; ++i)
        if (kind != Added) {
            left += "left " + std::to_string(i) + "\n";
            diff += "< left " + std::to_string(i) + "\n";
        }
    for (int i = lines; kind != Added && i < left_lines; ++i)
        left += "same\n";
    if (kind == Changed)
        diff += "---\n";
    for (int i = first; i < first + lines; ++i)
        if (kind != Removed)
            diff += "> right\t" + std::to_string(i) + "\n";
    load(left, diff);
}

// The picture from the top of row `from` (counted in the view from 1) for
// `rows` rows.
QImage rows_of(const QImage &img, int font_size, int from, int rows) {
    const int line_height = font_size + 2;
    const int top = from * line_height - font_size + 1;
    return img.copy(0, top, img.width(), rows * line_height);
}

// Rows of a block that reaches past 32767 pixels at a font size.
int tall_rows(int font_size) { return 40000 / (font_size + 2) + 200; }
constexpr int k_tall = 12000; // past 32767 pixels at every size

TEST(TallBlock, EveryFontSizeShowsTheBlocksOwnRowsAtTheTopAndInsideIt) {
    reset_prefs();
    const char *names[] = {"added", "removed", "changed"};
    for (Kind kind : {Added, Removed, Changed}) {
        for (int size = 4; size <= 36; ++size) {
            ql_prefs_set_font_size(size);
            ContentArea area(800, 600);
            const std::string what = std::string(names[kind]) + " size " + std::to_string(size);
            const int tall = tall_rows(size);

            // At the top: the blank row, then the block's first rows.
            load_block(kind, 0, tall);
            area.view->comparisonReplaced();
            ql_prefs_set_show_linenos(1);
            const QImage top = area.drawView();
            const int visible = area.view->m_view().num_lines;
            load_block(kind, 0, visible + 2, tall);
            area.view->comparisonReplaced();
            EXPECT_TRUE(area.drawView() == top) << what << " at the top";
            ql_prefs_set_show_linenos(0); // the numbers of a shorter file differ below

            // Scrolled into the block: it starts above the view and ends below.
            load_block(kind, 0, tall);
            area.view->comparisonReplaced();
            area.vert->setFloatValue(0.4f);
            const QImage inside = area.drawView();
            const int start = area.view->m_view().effective_start;
            ASSERT_GT(start, 2) << what;
            ASSERT_LT(start + visible, tall) << what;
            // The row at the top shows text start - 2; the reference shows it
            // second, under its blank first row. The last rows meet the frame.
            load_block(kind, start - 2, visible + 2);
            area.view->comparisonReplaced();
            area.vert->setFloatValue(0.0f);
            const QImage want = area.drawView();
            EXPECT_TRUE(rows_of(inside, size, 1, visible - 3) ==
                        rows_of(want, size, 2, visible - 3))
                << what << " from row " << start;
            area.vert->setFloatValue(0.0f);
        }
    }
    unload();
    reset_prefs();
}

TEST(TallBlock, TheSelectedRowOfATallBlockIsHandedOver) {
    reset_prefs();
    ContentArea area(800, 600);
    load_block(Added, 0, k_tall);
    area.view->comparisonReplaced();
    // Row 2 at the top, and a row far below the view.
    for (int32_t row : {2, 40, 9000}) {
        area.view->m_view().selected_line = row;
        area.view->setSelectedLeftLine("(none)");
        area.view->setSelectedRightLine("(none)");
        area.drawView();
        EXPECT_EQ(area.view->selectedLeftLine(), nullptr) << row;
        ASSERT_NE(area.view->selectedRightLine(), nullptr) << row;
        EXPECT_EQ(std::string(area.view->selectedRightLine()),
                  "right\t" + std::to_string(row - 2))
            << row;
    }
    unload();
}

// Records the parser keeps when the diff program's output ends early: each
// is drawn, rows and texts as far as the block goes.
TEST(TallBlock, BlocksCutShortAreDrawn) {
    reset_prefs();
    struct Case {
        const char *name;
        std::string left, diff;
        int32_t row;          // a row to select
        const char *left_text, *right_text;
    } cases[] = {
        {"change without right lines", "a\nb\n", "1c1\n< a\n", 2, "a", nullptr},
        {"change without left lines", "a\nb\n", "1c1\n---\n> A\n", 2, nullptr, "A"},
        {"change with neither", "a\nb\n", "1c1\n", 2, "b", "b"},
        {"removal of more lines than listed", "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\n", "1,9d0\n< a\n", 3,
         "j", "j"},
    };
    ContentArea area(800, 600);
    for (const Case &c : cases) {
        load(c.left, c.diff);
        area.view->comparisonReplaced();
        area.view->m_view().selected_line = c.row;
        area.drawView();
        auto same = [](const char *got, const char *want) {
            return want ? got && std::string(got) == want : got == nullptr;
        };
        EXPECT_TRUE(same(area.view->selectedLeftLine(), c.left_text)) << c.name;
        EXPECT_TRUE(same(area.view->selectedRightLine(), c.right_text)) << c.name;
    }
    unload();
}

} // namespace
