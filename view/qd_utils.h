// Colour conversions between packed colours (0x00RRGGBB), the surface's
// RGBColor and QColor, and the one routine through which every text of the
// diff view and the selected-line pane is drawn.
#pragma once

#include <cstdint>
#include <string_view>

#include <QColor>

#include "qd_surface.h"

// Size of the module's text-expansion buffer.
constexpr int32_t QD_UTILS_TEXT_BUF = 262144;

void qd_utils_rgbcolor_from_int(int32_t c, RGBColor *col);
QColor qd_utils_nscolor_from_int(int32_t c);
int32_t qd_utils_int_from_nscolor(const QColor &col);

// v truncated toward zero into 32 (16) bits, saturating; NaN gives 0.
int32_t qd_utils_clamp_to_int(double v);
int16_t qd_utils_clamp_to_int16(double v);

// Draws s with its column first at (x, y), tabs expanded to tab_width,
// cut at column truncate_at with dots (never when truncate_at <= 0), the
// run ending at column count (grown by the tab expansion). Columns are
// characters (ql_text.h); the cut never splits one, and each character
// outside ASCII stands at its own column.
// Every byte of s is a character, a zero one too. Columns in 64 bits: a
// line of tabs may be wider than 32 bits count.
void qd_utils_draw_text(int16_t x, int16_t y, std::string_view s, int32_t tab_width,
                        int64_t truncate_at, int64_t first, int64_t count);
// The same for a zero-terminated text.
void qd_utils_draw_text(int16_t x, int16_t y, const char *s, int32_t tab_width,
                        int64_t truncate_at, int64_t first, int64_t count);

// A packed colour with every channel scaled by factor (below 1: darker).
int32_t qd_utils_darken(int32_t c, float factor);
