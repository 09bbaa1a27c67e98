// The selected-line pane below the diff view: the selected row's left text
// on the first line, labelled "left", and its right text on the second,
// labelled "right".
#pragma once

#include <QWidget>

class MyQuickDrawView;
class MyDiffHorzScroller;

class MyHorzCompareView : public QWidget {
    Q_OBJECT
public:
    explicit MyHorzCompareView(QWidget *parent = nullptr);

    // Outlets.
    MyQuickDrawView *diffView = nullptr;
    MyDiffHorzScroller *scroller = nullptr; // never consulted by the drawing
    void setDiffView(MyQuickDrawView *v) { diffView = v; }
    void setScroller(MyDiffHorzScroller *s) { scroller = s; }

    // Draws the pane into the current port, size w x h.
    void drawRect(int w, int h);

protected:
    void paintEvent(QPaintEvent *event) override;
};
