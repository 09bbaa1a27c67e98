#include "MyDiffScroller.h"
#include <QApplication>
#include <QStyle>
MyDiffScroller::MyDiffScroller(Qt::Orientation o, QWidget *parent) : QScrollBar(o, parent) {}
void MyDiffScroller::setFloatValue(float v) { value_ = v < 0 ? 0 : (v > 1 ? 1 : v); }
void MyDiffScroller::setFloatValue(float v, float k) { setFloatValue(v); knob_ = k; }
QRectF MyDiffScroller::rectForPart(int) const { return {}; }
float MyDiffScroller::scrollerWidth() { return float(QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent)); }
void MyDiffScroller::setFrame(const QRectF &f) { frame_ = f; setGeometry(f.toRect()); }
void MyDiffScroller::performPart(int part) { hit_part_ = part; if (action) action(this); }
void MyDiffScroller::drawKnob(QPainter &) {}
void MyDiffScroller::onAction(int) {}
void MyDiffScroller::syncSlider() {}
