#include "MyDiffHorzScroller.h"
#include "MyQuickDrawView.h"
MyDiffHorzScroller::MyDiffHorzScroller(QWidget *parent) : MyDiffScroller(Qt::Horizontal, parent) {
    action = [this](MyDiffScroller *s) { doHorzScroller(s); };
}
void MyDiffHorzScroller::doHorzScroller(QObject *) { if (diffView) diffView->doHorzScroll(this); }
