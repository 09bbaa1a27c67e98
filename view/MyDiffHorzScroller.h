// The horizontal scroller of one pane of the diff view. Its own action
// (doHorzScroller) sends doHorzScroll to diffView with itself as sender; the
// diff view's own two scrollers have their action replaced so they call the
// view's doHorzScroll directly, and leave diffView empty.
#pragma once

#include "MyDiffScroller.h"

class MyQuickDrawView;

class MyDiffHorzScroller : public MyDiffScroller {
    Q_OBJECT
public:
    explicit MyDiffHorzScroller(QWidget *parent = nullptr);

    // Outlet: the receiver of the forwarded action when this scroller is its
    // own target.
    MyQuickDrawView *diffView = nullptr;
    void setDiffView(MyQuickDrawView *v) { diffView = v; }

    void doHorzScroller(QObject *sender);
};
