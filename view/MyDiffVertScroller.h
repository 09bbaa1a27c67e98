// The vertical scroller at the right edge of the comparison window. Its own
// action (doVertScroll) forwards to the diff view; it also draws the change
// map: one grey mark along its track for every difference, placed where
// that difference lies in the whole comparison, with the knob on top.
#pragma once

#include <QColor>
#include <QRectF>
#include <QVector>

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
    // Colour of the marks.
    static QColor markColor();

    // Draws the change map of g_file and the knob over it (the standard
    // scroller has been drawn before).
    void drawRect(QPainter &p);

    // Colour slots per difference type; the map uses one colour.
    QColor nscol_add;
    QColor nscol_del;
    QColor nscol_change;

protected:
    void paintEvent(QPaintEvent *event) override;
};
