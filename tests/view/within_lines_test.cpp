// Pictures of changed rows with what differs within them: spans on a
// stronger shade in both panes and the lower pane, end-of-line marks, and the
// lower pane's word on identical files. Columns are measured with the view's
// own font.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diff.h"
#include "font_util.h"
#include "ql_prefs.h"
#include "qd_utils.h"
#include "row_marks.h"
#include "view_test_util.h"

using namespace qlview_test;

namespace {

constexpr uint32_t k_bg = 0xbdc9d0;
constexpr uint32_t k_change = 0x92ceee;

uint32_t shade() {
    const RGBColor c = qd_marks_span_colour();
    return uint32_t((c.red >> 8) << 16 | (c.green >> 8) << 8 | (c.blue >> 8));
}

// Width of a column of the view's font at a size.
int column_width(int size) { return text_font_metrics(size).column; }

// How many pixels of a cell have the colour.
int count(const QImage &img, const QRect &cell, uint32_t colour) {
    int n = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            n += rgb_at(img, x, y) == colour;
    return n;
}

// Whether a cell holds pixels of neither colour (text or a mark).
bool inked(const QImage &img, const QRect &cell, uint32_t a, uint32_t b) {
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (rgb_at(img, x, y) != a && rgb_at(img, x, y) != b)
                return true;
    return false;
}

class WithinLines : public ::testing::Test {
protected:
    void SetUp() override { reset_prefs(); cw = column_width(10); }
    void TearDown() override {
        unload();
        reset_prefs();
    }
    // Column c of row k (font size 10: row k spans y 12k-9 .. 12k+2) in the
    // pane whose text starts at x.
    QRect cell(int k, int x, int c, int n = 1) const { return QRect(x + c * cw, 12 * k - 9, n * cw, 12); }
    static constexpr int left_x = 8, right_x = 392 + 8; // the view is 785 wide
    int cw = 0;
    ContentArea area;
};

TEST_F(WithinLines, DifferingCharactersOnAStrongerShadeInBothPanes) {
    // Row 2 pairs "int x = 10;" with "int x = 20;": the number, columns 8
    // and 9, differs, marked whole.
    load("int x = 10;\nsame\n", "1c1\n< int x = 10;\n---\n> int x = 20;\n");
    QImage on = area.drawView();
    for (int x : {left_x, right_x}) {
        for (int c : {8, 9}) {
            EXPECT_GT(count(on, cell(2, x, c), shade()), 0) << x << " column " << c;
            EXPECT_EQ(count(on, cell(2, x, c), k_change), 0) << x << " column " << c;
        }
        for (int c : {0, 4, 7, 10}) {
            EXPECT_EQ(count(on, cell(2, x, c), shade()), 0) << x << " column " << c;
        }
    }
    // A pane scrolled to a negative column (its lines all fit) draws from
    // the start: the spans stay with their characters.
    area.view->leftHorzScroller()->setFloatValue(0.5f);
    const QImage scrolled = area.drawView();
    ASSERT_LT(area.view->m_view().left_col_start, 0);
    EXPECT_GT(count(scrolled, cell(2, left_x, 8), shade()), 0);
    EXPECT_EQ(count(scrolled, cell(2, left_x, 0, 8), shade()), 0);
    area.view->leftHorzScroller()->setFloatValue(0.0f);
    // Off: not a pixel of the shade, and everything outside the two cells as on.
    ql_prefs_set_highlight_intraline(0);
    QImage off = area.drawView();
    EXPECT_EQ(count(off, off.rect(), shade()), 0);
    for (int y = 0; y < on.height(); ++y)
        for (int x = 0; x < on.width(); ++x) {
            const QPoint p(x, y);
            if (cell(2, left_x, 8, 2).contains(p) || cell(2, right_x, 8, 2).contains(p))
                continue;
            ASSERT_EQ(rgb_at(on, x, y), rgb_at(off, x, y)) << x << "," << y;
        }
}

TEST_F(WithinLines, RealPairsReadBackCellByCell) {
    // Each case: the left file, the diff output, then per row and pane the
    // columns that must be on the shade ('#') and those that must not ('.'),
    // read cell by cell over the line.
    struct Pane {
        int row;
        bool right;
        const char *cells;
    };
    struct Case {
        const char *name, *left, *diff;
        std::vector<Pane> panes;
    } cases[] = {
        {"brown to green", "The quick brown fox\n",
         "1c1\n< The quick brown fox\n---\n> The quick green fox\n",
         {{2, false, "..........#####...."}, {2, true, "..........#####...."}}},
        {"one character", "value = 1;\n", "1c1\n< value = 1;\n---\n> value = 2;\n",
         {{2, false, "........#."}, {2, true, "........#."}}},
        {"an argument added", "call(a, b)\n", "1c1\n< call(a, b)\n---\n> call(a, b, c)\n",
         {{2, false, ".........."}, {2, true, ".........###."}}},
        // A key inserted in a locale file: rows as ever (row i against row
        // i), the lines that moved down marked only where their values changed;
        // the new key shares nothing and is drawn without spans.
        {"a key inserted",
         "greeting = \"Hello\"\nfarewell = \"Goodbye\"\nthanks = \"Thank you\"\n",
         "1,3c1,4\n< greeting = \"Hello\"\n< farewell = \"Goodbye\"\n< thanks = \"Thank you\"\n---\n"
         "> greeting = \"Bonjour\"\n> welcome = \"Bienvenue\"\n> farewell = \"Au revoir\"\n"
         "> thanks = \"Merci\"\n",
         {{2, false, "............#####."},
          {2, true, "............#######."},
          {3, false, "............#######."},
          {3, true, "......................"},
          {4, false, "..........#########."},
          {4, true, "............#########."},
          {5, true, "..........#####."}}},
        // Lines inserted above a changed one: only they are the insertion,
        // drawn without spans; the changed line below them is marked where
        // it changed, not at its indentation.
        {"lines inserted above a changed one",
         "\tq->items = malloc(size * sizeof *q->items);\n",
         "1c1,3\n< \tq->items = malloc(size * sizeof *q->items);\n---\n> \tif (q == NULL)\n"
         "> \t\treturn NULL;\n> \tq->items = calloc(capacity, sizeof *q->items);\n",
         {{2, false, "...............######.######."},
          {2, true, "..................."},
          {3, true, "................."},
          {4, true, "...............######.#########."}}},
        // Lines that share little: no spans at chance matches.
        {"unlike notices",
         " * This program is free software; you can redistribute it\n",
         "1c1\n< * This program is free software; you can redistribute it\n---\n"
         "> * Licensed under the Apache License, Version 2.0 (the\n",
         {{2, false, "........................................................"},
          {2, true, "......................................................."}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(c.left, c.diff);
        const QImage img = area.drawView();
        for (const Pane &p : c.panes) {
            const int x = p.right ? right_x : left_x;
            for (int col = 0; p.cells[col]; ++col)
                EXPECT_EQ(count(img, cell(p.row, x, col), shade()) > 0, p.cells[col] == '#')
                    << "row " << p.row << (p.right ? " right" : " left") << " column " << col;
            // The row keeps the colour of changed rows where nothing is marked.
            EXPECT_GT(count(img, cell(p.row, x, 0, int(std::strlen(p.cells))), k_change), 0);
        }
        unload();
    }
}

TEST_F(WithinLines, AlignedRowsOfABlockWithAnInsertedLine) {
    // Similar lines side by side: the inserted key on a row of its own with
    // the left pane empty, the lines after it beside their own, marked only
    // where their values changed.
    ql_prefs_set_align_similar_lines(1);
    load("greeting = \"Hello\"\nfarewell = \"Goodbye\"\nthanks = \"Thank you\"\nend\n",
         "1,3c1,4\n< greeting = \"Hello\"\n< farewell = \"Goodbye\"\n< thanks = \"Thank you\"\n---\n"
         "> greeting = \"Bonjour\"\n> welcome = \"Bienvenue\"\n> farewell = \"Au revoir\"\n"
         "> thanks = \"Merci\"\n");
    const QImage img = area.drawView();
    struct Pane {
        int row;
        bool right;
        const char *cells;
    } panes[] = {
        {2, false, "............#####."},
        {2, true, "............#######."},
        {4, false, "............#######."},
        {4, true, "............#########."},
        {5, false, "..........#########."},
        {5, true, "..........#####."},
    };
    for (const Pane &p : panes) {
        const int x = p.right ? right_x : left_x;
        for (int col = 0; p.cells[col]; ++col)
            EXPECT_EQ(count(img, cell(p.row, x, col), shade()) > 0, p.cells[col] == '#')
                << "row " << p.row << (p.right ? " right" : " left") << " column " << col;
    }
    // Row 3: nothing on the left, the new key on the right, both in the
    // colour of changed rows, no spans.
    EXPECT_FALSE(inked(img, cell(3, left_x, 0, 30), k_change, shade()));
    EXPECT_GT(count(img, cell(3, left_x, 0, 30), k_change), 0);
    EXPECT_TRUE(inked(img, cell(3, right_x, 0, 21), k_change, shade()));
    EXPECT_EQ(count(img, cell(3, right_x, 0, 30), shade()), 0);
    // Row 6 is the unchanged last line (below the pixel the row above
    // reaches into).
    EXPECT_EQ(count(img, cell(6, left_x, 0, 3).adjusted(0, 1, 0, 0), k_change), 0);
    EXPECT_TRUE(inked(img, cell(6, right_x, 0, 3), k_bg, k_bg));
    ql_prefs_set_align_similar_lines(0);
}

TEST_F(WithinLines, ATallBlockIsMatchedInRunsOfRows) {
    // 300 keys whose values changed, a key inserted on the right before
    // key 200: far into the block, in its second run of rows, the left line
    // of row 202 (key 200) still has only its value marked, and the inserted
    // line beside it none.
    std::string left, diff = "1,300c1,301\n", rights;
    for (int i = 0; i < 300; ++i) {
        const std::string k = "key" + std::to_string(1000 + i);
        left += k + " = old\n";
        diff += "< " + k + " = old\n";
        if (i == 200)
            rights += "> inserted = something else entirely\n";
        rights += "> " + k + " = new\n";
    }
    load(left, diff + "---\n" + rights);
    area.view->m_view().selected_line = 202;
    area.drawView();
    ASSERT_STREQ(area.view->selectedLeftLine(), "key1200 = old");
    ASSERT_STREQ(area.view->selectedRightLine(), "inserted = something else entirely");
    const QImage pane = area.drawPane();
    // "key1200 = old": columns 10 to 12 only.
    EXPECT_GT(count(pane, QRect(48 + 10 * cw, 6, 3 * cw, 12), shade()), 0);
    EXPECT_EQ(count(pane, QRect(48, 6, 10 * cw, 12), shade()), 0);
    EXPECT_EQ(count(pane, QRect(48, 26, 40 * cw, 12), shade()), 0);
}

TEST_F(WithinLines, AZeroByteIsAColumnAndWhatFollowsItIsMarked) {
    // "id<NUL>name = old" against "id<NUL>name = new": the zero byte is drawn
    // as one column, so the value stands at columns 10 to 12 in both panes
    // and in the lower pane, its spans on the same columns as its text.
    const std::string line("id\0name = ", 10);
    load(line + "old\n", "1c1\n< " + line + "old\n---\n> " + line + "new\n");
    const QImage img = area.drawView();
    for (int x : {left_x, right_x}) {
        EXPECT_EQ(count(img, cell(2, x, 0, 10), shade()), 0) << x;
        for (int c = 10; c < 13; ++c)
            EXPECT_GT(count(img, cell(2, x, c), shade()), 0) << x << " column " << c;
        EXPECT_EQ(count(img, cell(2, x, 13, 4), shade()), 0) << x;
        // The text ends where its spans end.
        EXPECT_TRUE(inked(img, cell(2, x, 2), k_change, shade())) << x; // the zero byte's picture
        EXPECT_TRUE(inked(img, cell(2, x, 12), k_change, shade())) << x;
        EXPECT_FALSE(inked(img, cell(2, x, 13, 4), k_change, shade())) << x;
    }
    area.view->m_view().selected_line = 2;
    area.drawView();
    const QImage pane = area.drawPane();
    EXPECT_EQ(count(pane, QRect(48, 6, 10 * cw, 12), shade()), 0);
    EXPECT_GT(count(pane, QRect(48 + 10 * cw, 6, 3 * cw, 12), shade()), 0);
    EXPECT_GT(count(pane, QRect(48 + 10 * cw, 26, 3 * cw, 12), shade()), 0);
    EXPECT_EQ(count(pane, QRect(48 + 13 * cw, 6, 4 * cw, 32), shade()), 0);
}

TEST_F(WithinLines, SpansStandInTheColumnsOfWideCharactersAndTabs) {
    // "\u65e5\u672c" takes four columns, the tab then goes on to column 8:
    // the differing "1" of each side stands at column 4, the last letter at 12.
    const std::string wide = "\xe6\x97\xa5\xe6\x9c\xac";
    load(wide + "1\txyz a\n", "1c1\n< " + wide + "1\txyz a\n---\n> " + wide + "2\txyz b\n");
    const QImage img = area.drawView();
    for (int x : {left_x, right_x}) {
        EXPECT_EQ(count(img, cell(2, x, 0, 4), shade()), 0) << x;
        EXPECT_GT(count(img, cell(2, x, 4), shade()), 0) << x;
        EXPECT_EQ(count(img, cell(2, x, 5, 7), shade()), 0) << x;
        EXPECT_GT(count(img, cell(2, x, 12), shade()), 0) << x;
    }
}

TEST_F(WithinLines, OnlyPairedRowsAreComparedAndTheLowerPaneShowsTheSpans) {
    // Two left lines changed into three right ones: rows 2 and 3 are pairs,
    // row 4 has only a right line and keeps the plain colour.
    load("alpha one\nbeta two\n", "1,2c1,3\n< alpha one\n< beta two\n---\n> alpha 1\n> beta 2\n> gamma 3\n");
    QImage img = area.drawView();
    EXPECT_GT(count(img, cell(2, left_x, 6, 3), shade()), 0);
    EXPECT_GT(count(img, cell(2, right_x, 6), shade()), 0);
    EXPECT_EQ(count(img, cell(2, right_x, 0, 6), shade()), 0);
    EXPECT_GT(count(img, cell(3, right_x, 5), shade()), 0);
    EXPECT_EQ(count(img, cell(4, right_x, 0, 20), shade()), 0);
    EXPECT_GT(count(img, cell(4, right_x, 0, 20), k_change), 0);

    // Selected, row 3 shows its spans in the lower pane too: "two" and "2"
    // at column 5 of each line, the text at x 48.
    area.view->m_view().selected_line = 3;
    area.drawView();
    QImage pane = area.drawPane();
    const int pcw = column_width(10);
    EXPECT_GT(count(pane, QRect(48 + 5 * pcw, 6, pcw, 12), shade()), 0);
    EXPECT_GT(count(pane, QRect(48 + 5 * pcw, 26, pcw, 12), shade()), 0);
    EXPECT_EQ(count(pane, QRect(48, 6, 5 * pcw, 32), shade()), 0);
    // An unpaired row selected: no spans there.
    area.view->m_view().selected_line = 4;
    area.drawView();
    EXPECT_EQ(count(area.drawPane(), QRect(40, 1, 700, 40), shade()), 0);
    ql_prefs_set_highlight_intraline(0);
    area.view->m_view().selected_line = 3;
    area.drawView();
    EXPECT_EQ(count(area.drawPane(), QRect(40, 1, 700, 40), shade()), 0);
}

TEST_F(WithinLines, ASelectedPairOfABlockGoingOnBelowTheViewShowsItsSpans) {
    // A block of 200 changed lines from row 2 on; its row 150 is selected,
    // far below the view, and reaches the lower pane with its spans.
    std::string left, diff = "1,200c1,200\n", rights;
    for (int i = 0; i < 200; ++i) {
        left += "line " + std::to_string(i) + "\n";
        diff += "< line " + std::to_string(i) + "\n";
        rights += "> line " + std::to_string(i) + "X\n";
    }
    load(left, diff + "---\n" + rights);
    area.view->m_view().selected_line = 150; // pairs "line 148" with "line 148X"
    area.drawView();
    ASSERT_LT(area.view->m_view().num_lines, 150);
    ASSERT_STREQ(area.view->selectedRightLine(), "line 148X");
    // The changed word is marked whole on both sides: "148" and "148X".
    const QImage pane = area.drawPane();
    EXPECT_GT(count(pane, QRect(48 + 5 * cw, 6, 3 * cw, 12), shade()), 0);
    EXPECT_GT(count(pane, QRect(48 + 8 * cw, 26, cw, 12), shade()), 0);
    EXPECT_EQ(count(pane, QRect(48, 6, 5 * cw, 32), shade()), 0);
}

TEST_F(WithinLines, PairsThatLookTheSameGetAnEndOfLineMark) {
    struct Case {
        const char *left, *diff;
        int k;           // the row of the pair
        int columns;     // of the visible text
        bool left_mark, right_mark;
    } cases[] = {
        {"abc\r\n", "1c1\n< abc\r\n---\n> abc\n", 2, 3, true, false},
        {"abc\n", "1c1\n< abc\n---\n> abc\r\n", 2, 3, false, true},
        {"a\nb", "2c2\n< b\n\\ No newline at end of file\n---\n> b\n", 3, 1, true, false},
        {"a\nb\n", "2c2\n< b\n---\n> b\n\\ No newline at end of file\n", 3, 1, false, true},
        {"a\nb\n", "2c2\n< b\n---\n> c\n", 3, 1, false, false},
    };
    for (bool highlight : {true, false}) {
        ql_prefs_set_highlight_intraline(highlight);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.diff) + (highlight ? " on" : " off"));
            load(c.left, c.diff);
            QImage img = area.drawView();
            // Nothing but the text before its end; the mark after it.
            EXPECT_EQ(inked(img, cell(c.k, left_x, c.columns, 6), k_change, shade()), c.left_mark);
            EXPECT_EQ(inked(img, cell(c.k, right_x, c.columns, 6), k_change, shade()), c.right_mark);
            unload();
        }
    }
}

TEST_F(WithinLines, TheLowerPaneSaysWhenFilesAreIdentical) {
    load("same\n", "");
    const QImage identical = area.drawPane();
    load("same\n", "1c1\n< same\n---\n> other\n");
    const QImage differing = area.drawPane();
    EXPECT_NE(identical, differing);
    // A comparison that failed is not shown as identical.
    load("same\n", "");
    g_file.outcome = DIFF_OUTCOME_FAILED;
    EXPECT_EQ(area.drawPane(), differing);
    // With a row selected the pane shows its texts.
    g_file.outcome = DIFF_OUTCOME_OK;
    area.view->m_view().selected_line = 2;
    area.drawView();
    const QImage selected = area.drawPane();
    EXPECT_NE(selected, identical);
    EXPECT_TRUE(has_ink(selected, QRect(48, 25, 100, 11), k_bg)); // "same" on the right too
}

} // namespace
