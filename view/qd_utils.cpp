#define QL_ASSERT_SOURCE "qd_utils"
#include "qd_utils.h"
#include "ql_assert.h"
void qd_utils_rgbcolor_from_int(int32_t c, RGBColor *col) {
    QL_ASSERT(col != NULL);
    col->red = uint16_t(((c >> 16) & 0xff) * 257);
    col->green = uint16_t(((c >> 8) & 0xff) * 257);
    col->blue = uint16_t((c & 0xff) * 257);
}
QColor qd_utils_nscolor_from_int(int32_t c) { return QColor((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff); }
int32_t qd_utils_int_from_nscolor(const QColor &col) { return (col.red() << 16) | (col.green() << 8) | col.blue(); }
void qd_utils_draw_text(int16_t, int16_t, const char *s, int32_t, int32_t, int16_t, int32_t) { QL_ASSERT(s != NULL); }
