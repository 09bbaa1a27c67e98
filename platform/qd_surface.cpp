#include "qd_surface.h"

#include "ql_text.h"

#include <cstring>
#include <string>
#include <vector>

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QString>

namespace {

QdPortState g_port;

// Font families by number: number k is the k-th name asked for (from 1);
// 0 is the application font.
std::vector<std::string> &font_names() {
    static std::vector<std::string> names;
    return names;
}

// The font of the current port, rebuilt only when font or size change.
struct FontCache {
    int16_t font = -1;
    int16_t size = -1;
    QFont qfont;
    QFontMetricsF metrics{QFont()};
};
FontCache g_font_cache;

const FontCache &current_font() {
    if (g_font_cache.font != g_port.font || g_font_cache.size != g_port.size) {
        g_font_cache.font = g_port.font;
        g_font_cache.size = g_port.size;
        g_font_cache.qfont = qd_surface_font(g_port.font, g_port.size);
        g_font_cache.metrics = QFontMetricsF(g_font_cache.qfont);
    }
    return g_font_cache;
}

// v truncated into 16 bits, saturating: widths and pens of long texts.
int16_t to_int16(double v) {
    if (!(v > -32768.0))
        return v == v ? -32768 : 0;
    return v < 32767.0 ? int16_t(v) : int16_t(32767);
}

bool is_cont(unsigned char b) { return (b & 0xc0) == 0x80; }

// Length of the UTF-8 sequence starting at p (at most n bytes), or 0 when
// the bytes there are not a valid sequence; *cp receives the code point.
int utf8_seq(const unsigned char *p, int n, char32_t *cp) {
    return n > 0 ? ql_utf8_decode(reinterpret_cast<const char *>(p), size_t(n), cp) : 0;
}

// Decodes count bytes at p into drawable pieces: zero bytes draw nothing and
// take no width; a carriage return draws nothing and takes one space. The
// callback gets (text, blank columns to skip before it).
template <typename Fn>
void decode_run(const unsigned char *text, int first, int count, Fn &&piece) {
    const unsigned char *p = text + first;
    int i = 0;
    // Continuation bytes of a character that began before the run.
    if (i < count && is_cont(p[0])) {
        for (int back = 1; back <= 3 && back <= first; ++back) {
            char32_t cp;
            int len = utf8_seq(p - back, back + count, &cp);
            if (len > back) {
                i = len - back;
                break;
            }
            if (!is_cont(p[-back]))
                break;
        }
    }
    QString s;
    int blanks = 0;
    while (i < count) {
        unsigned char b = p[i];
        if (b == 0) {
            ++i;
            continue;
        }
        if (b == '\r') {
            if (!s.isEmpty()) {
                piece(s, blanks);
                s.clear();
                blanks = 0;
            }
            ++blanks;
            ++i;
            continue;
        }
        char32_t cp;
        int len = utf8_seq(p + i, count - i, &cp);
        if (len == 0) {
            cp = b; // Latin-1
            len = 1;
        }
        if (cp >= 0x10000) {
            s.append(QChar(QChar::highSurrogate(cp)));
            s.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            s.append(QChar(char16_t(cp)));
        }
        i += len;
    }
    if (!s.isEmpty() || blanks > 0)
        piece(s, blanks);
}

// The monospaced text font: the one the program ships with where it is
// installed, so every machine draws the same glyphs; else the system's
// monospaced family.
QFont text_font() {
    static const bool known = QFontDatabase::hasFamily(QStringLiteral(QD_TEXT_FONT_FAMILY));
    QFont f(known ? QStringLiteral(QD_TEXT_FONT_FAMILY) : QStringLiteral("Monospace"));
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    return f;
}

void fill(int left, int top, int right, int bottom) {
    if (!g_port.painter || right <= left || bottom <= top)
        return;
    g_port.painter->fillRect(QRect(left, top, right - left, bottom - top),
                             qd_surface_qcolor(g_port.fore));
}

} // namespace

QdPort::QdPort(QPainter &painter) : saved_(g_port) {
    g_port = QdPortState{};
    g_port.painter = &painter;
    painter.setRenderHint(QPainter::Antialiasing, false);
}

