#include "MyDiffVertScroller.h"
#include "MyQuickDrawView.h"
MyDiffVertScroller::MyDiffVertScroller(QWidget *parent) : MyDiffScroller(Qt::Vertical, parent) {
    action = [this](MyDiffScroller *s) { doVertScroll(s); };
}
void MyDiffVertScroller::doVertScroll(QObject *sender) { if (diffView) diffView->doVertScroll(sender); }
void MyDiffVertScroller::drawRect(QPainter &) {}
void MyDiffVertScroller::paintEvent(QPaintEvent *e) { MyDiffScroller::paintEvent(e); }
