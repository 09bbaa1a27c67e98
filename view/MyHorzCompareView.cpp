#include "MyHorzCompareView.h"
MyHorzCompareView::MyHorzCompareView(QWidget *parent) : QWidget(parent) {}
void MyHorzCompareView::drawRect(int, int) {}
void MyHorzCompareView::paintEvent(QPaintEvent *) {}
