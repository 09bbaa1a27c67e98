#include "MyDiffVertScroller.h"

#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include "MyQuickDrawView.h"
#include "change_map.h"
#include "qd_utils.h"
#include "draw_memory.h"

MyDiffVertScroller::MyDiffVertScroller(QWidget *parent) : MyDiffScroller(Qt::Vertical, parent) {
    setEnabled(true);
    action = [this](MyDiffScroller *sender) { doVertScroll(sender); };
}

void MyDiffVertScroller::doVertScroll(QObject *sender) {
    if (diffView)
        diffView->doVertScroll(sender);
}

QColor MyDiffVertScroller::markColor(int32_t kind) {
    return qd_utils_nscolor_from_int(change_map_color(kind));
}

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
        const change_map_mark_t m = change_map_mark_of(f->diffs[k], t, len, n);
        marks.push_back(QRectF(mark_x, m.y, mark_w, m.h));
    }
    return marks;
}

namespace {

// The marks of f along a track, with the kinds of their differences.
std::vector<change_map_mark_t> kinded_marks(const QRectF &slot, const diff_file_t *f) {
    const QVector<QRectF> rects = MyDiffVertScroller::changeMapMarks(slot, f);
    std::vector<change_map_mark_t> marks;
    marks.reserve(size_t(rects.size()));
    for (qsizetype k = 0; k < rects.size(); ++k)
        marks.push_back({float(rects[k].y()), float(rects[k].height()), f->diffs[k].type});
    return marks;
}

} // namespace

const std::vector<int32_t> &MyDiffVertScroller::mapKinds() {
    const QRectF slot = rectForPart(QL_SCROLLER_KNOB_SLOT);
    const int32_t colours[3] = {change_map_color(DIFF_ADDED), change_map_color(DIFF_REMOVED),
                                change_map_color(DIFF_CHANGED)};
    const uint64_t serial = g_file.magic == QL_FILE_MAGIC ? g_file.layout_serial : 0;
    if (map_.serial == serial && map_.n_diffs == g_file.n_diffs && map_.slot == slot &&
        std::equal(colours, colours + 3, map_.colours))
        return map_.kinds;
    map_.serial = serial;
    map_.n_diffs = g_file.n_diffs;
    map_.slot = slot;
    std::copy(colours, colours + 3, map_.colours);
    // Marks are not clipped to the track: every pixel row of the scroller.
    map_.first_px = 0;
    // Counted from the differences as the marks are placed (changeMapMarks).
    map_.kinds = change_map_record_kinds(&g_file, float(slot.y()) + 8.0f, float(slot.height()) - 16.0f, 0, height());
    return map_.kinds;
}

void MyDiffVertScroller::drawRect(QPainter &p) {
    const QRectF slot = rectForPart(QL_SCROLLER_KNOB_SLOT);
    const std::vector<int32_t> &kinds = mapKinds();
    const int x0 = int(std::lround(slot.x() + 4.0)), x1 = int(std::lround(slot.x() + slot.width() - 4.0));
    // Runs of pixel rows of one kind are filled together.
    for (size_t i = 0; i < kinds.size();) {
        size_t j = i + 1;
        while (j < kinds.size() && kinds[j] == kinds[i])
            ++j;
        if (kinds[i] != 0 && x1 > x0)
            p.fillRect(QRect(x0, map_.first_px + int(i), x1 - x0, int(j - i)), markColor(kinds[i]));
        i = j;
    }
    if (knobShown()) {
        // The knob on top, the marks under it still to be seen through it.
        p.save();
        p.setOpacity(0.7);
        drawKnob(p);
        p.restore();
    }
}

bool MyDiffVertScroller::knobShown() const {
    // When every row fits in the view the knob covers (nearly) the whole
    // track: it would hide every mark and tells nothing, so the marks stay
    // on top.
    const bool fits = diffView ? g_file.n_effective_lines - 1 <= diffView->m_view().num_lines
                               : knobProportion() >= 1.0f;
    return !fits;
}

bool MyDiffVertScroller::clickMark(const QPointF &pos) {
    if (!diffView || g_file.n_diffs <= 0)
        return false;
    const QRectF slot = rectForPart(QL_SCROLLER_KNOB_SLOT);
    if (!slot.contains(pos))
        return false;
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect knob = style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this);
    if (knobShown() && knob.contains(pos.toPoint()))
        return false; // the knob is dragged, as ever
    const int32_t k = change_map_mark_at(kinded_marks(slot, &g_file), float(pos.y()), 2.0f);
    if (k < 0)
        return false;
    diffView->scrollToLine(g_file.diffs[k].effective_line_start);
    return true;
}

void MyDiffVertScroller::mousePressEvent(QMouseEvent *event) {
    bool hit = false;
    if (event->button() == Qt::LeftButton && ql_draw_guarded([&] { hit = clickMark(event->position()); }) && hit) {
        event->accept();
        return;
    }
    MyDiffScroller::mousePressEvent(event);
}

void MyDiffVertScroller::paintEvent(QPaintEvent *event) {
    MyDiffScroller::paintEvent(event);
    QPainter p(this);
    ql_draw_guarded([&] { drawRect(p); });
}
