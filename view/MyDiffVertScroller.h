// The vertical scroller at the right edge of the comparison window. It
// forwards its action to the diff view and draws the change map: one grey
// mark along its track for every difference.
#pragma once

#include <QColor>

#include "MyDiffScroller.h"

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

    // Draws the standard scroller, the change map and the knob on top.
    void drawRect(QPainter &p);

    // Colour slots per difference type; the map uses one colour.
    QColor nscol_add;
    QColor nscol_del;
    QColor nscol_change;

protected:
    void paintEvent(QPaintEvent *event) override;
};
