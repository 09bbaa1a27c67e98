#define QL_ASSERT_SOURCE "MyQuickDrawView"
#include "MyQuickDrawView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include "MyDiffHorzScroller.h"
#include "MyDiffVertScroller.h"
#include "MyHorzCompareView.h"
#include "ql_assert.h"

MyQuickDrawView::MyQuickDrawView(QWidget *parent) : QWidget(parent) {
    m_view_.selected_line = -1;
    leftHorzScroller_ = new MyDiffHorzScroller(this);
    rightHorzScroller_ = new MyDiffHorzScroller(this);
    m_sel_left = m_sel_right = "(none)";
}
MyQuickDrawView::~MyQuickDrawView() = default;
const char *MyQuickDrawView::selectedLeftLine() const { return m_sel_left_null ? nullptr : m_sel_left.c_str(); }
const char *MyQuickDrawView::selectedRightLine() const { return m_sel_right_null ? nullptr : m_sel_right.c_str(); }
void MyQuickDrawView::setSelectedLeftLine(const char *t) { m_sel_left_null = !t; m_sel_left = t ? t : ""; }
void MyQuickDrawView::setSelectedRightLine(const char *t) { m_sel_right_null = !t; m_sel_right = t ? t : ""; }
void MyQuickDrawView::comparisonReplaced() { setSelectedLeftLine("(none)"); setSelectedRightLine("(none)"); }
void MyQuickDrawView::getQuickDrawBoundsRect(Rect *r) const { QL_ASSERT(r != NULL); *r = Rect{0, 0, int16_t(height()), int16_t(width())}; }
void MyQuickDrawView::drawRect() {}
void MyQuickDrawView::tweakFrame() {}
void MyQuickDrawView::doVertScroll(QObject *) {}
void MyQuickDrawView::doHorzScroll(MyDiffScroller *) {}
void MyQuickDrawView::scrollWheel(float) {}
void MyQuickDrawView::mouseDown(const QPointF &) {}
void MyQuickDrawView::keyDown(QKeyEvent *e) { e->accept(); }
bool MyQuickDrawView::canJumpNextChange() const { return false; }
bool MyQuickDrawView::canJumpPrevChange() const { return false; }
bool MyQuickDrawView::canJumpNextLine() const { return false; }
bool MyQuickDrawView::canJumpPrevLine() const { return false; }
void MyQuickDrawView::jumpNextChange() {}
void MyQuickDrawView::jumpPrevChange() {}
void MyQuickDrawView::jumpNextLine() {}
void MyQuickDrawView::jumpPrevLine() {}
void MyQuickDrawView::scrollToLine(int32_t row) { setSelected(row); }
void MyQuickDrawView::setSelected(int32_t row) { m_view_.selected_line = row; emit selectionChanged(); }
void MyQuickDrawView::watchParent() {}
void MyQuickDrawView::walkRows(qd_render_t *) {}
void MyQuickDrawView::paintEvent(QPaintEvent *) {}
void MyQuickDrawView::mousePressEvent(QMouseEvent *e) { mouseDown(e->position()); }
void MyQuickDrawView::wheelEvent(QWheelEvent *e) { e->accept(); }
void MyQuickDrawView::keyPressEvent(QKeyEvent *e) { keyDown(e); }
bool MyQuickDrawView::eventFilter(QObject *w, QEvent *e) { return QWidget::eventFilter(w, e); }
bool MyQuickDrawView::event(QEvent *e) { return QWidget::event(e); }
