// The drawing surface of the diff view and the selected-line pane: a small
// QuickDraw-style set of operations (pen, fore colour, font, rectangles,
// text) acting on the QPainter of the widget being painted. A QdPort binds a
// painter for the length of one paintEvent; the font, size, pen and fore
// colour persist between operations of that draw.
//
// Pixel rules: a Rect covers x left..right-1 and y top..bottom-1; PaintRect
// fills exactly those pixels, FrameRect the edge pixels of that area. Text
// is drawn at the pen with its baseline at y, in the fore colour, changing
// only glyph pixels. Bytes are decoded as UTF-8, a byte that is not valid
// UTF-8 as its Latin-1 character; a zero byte draws nothing and takes no
// width; a carriage return is never drawn as a glyph.
#pragma once

#include <cstdint>

class QPainter;
class QColor;
class QFont;

struct Rect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

struct RGBColor {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};

// Colour codes of ForeColor.
enum { whiteColor = 30, blackColor = 33 };

// Binds painter as the current port while it lives. Ports nest: the previous
// one is current again when this one ends. Without a bound port, the drawing
// operations do nothing, while font, size, pen and colour state and
// TextWidth still work (a click measures rows outside any paint).
struct QdPortState {
    QPainter *painter = nullptr;
    int16_t font = 0;
    int16_t size = 12;
    int16_t pen_h = 0;
    int16_t pen_v = 0;
    RGBColor fore = {0, 0, 0};
};

class QdPort {
public:
    explicit QdPort(QPainter &painter);
    ~QdPort();
    QdPort(const QdPort &) = delete;
    QdPort &operator=(const QdPort &) = delete;

private:
    QdPortState saved_; // the port that was current before
};

// name is a length-prefixed string: a length byte, then the characters.
void GetFNum(const unsigned char *name, int16_t *num);
void TextFont(int16_t font);
void TextSize(int16_t size);
int16_t TextWidth(const void *text, int16_t first, int16_t count);
void MoveTo(int16_t h, int16_t v);
void LineTo(int16_t h, int16_t v);
void DrawText(const void *text, int16_t first, int16_t count);
void PaintRect(const Rect *r);
void FrameRect(const Rect *r);
void RGBForeColor(const RGBColor *c);
void ForeColor(int32_t color);
void GetForeColor(RGBColor *c);

// The QColor of an RGBColor (16-bit channels taken >> 8).
QColor qd_surface_qcolor(const RGBColor &c);
// The family of the monospaced text font (the font number of "Courier"),
// used where it is installed; elsewhere the system's monospaced family.
#define QD_TEXT_FONT_FAMILY "DejaVu Sans Mono"

// The QFont standing for a font number and size (pixels).
QFont qd_surface_font(int16_t font, int16_t size);
