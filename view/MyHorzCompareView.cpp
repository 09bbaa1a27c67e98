#include "MyHorzCompareView.h"

#include <cstring>

#include <QMouseEvent>
#include <QPainter>

#include "MyQuickDrawView.h"
#include "ql_prefs.h"
#include "qd_surface.h"
#include "qd_utils.h"

MyHorzCompareView::MyHorzCompareView(QWidget *parent) : QWidget(parent) {
    setCursor(Qt::IBeamCursor);
}

void MyHorzCompareView::drawRect(int w, int h) {
    static const unsigned char courier[] = "\x07" "Courier";
    int16_t font_num = 0;
    GetFNum(courier, &font_num);
    TextFont(font_num);
    TextSize(10);

    Rect r = {0, 0, int16_t(h), int16_t(w)};
    RGBColor bg;
    qd_utils_rgbcolor_from_int(ql_prefs_get_color_background(), &bg);
    RGBForeColor(&bg);
    PaintRect(&r);

    const RGBColor grey = {0x6666, 0x6666, 0x6666};
    RGBForeColor(&grey);
    r.bottom = int16_t(r.bottom - 1);
    r.right = int16_t(r.right - 1);
    FrameRect(&r);
    MoveTo(0, 22);
    LineTo(r.right, 22);
    const Rect bar = {0, 38, r.bottom, 40};
    PaintRect(&bar);

    MoveTo(int16_t(36 - TextWidth("left", 0, 4)), 15);
    DrawText("left", 0, 4);
    MoveTo(int16_t(36 - TextWidth("right", 0, 5)), 35);
    DrawText("right", 0, 5);

    ForeColor(blackColor);
    if (!diffView || diffView->selectedLine() < 0) {
        qd_utils_draw_text(48, 15, "(No line selected)", 4, -1, 0, 18);
        return;
    }
    const char *left = diffView->selectedLeftLine();
    const char *right = diffView->selectedRightLine();
    if (!left)
        left = "";
    if (!right)
        right = "";
    qd_utils_draw_text(48, 15, left, 4, -1, 0, int32_t(std::strlen(left)));
    qd_utils_draw_text(48, 35, right, 4, -1, 0, int32_t(std::strlen(right)));
}

void MyHorzCompareView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QdPort port(painter);
    drawRect(width(), height());
    drawSelection();
}
