// Choosing text in the lower pane with the mouse. The pane draws its two
// texts at x 48 on the baselines 15 and 35, in Courier 10 with tabs of 4;
// the places between characters are measured the same way.
#include <algorithm>

#include <QApplication>
#include <QMouseEvent>

#include "MyHorzCompareView.h"
#include "MyQuickDrawView.h"
#include "qd_surface.h"
#include "text_cells.h"

namespace {

constexpr int k_text_x = 48;
constexpr int k_baseline[2] = {15, 35};
constexpr int k_divider_y = 22;
constexpr int k_tab = 4;

void pane_font() {
    static const unsigned char courier[] = "\x07" "Courier";
    int16_t font_num = 0;
    GetFNum(courier, &font_num);
    TextFont(font_num);
    TextSize(10);
}

// The places between the characters of s, with their x, up to the first
// past max_x; the last is the end of s when it is in reach.
struct Place {
    int32_t byte;
    int32_t x;
};

std::vector<Place> places(const std::string &s, int max_x, std::vector<qd_cell_t> *cells) {
    // Columns are at least a few pixels wide: enough of them to pass max_x.
    const int64_t stop = std::max(max_x, 0) / 2 + 2;
    qd_text_cells(s.data(), int32_t(s.size()), k_tab, stop, cells);
    std::vector<Place> out;
    for (const qd_cell_t &c : *cells)
        out.push_back({c.byte, qd_column_x(k_text_x, c.col, 0)});
    const int64_t end_col = cells->empty() ? 0 : int64_t(cells->back().col) + cells->back().cols;
    out.push_back({cells->empty() ? 0 : cells->back().end, qd_column_x(k_text_x, end_col, 0)});
    return out;
}

} // namespace

bool MyHorzCompareView::hasSelection() const { return chosen_ && textsStillShown(); }

std::string MyHorzCompareView::selectedText() const {
    if (!hasSelection())
        return {};
    const Spot a = std::min(anchor_, end_), b = std::max(anchor_, end_);
    if (a.line == b.line)
        return texts_[a.line].substr(size_t(a.byte), size_t(b.byte - a.byte));
    return texts_[0].substr(size_t(a.byte)) + "\n" + texts_[1].substr(0, size_t(b.byte));
}

void MyHorzCompareView::clearSelection() {
    chosen_ = false;
    dragging_ = false;
    update();
}

bool MyHorzCompareView::textsStillShown() const {
    if (!diffView || diffView->selectedLine() < 0)
        return false;
    return texts_[0] == diffView->selectedLeftText() && texts_[1] == diffView->selectedRightText();
}

void MyHorzCompareView::takeTexts() {
    texts_[0] = diffView->selectedLeftText();
    texts_[1] = diffView->selectedRightText();
}

MyHorzCompareView::Spot MyHorzCompareView::spotAt(const QPointF &p) const {
    pane_font();
    Spot s;
    s.line = p.y() < k_divider_y ? 0 : 1;
    std::vector<qd_cell_t> cells;
    const std::vector<Place> pl = places(texts_[s.line], int(p.x()) + 40, &cells);
    // The nearest place.
    s.byte = pl.back().byte;
    for (size_t i = 0; i + 1 < pl.size(); ++i) {
        if (p.x() < (pl[i].x + pl[i + 1].x) / 2.0) {
            s.byte = pl[i].byte;
            break;
        }
    }
    return s;
}

void MyHorzCompareView::drawSelection() {
    if (!hasSelection())
        return;
    pane_font();
    // A colour of its own: the palette's highlight is a blue much like the
    // shade of the spans that differ within lines, which the choice covers.
    const RGBColor fill = selectionColour();
    const RGBColor ink = {0, 0, 0};
    const Spot a = std::min(anchor_, end_), b = std::max(anchor_, end_);
    for (int line = a.line; line <= b.line; ++line) {
        const std::string &s = texts_[line];
        const int32_t from = line == a.line ? a.byte : 0;
        const int32_t to = line == b.line ? b.byte : int32_t(s.size());
        if (to <= from)
            continue;
        std::vector<qd_cell_t> cells;
        (void)places(s, width(), &cells);
        // The columns of the chosen bytes, within what was laid out.
        int64_t c0 = -1, c1 = -1;
        std::vector<qd_cell_t> run;
        for (const qd_cell_t &c : cells) {
            if (c.byte < from || c.byte >= to)
                continue;
            if (c0 < 0)
                c0 = c.col;
            c1 = int64_t(c.col) + c.cols;
            run.push_back(c);
        }
        if (c0 < 0)
            continue;
        const int32_t x0 = qd_column_x(k_text_x, c0, 0);
        const int32_t x1 = qd_column_x(k_text_x, c1, 0);
        const int16_t top = int16_t(line == 0 ? 2 : k_divider_y + 2);
        const Rect box = {top, int16_t(x0), int16_t(top + 19), int16_t(std::min(x1, width() - 1))};
        RGBForeColor(&fill);
        PaintRect(&box);
        RGBForeColor(&ink);
        qd_draw_cells(run, k_text_x, k_baseline[line], 0, c1);
    }
}

void MyHorzCompareView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !diffView || diffView->selectedLine() < 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    takeTexts();
    anchor_ = end_ = spotAt(event->position());
    chosen_ = false;
    dragging_ = true;
    update();
    event->accept();
}

void MyHorzCompareView::mouseMoveEvent(QMouseEvent *event) {
    if (!dragging_)
        return;
    end_ = spotAt(event->position());
    chosen_ = !(end_ == anchor_);
    update();
}

void MyHorzCompareView::mouseReleaseEvent(QMouseEvent *event) {
    if (dragging_)
        mouseMoveEvent(event);
    dragging_ = false;
    offerPrimarySelection();
}

RGBColor MyHorzCompareView::selectionColour() { return {0xFFFF, 0xE0E0, 0x6666}; }

void MyHorzCompareView::offerPrimarySelection() {
    if (hasSelection())
        emit textChosen();
}

void MyHorzCompareView::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !diffView || diffView->selectedLine() < 0)
        return;
    takeTexts();
    const int line = event->position().y() < k_divider_y ? 0 : 1;
    anchor_ = {line, 0};
    end_ = {line, int32_t(texts_[line].size())};
    chosen_ = !texts_[line].empty();
    dragging_ = false;
    update();
    offerPrimarySelection();
}
