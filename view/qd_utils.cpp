#define QL_ASSERT_SOURCE "qd_utils"
#include "qd_utils.h"

#include <cstring>

#include "ql_assert.h"

namespace {

// The text-expansion buffer, one byte per column. t_used is how far bytes
// may be non-zero since the last call: clearing only that much leaves the
// buffer as if all of it had been cleared.
char t[QD_UTILS_TEXT_BUF];
int32_t t_used = 0;

} // namespace

void qd_utils_rgbcolor_from_int(int32_t c, RGBColor *col) {
    QL_ASSERT(col != NULL);
    col->red = uint16_t(((c >> 16) & 0xff) * 257);
    col->green = uint16_t(((c >> 8) & 0xff) * 257);
    col->blue = uint16_t((c & 0xff) * 257);
}

QColor qd_utils_nscolor_from_int(int32_t c) {
    return QColor::fromRgbF(float((c >> 16) & 0xff) / 255.0f, float((c >> 8) & 0xff) / 255.0f,
                            float(c & 0xff) / 255.0f, 1.0f);
}

int32_t qd_utils_int_from_nscolor(const QColor &col) {
    // A colour picked in another model is taken through its RGB form.
    QColor rgb = col.spec() == QColor::Rgb ? col : col.toRgb();
    int32_t r = int32_t(rgb.redF() * 255.0f);
    int32_t g = int32_t(rgb.greenF() * 255.0f);
    int32_t b = int32_t(rgb.blueF() * 255.0f);
    return (r << 16) | (g << 8) | b;
}

void qd_utils_draw_text(int16_t x, int16_t y, const char *s, int32_t tab_width,
                        int32_t truncate_at, int32_t first, int32_t count) {
    QL_ASSERT(s != NULL);
    MoveTo(x, y);
    std::memset(t, 0, size_t(t_used));
    if (tab_width < 1)
        tab_width = 1;

    int32_t col = 0;
    const int32_t limit = QD_UTILS_TEXT_BUF - tab_width;
    for (const char *p = s; *p != '\0' && col < limit; ++p) {
        if (*p == '\t') {
            t[col++] = ' ';
            while (col % tab_width != 0) {
                t[col++] = ' ';
                ++count;
            }
        } else {
            t[col++] = *p;
        }
    }
    t_used = col;

    // Dots where the text goes on past truncate_at; a column so far out that
    // the dots do not fit is drawn without them.
    if (truncate_at > 0 && truncate_at + 5 < QD_UTILS_TEXT_BUF && t[truncate_at] != '\0') {
        t[truncate_at] = t[truncate_at + 1] = t[truncate_at + 2] = '.';
        if (t_used > truncate_at + 3)
            std::memset(t + truncate_at + 3, 0, size_t(t_used - (truncate_at + 3)));
        t_used = truncate_at + 3;
    }

    // The run: from first (0 when negative) to count, and no further than the
    // first zero byte, so it stays within the surface's 16-bit counts.
    int32_t from = first < 0 ? 0 : first;
    int32_t end = count < t_used ? count : t_used;
    if (end - from > 32767)
        end = from + 32767;
    if (end <= from)
        return;
    // Up to three bytes before the run go along, so the surface can tell a
    // character cut by the start of the run.
    int32_t base = from > 3 ? from - 3 : 0;
    DrawText(t + base, int16_t(from - base), int16_t(end - from));
}
