// The vertical scroller at the right edge of the comparison window. Its own
// action (doVertScroll) forwards to the diff view; it also draws the change
// map: a mark along its track for every difference, placed where that
// difference lies in the whole comparison, in the colour of its kind, with
// the knob on top. Where marks share a pixel row, the kind covering most of
// it shows. A click on a mark selects its difference and scrolls to it.
#pragma once

#include <QColor>
#include <QRectF>
#include <QVector>
#include <vector>

#include "MyDiffScroller.h"
#include "diff.h"

class MyQuickDrawView;

class MyDiffVertScroller : public MyDiffScroller {
    Q_OBJECT
public:
    explicit MyDiffVertScroller(QWidget *parent = nullptr);

    // Outlet: the receiver of the forwarded action.
    MyQuickDrawView *diffView = nullptr;
    void setDiffView(MyQuickDrawView *v) { diffView = v; }

    // Own action: sends doVertScroll with the same sender to diffView.
    void doVertScroll(QObject *sender);

    // The change map's marks for knob slot `slot` and comparison f, one per
    // difference in order.
    static QVector<QRectF> changeMapMarks(const QRectF &slot, const diff_file_t *f);
    // Colour of the marks of a kind (DIFF_ADDED, DIFF_REMOVED, DIFF_CHANGED).
    static QColor markColor(int32_t kind);
    // The kind each pixel row of the map shows, from pixel row first_px.
    int32_t mapFirstPixel() const { return map_.first_px; }
    const std::vector<int32_t> &mapKinds();

    // A click at pos (the scroller's coordinates) on a mark: selects that
    // difference in diffView and scrolls to it. False, changing nothing,
    // when pos is on the knob or near no mark.
    bool clickMark(const QPointF &pos);

    // Draws the change map of g_file and the knob over it (the standard
    // scroller has been drawn before).
    void drawRect(QPainter &p);

    // Colour slots per difference type; the map uses one colour.
    QColor nscol_add;
    QColor nscol_del;
    QColor nscol_change;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    bool knobShown() const;

    // The map reduced to pixel rows, kept while the comparison, the track
    // and the colours stay the same.
    struct Map {
        uint64_t serial = 0;
        int32_t n_diffs = -1;
        QRectF slot;
        int32_t colours[3] = {0, 0, 0};
        int32_t first_px = 0;
        std::vector<int32_t> kinds;
    } map_;
};
