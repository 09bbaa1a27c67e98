#include "MyDiffVertScroller.h"

#include <cmath>

#include <QPainter>

#include "MyQuickDrawView.h"
#include "qd_utils.h"

MyDiffVertScroller::MyDiffVertScroller(QWidget *parent) : MyDiffScroller(Qt::Vertical, parent) {
    setEnabled(true);
    action = [this](MyDiffScroller *sender) { doVertScroll(sender); };
}

void MyDiffVertScroller::doVertScroll(QObject *sender) {
    if (diffView)
        diffView->doVertScroll(sender);
}

QColor MyDiffVertScroller::markColor() { return qd_utils_nscolor_from_int(0x666666); }

QVector<QRectF> MyDiffVertScroller::changeMapMarks(const QRectF &slot, const diff_file_t *f) {
    QVector<QRectF> marks;
    if (f->n_effective_lines <= 0)
        return marks;
    float mark_x = float(slot.x()) + 4.0f;
    float mark_w = float(slot.width()) - 8.0f;
    float t = float(slot.y()) + 8.0f;
    float len = float(slot.height()) - 16.0f;
    float n = float(f->n_effective_lines);
    marks.reserve(f->n_diffs);
    for (int32_t k = 0; k < f->n_diffs; ++k) {
        const diff_t &d = f->diffs[k];
        float mark_y = (float(d.effective_line_start) / n) * len + t;
        float mark_h = len * (float(d.n_changes + d.n_deletes) / n);
        marks.push_back(QRectF(mark_x, mark_y, mark_w, mark_h));
    }
    return marks;
}

void MyDiffVertScroller::drawRect(QPainter &p) {
    const QColor colour = markColor();
    const QRectF slot = rectForPart(QL_SCROLLER_KNOB_SLOT);
    const QVector<QRectF> marks = changeMapMarks(slot, &g_file);
    // Marks fill whole pixel rows (at least one, so a short difference in a
    // long comparison still shows); marks sharing rows are filled together.
    int run_top = 0, run_bottom = -1, x0 = 0, x1 = 0;
    auto flush = [&]() {
        if (run_bottom > run_top && x1 > x0)
            p.fillRect(QRect(x0, run_top, x1 - x0, run_bottom - run_top), colour);
    };
    for (const QRectF &m : marks) {
        int top = int(std::lround(m.y()));
        int bottom = std::max(int(std::lround(m.y() + m.height())), top + 1);
        int l = int(std::lround(m.x())), r = int(std::lround(m.x() + m.width()));
        if (top <= run_bottom && bottom >= run_top && l == x0 && r == x1) {
            run_top = std::min(run_top, top);
            run_bottom = std::max(run_bottom, bottom);
            continue;
        }
        flush();
        run_top = top;
        run_bottom = bottom;
        x0 = l;
        x1 = r;
    }
    flush();
    // When every row fits in the view the knob covers (nearly) the whole
    // track: it would hide every mark and tells nothing, so the marks stay
    // on top.
    const bool fits = diffView ? g_file.n_effective_lines - 1 <= diffView->m_view().num_lines
                               : knobProportion() >= 1.0f;
    if (!fits)
        drawKnob(p);
}

void MyDiffVertScroller::paintEvent(QPaintEvent *event) {
    MyDiffScroller::paintEvent(event);
    QPainter p(this);
    drawRect(p);
}
