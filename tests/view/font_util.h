// Pixel-test helpers that hold under any font: where the text font puts its
// glyphs comes from its own metrics, and ink is told by its colour blend, so
// a test checks the same things whichever monospaced family is installed.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <functional>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRect>

#include "qd_surface.h"

namespace qlview_test {

// The text font of the views at a size, as its metrics give it.
struct TextFontMetrics {
    int column;  // the width of one column (a space), as the views measure it
    int ascent;  // pixels above the baseline
    int descent; // pixels below the baseline
};

inline TextFontMetrics text_font_metrics(int size) {
    static const unsigned char courier[] = "\x07" "Courier";
    int16_t font = 0;
    GetFNum(courier, &font);
    TextFont(font);
    TextSize(int16_t(size));
    QFontMetrics fm(qd_surface_font(font, int16_t(size)));
    return TextFontMetrics{TextWidth(" ", 0, 1), fm.ascent(), fm.descent()};
}

// Runs draw into img through a port of its own, the text font at size set.
inline void paint_with_text_font(QImage &img, int size, const std::function<void()> &draw) {
    QPainter painter(&img);
    QdPort port(painter);
    static const unsigned char courier[] = "\x07" "Courier";
    int16_t font = 0;
    GetFNum(courier, &font);
    TextFont(font);
    TextSize(int16_t(size));
    draw();
}

// How far a pixel is on the way from bg to fore: 0 at bg, 1 at fore; -1
// when its colour is no blend of the two (another colour drew there).
inline double ink_coverage(uint32_t px, uint32_t bg, uint32_t fore) {
    auto channel = [](uint32_t c, int shift) { return int((c >> shift) & 0xff); };
    // The channel where the two differ most gives the coverage; the others
    // must agree with it (loosely: glyph edges may be blended with gamma).
    int widest = 0, span = 0;
    for (int shift : {16, 8, 0}) {
        int d = std::abs(channel(fore, shift) - channel(bg, shift));
        if (d > span) {
            span = d;
            widest = shift;
        }
    }
    if (span == 0)
        return px == bg ? 0.0 : -1.0;
    double t = double(channel(px, widest) - channel(bg, widest)) /
               double(channel(fore, widest) - channel(bg, widest));
    if (t < -0.02 || t > 1.02)
        return -1.0;
    for (int shift : {16, 8, 0}) {
        double want = channel(bg, shift) + t * (channel(fore, shift) - channel(bg, shift));
        if (std::abs(channel(px, shift) - want) > 48)
            return -1.0;
    }
    return t;
}

// Whether text in fore over bg shows in area: a pixel at least a third of
// the way from bg to fore, as the strokes of any font at any size reach.
inline bool has_ink_of(const QImage &img, const QRect &area, uint32_t bg, uint32_t fore) {
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (ink_coverage(img.pixel(x, y) & 0xffffff, bg, fore) >= 1.0 / 3)
                return true;
    return false;
}

} // namespace qlview_test
