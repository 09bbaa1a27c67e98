#define QL_ASSERT_SOURCE "MyQuickDrawView"
#include "qd_render.h"
#include "ql_assert.h"
void qd_render_init(qd_render_t *r, const Rect *, diff_file_t *, MyQuickDrawView *) { QL_ASSERT(r != NULL); }
void qd_render_background(qd_render_t *, int32_t, int32_t) {}
void qd_render_tweak_gutter_if_needed(qd_render_t *, int32_t *did_tweak) { *did_tweak = 0; }
void qd_render_gutter_if_needed(qd_render_t *, int32_t *, int32_t) {}
void qd_draw_text(int16_t, int16_t, const char *, int32_t, int32_t, int32_t) {}
void qd_render_line(qd_render_t *, int32_t, int32_t) {}
void qd_render_none(qd_render_t *r, int32_t lineno) { qd_render_line(r, lineno, QD_SIDE_BOTH); }
const char *qd_render_right_text(const char *s) { return s[0] == '>' ? s + 2 : s; }