QdPort::~QdPort() { g_port = saved_; }

void GetFNum(const unsigned char *name, int16_t *num) {
    std::string n(reinterpret_cast<const char *>(name + 1), name[0]);
    auto &names = font_names();
    for (size_t k = 0; k < names.size(); ++k) {
        if (names[k] == n) {
            *num = int16_t(k + 1);
            return;
        }
    }
    names.push_back(n);
    *num = int16_t(names.size());
}

void TextFont(int16_t font) { g_port.font = font; }
void TextSize(int16_t size) { g_port.size = size; }

int16_t TextWidth(const void *text, int16_t first, int16_t count) {
    if (count <= 0)
        return 0;
    const QFontMetricsF &fm = current_font().metrics;
    qreal w = 0;
    qreal space = fm.horizontalAdvance(QLatin1Char(' '));
    decode_run(static_cast<const unsigned char *>(text), first, count,
               [&](const QString &s, int blanks) { w += blanks * space + fm.horizontalAdvance(s); });
    return to_int16(w + 0.5);
}

void MoveTo(int16_t h, int16_t v) {
    g_port.pen_h = h;
    g_port.pen_v = v;
}

void LineTo(int16_t h, int16_t v) {
    int16_t h0 = g_port.pen_h, v0 = g_port.pen_v;
    g_port.pen_h = h;
    g_port.pen_v = v;
    if (!g_port.painter)
        return;
    if (v0 == v) {
        fill(std::min(h0, h), v, std::max(h0, h) + 1, v + 1);
    } else if (h0 == h) {
        fill(h, std::min(v0, v), h + 1, std::max(v0, v) + 1);
    } else {
        QPainter &p = *g_port.painter;
        p.save();
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(qd_surface_qcolor(g_port.fore), 0));
        p.drawLine(h0, v0, h, v);
        p.restore();
    }
}

void DrawText(const void *text, int16_t first, int16_t count) {
    if (count <= 0)
        return;
    const FontCache &fc = current_font();
    qreal space = fc.metrics.horizontalAdvance(QLatin1Char(' '));
    qreal x = g_port.pen_h;
    QPainter *p = g_port.painter;
    if (p) {
        p->setFont(fc.qfont);
        p->setPen(qd_surface_qcolor(g_port.fore));
    }
    decode_run(static_cast<const unsigned char *>(text), first, count,
               [&](const QString &s, int blanks) {
                   x += blanks * space;
                   if (s.isEmpty())
                       return;
                   if (p)
                       p->drawText(QPointF(x, g_port.pen_v), s);
                   x += fc.metrics.horizontalAdvance(s);
               });
    g_port.pen_h = to_int16(x + 0.5); // a long text ends past the 16-bit plane
}

void PaintRect(const Rect *r) { fill(r->left, r->top, r->right, r->bottom); }

void FrameRect(const Rect *r) {
    if (r->right <= r->left || r->bottom <= r->top)
        return;
    fill(r->left, r->top, r->right, r->top + 1);
    fill(r->left, r->bottom - 1, r->right, r->bottom);
    fill(r->left, r->top + 1, r->left + 1, r->bottom - 1);
    fill(r->right - 1, r->top + 1, r->right, r->bottom - 1);
}

void RGBForeColor(const RGBColor *c) { g_port.fore = *c; }

void ForeColor(int32_t color) {
    if (color == whiteColor)
        g_port.fore = RGBColor{0xffff, 0xffff, 0xffff};
    else if (color == blackColor)
        g_port.fore = RGBColor{0, 0, 0};
}

void GetForeColor(RGBColor *c) { *c = g_port.fore; }

QColor qd_surface_qcolor(const RGBColor &c) { return QColor(c.red >> 8, c.green >> 8, c.blue >> 8); }

QFont qd_surface_font(int16_t font, int16_t size) {
    QFont f;
    const auto &names = font_names();
    if (font >= 1 && size_t(font) <= names.size()) {
        const std::string &n = names[size_t(font) - 1];
        if (n == "Courier") {
            f = text_font();
        } else {
            f = QFont(QString::fromStdString(n));
        }
    }
    f.setPixelSize(size > 0 ? size : 12);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}
