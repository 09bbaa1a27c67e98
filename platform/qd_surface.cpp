#include "qd_surface.h"
#include <QColor>
#include <QFont>
#include <QPainter>
struct QdPort::State {};
QdPort::QdPort(QPainter &) : saved_(nullptr) {}
QdPort::~QdPort() {}
void GetFNum(const unsigned char *, int16_t *num) { *num = 1; }
void TextFont(int16_t) {}
void TextSize(int16_t) {}
int16_t TextWidth(const void *, int16_t, int16_t) { return 0; }
void MoveTo(int16_t, int16_t) {}
void LineTo(int16_t, int16_t) {}
void DrawText(const void *, int16_t, int16_t) {}
void PaintRect(const Rect *) {}
void FrameRect(const Rect *) {}
void RGBForeColor(const RGBColor *) {}
void ForeColor(int32_t) {}
void GetForeColor(RGBColor *c) { *c = RGBColor{0, 0, 0}; }
QColor qd_surface_qcolor(const RGBColor &c) { return QColor(c.red >> 8, c.green >> 8, c.blue >> 8); }
QFont qd_surface_font(int16_t, int16_t size) { QFont f; f.setPixelSize(size); return f; }
