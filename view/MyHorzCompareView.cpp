#include "MyHorzCompareView.h"

#include <cstring>

#include <QMouseEvent>
#include <QPainter>

#include "MyQuickDrawView.h"
#include "diff.h"
#include "ql_prefs.h"
#include "row_marks.h"
#include "qd_surface.h"
#include "qd_utils.h"
#include "draw_memory.h"

MyHorzCompareView::MyHorzCompareView(QWidget *parent) : QWidget(parent) {
    setCursor(Qt::IBeamCursor);
}

void MyHorzCompareView::drawRect(int w, int h) {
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
    r.bottom = int16_t(r.bottom - 1);
    r.right = int16_t(r.right - 1);
    FrameRect(&r);
    MoveTo(0, 22);
    LineTo(r.right, 22);
    const Rect bar = {0, 38, r.bottom, 40};
    PaintRect(&bar);

    MoveTo(int16_t(36 - TextWidth("left", 0, 4)), 15);
    DrawText("left", 0, 4);
    MoveTo(int16_t(36 - TextWidth("right", 0, 5)), 35);
    DrawText("right", 0, 5);

    ForeColor(blackColor);
    if (!diffView || diffView->selectedLine() < 0) {
        const char *text = "(No line selected)";
        if (g_file.magic == QL_FILE_MAGIC && g_file.outcome == DIFF_OUTCOME_OK && g_file.n_diffs == 0) {
            // Say so, rather than leave it to the title's count.
            const diff_opts_t &o = g_file.opts;
            const bool ignoring = o.ignore_case || o.ignore_all_space || o.ignore_space_changes ||
                                  o.ignore_blank_lines;
            text = ignoring ? "No differences apart from those ignored" : "Files are identical";
        }
        qd_utils_draw_text(48, 15, text, 4, -1, 0, int32_t(std::strlen(text)));
        return;
    }
    const char *left = diffView->selectedLeftLine();
    const char *right = diffView->selectedRightLine();
    if (!left)
        left = "";
    if (!right)
        right = "";
    // A pair of a changed block: its differing spans under the texts, its
    // end-of-line marks after them.
    const intraline_row_t &within = diffView->selectedIntraline();
    const int32_t cw = TextWidth(" ", 0, 1);
    const qd_pane_t left_pane{48, 0, 1 << 30, cw, 15 - 10 + 1, 12, 4};
    const qd_pane_t right_pane{48, 0, 1 << 30, cw, 35 - 10 + 1, 12, 4};
    if (within.spans_done && ql_prefs_get_highlight_intraline()) {
        const RGBColor shade = qd_marks_span_colour();
        qd_marks_paint_spans(left_pane, left, within.left, shade);
        qd_marks_paint_spans(right_pane, right, within.right, shade);
    }
    qd_utils_draw_text(48, 15, left, 4, -1, 0, int32_t(std::strlen(left)));
    qd_utils_draw_text(48, 35, right, 4, -1, 0, int32_t(std::strlen(right)));
    qd_marks_draw_eol(left_pane, 15, left, within.marks, true, 10);
    qd_marks_draw_eol(right_pane, 35, right, within.marks, false, 10);
}

void MyHorzCompareView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QdPort port(painter);
    ql_draw_guarded([this] {
        drawRect(width(), height());
        drawSelection();
    });
}
