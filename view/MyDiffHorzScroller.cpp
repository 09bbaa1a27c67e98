/*
 * Passes a horizontal scroll on to diffView, and does nothing while no diffView has been set.
 */
#include "MyDiffHorzScroller.h"

#include "MyQuickDrawView.h"

MyDiffHorzScroller::MyDiffHorzScroller(QWidget *parent) : MyDiffScroller(Qt::Horizontal, parent) {
    setEnabled(true);
    action = [this](MyDiffScroller *) { doHorzScroller(this); };
}

void MyDiffHorzScroller::doHorzScroller(QObject *) {
    if (diffView)
        diffView->doHorzScroll(this);
}
