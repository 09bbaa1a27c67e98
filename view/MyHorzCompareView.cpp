/*
 * Paints the two texts of the selected row one above the other or, when no row is selected, a line
 * saying how the files compare. paintEvent opens a port on the painter, drawRect fills the pane
 * through it, and drawSelection then paints over the result. The texts and the spans that differ
 * come from diffView, and drawRect reads g_file only while its magic matches.
 */
#include "MyHorzCompareView.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <QMouseEvent>
#include <QPainter>

#include "MyQuickDrawView.h"
#include "diff.h"
#include "diff_encoding.h"
#include "ql_prefs.h"
#include "row_marks.h"
#include "qd_surface.h"
#include "qd_utils.h"
#include "draw_memory.h"

MyHorzCompareView::MyHorzCompareView(QWidget *parent) : QWidget(parent) {
    setCursor(Qt::IBeamCursor);
}

void MyHorzCompareView::drawRect(int w, int h) {
    // The first byte is the length, 7. The literal is split because C is a hex digit and would
    // otherwise be read into the escape.
    static const unsigned char courier[] = "\x07" "Courier";
    int16_t font_num = 0;
    GetFNum(courier, &font_num);
    TextFont(font_num);
    TextSize(10);

    Rect r = {0, 0, int16_t(h), int16_t(w)};
    RGBColor bg;
    qd_utils_rgbcolor_from_int(ql_prefs_get_color_background(), &bg);
    RGBForeColor(&bg);
    PaintRect(&r);

    const RGBColor grey = {0x6666, 0x6666, 0x6666};
    RGBForeColor(&grey);
    // The smaller right and bottom also end the line and the bar drawn next.
    r.bottom = int16_t(r.bottom - 1);
    r.right = int16_t(r.right - 1);
    FrameRect(&r);
    MoveTo(0, 22);
    LineTo(r.right, 22);
    // Rect runs top, left, bottom, right, so this is an upright bar from x 38 to 40, between the
    // labels, which end at x 36, and the texts, which start at x 48.
    const Rect bar = {0, 38, r.bottom, 40};
    PaintRect(&bar);

    MoveTo(int16_t(36 - TextWidth("left", 0, 4)), 15);
    DrawText("left", 0, 4);
    MoveTo(int16_t(36 - TextWidth("right", 0, 5)), 35);
    DrawText("right", 0, 5);

    ForeColor(blackColor);
    const bool live = g_file.magic == QL_FILE_MAGIC;
    if (!diffView || diffView->selectedLine() < 0) {
        const char *text = "(No line selected)";
        if (live && g_file.outcome == DIFF_OUTCOME_BINARY) {
            text = "Binary files differ";
        } else if (live && g_file.outcome == DIFF_OUTCOME_BINARY_SAME) {
            text = "Binary files are identical";
        } else if (live && g_file.outcome == DIFF_OUTCOME_OK && g_file.n_diffs == 0) {
            // Say so, rather than leave it to the title's count.
            const diff_opts_t &o = g_file.opts;
            const bool ignoring = o.ignore_case || o.ignore_all_space || o.ignore_space_changes ||
                                  o.ignore_blank_lines || o.ignore_line_endings;
            text = ignoring ? "No differences apart from those ignored"
                   : g_file.encoding_only ? "The files differ only in their encoding"
                                          : "Files are identical";
        }
        qd_utils_draw_text(48, 15, text, 4, -1, 0, int32_t(std::strlen(text)));
        if (live)
            drawTextNotes(w);
        return;
    }
    // Whole: a zero byte inside a line is a character of it.
    const std::string_view left_whole = diffView->selectedLeftText();
    const std::string_view right_whole = diffView->selectedRightText();
    // A pair of a changed block: its differing spans under the texts, its
    // end-of-line marks after them.
    const intraline_row_t &within = diffView->selectedIntraline();
    const int32_t cw = TextWidth(" ", 0, 1);
    // The panes repeat the text origin 48 and the baselines 15 and 35 of the draw calls below;
    // change them together, or the shading and marks part from the text.
    const qd_pane_t left_pane{48, 0, 1 << 30, cw, 15 - 10 + 1, 12, 4};
    const qd_pane_t right_pane{48, 0, 1 << 30, cw, 35 - 10 + 1, 12, 4};
    if (within.spans_done && ql_prefs_get_highlight_intraline()) {
        const RGBColor shade = qd_marks_span_colour();
        qd_marks_paint_spans(left_pane, left_whole, within.left, shade);
        qd_marks_paint_spans(right_pane, right_whole, within.right, shade);
    }
    qd_utils_draw_text(48, 15, left_whole, 4, -1, 0, int64_t(left_whole.size()));
    qd_utils_draw_text(48, 35, right_whole, 4, -1, 0, int64_t(right_whole.size()));
    qd_marks_draw_eol(left_pane, 15, left_whole, within.marks, true, 10);
    qd_marks_draw_eol(right_pane, 35, right_whole, within.marks, false, 10);
    if (live)
        drawTextNotes(w);
}

void MyHorzCompareView::drawTextNotes(int w) {
    // What a side was read as, when not UTF-8 with LF line ends: at the
    // right end of its line, over whatever text runs under it.
    RGBColor bg;
    qd_utils_rgbcolor_from_int(ql_prefs_get_color_background(), &bg);
    const RGBColor grey = {0x4444, 0x4444, 0x4444};
    for (int side = 0; side < 2; side++) {
        const std::string note = diff_text_info_label(side == 0 ? g_file.left_text : g_file.right_text);
        if (note.empty())
            continue;
        const int16_t y = side == 0 ? 15 : 35;
        const int32_t width = TextWidth(note.c_str(), 0, int16_t(note.size()));
        // With w 400 and a note 100 wide, x is 292 and the box runs from 286 to 399. In a narrow
        // pane x stops at 48, so the note does not reach the labels.
        const int x = std::max(48, w - 8 - width);
        const Rect box = {int16_t(y - 12), int16_t(x - 6), int16_t(y + 5), int16_t(w - 1)};
        RGBForeColor(&bg);
        PaintRect(&box);
        RGBForeColor(&grey);
        qd_utils_draw_text(int16_t(x), y, note.c_str(), 4, -1, 0, int32_t(note.size()));
    }
    ForeColor(blackColor);
}

void MyHorzCompareView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // The port is declared after the painter it draws with, so it is destroyed first.
    QdPort port(painter);
    ql_draw_guarded([this] {
        drawRect(width(), height());
        drawSelection();
    });
}
