// Draws two files side by side as numbered rows and moves through them by scroller, mouse and key.
// Each paint lays out the scrollers, works out from their float values and the widget's size which
// rows and columns show, and walks the differences of g_file to draw them. The walk also stores
// the selected row's texts, which the lower pane reads. Scrolling and clicks use the num_lines,
// num_cols and effective_start left in m_view_ by the last paint; they change a value and ask for
// an update rather than draw.
#define QL_ASSERT_SOURCE "MyQuickDrawView"
#include "MyQuickDrawView.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "MyDiffHorzScroller.h"
#include "MyDiffVertScroller.h"
#include "MyHorzCompareView.h"
#include "diff_rows.h"
#include "ql_assert.h"
#include "ql_prefs.h"
#include "qd_utils.h"
#include "row_marks.h"
#include "scroll_steps.h"
#include "draw_memory.h"

namespace {

constexpr float k_lower_pane_height = 45.0f;
constexpr float k_vert_offset = 2.0f;
constexpr float k_pane_factor = 0.5f;
constexpr float k_pane_shrink = 1.0f;
constexpr float k_gap = 3.0f;

const char k_none[] = "(none)";
const RGBColor k_grey = {0x6666, 0x6666, 0x6666};

float clamp01(float v) {
    if (v < 0.0f)
        return 0.0f;
    return std::min(v, 1.0f);
}

// Line -1 is the place before the first line and has empty text, not null.
const char *left_text(const diff_file_t *f, int32_t lineno) {
    return lineno >= 0 ? f->bytes + f->newlines[lineno] : "";
}

// Its size in bytes: a zero byte inside a line is a character of it.
int32_t left_bytes(const diff_file_t *f, int32_t lineno) { return diff_left_line_bytes(f, lineno); }

// The right side of an unchanged row: the right file's own line where the
// engine kept it (an ignore option on), else the left line; its size in *n.
const char *right_text(const diff_file_t *f, int32_t lineno, int32_t *n) {
    const char *right = diff_get_right_text_for_orig_line(f, lineno, n);
    if (right)
        return right;
    *n = left_bytes(f, lineno);
    return left_text(f, lineno);
}

// Rows counted before the walk reaches the difference's first left line.
int32_t rows_before(const diff_t &d) {
    return d.effective_line_start - (d.type == DIFF_ADDED ? 2 : 1);
}

// The walk sets effective_line to the row's number before it draws the row; without that the wrong
// row's texts would be reported as selected.
bool selected_now(const qd_render_t *r) {
    return r->m_view->selected_line == r->m_view->effective_line;
}

// Added row i of d: only the right pane has text.
qd_row_texts_t render_added_row(qd_render_t *r, const diff_t *d, int32_t i) {
    const char *text = diff_stored_right_text(d->changes[i]);
    const int32_t length = diff_stored_right_length(d->changes[i]);
    // y enters as the previous row's baseline and leaves as this one's; walkRows relies on that to
    // find the next row's top.
    r->y += r->line_height;
    if (ql_prefs_get_show_linenos()) {
        int32_t did_tweak = 0;
        qd_render_tweak_gutter_if_needed(r, &did_tweak);
    }
    qd_render_background(r, QD_SIDE_RIGHT, 0);
    qd_render_right_gutter_if_needed(r, int64_t{d->f2_line_start} + i);
    qd_draw_text(int16_t(r->right_x), int16_t(r->y), std::string_view(text, size_t(length)),
                 r->m_view->right_col_start, length, r->m_view->num_cols);
    if (!selected_now(r))
        return {};
    qd_row_texts_t shown;
    shown.selected = true;
    shown.right = text;
    shown.right_length = length;
    return shown;
}

// Row i of a changed block: the lines the rows pair there; what differs
// within them in *within when the row is the selected one.
qd_row_texts_t render_changed_row(qd_render_t *r, const diff_t *d, int32_t i,
                                  const intraline_row_t **within_out) {
    diff_file_t *f = r->f;
    int32_t li, ri;
    // li and ri index deletes and changes; a negative one means the row has no line on that side,
    // and its text stays null.
    diff_changed_row_lines(d, i, &li, &ri);
    const char *ltext = nullptr;
    int32_t llength = 0;
    if (li >= 0) {
        ltext = left_text(f, d->deletes[li]);
        llength = diff_get_length_for_orig_line(f, d->deletes[li]);
    }
    const char *rtext = ri >= 0 ? diff_stored_right_text(d->changes[ri]) : nullptr;
    const int32_t lbytes = li >= 0 ? left_bytes(f, d->deletes[li]) : 0;
    const int32_t rlength = rtext ? diff_stored_right_length(d->changes[ri]) : 0;
    int32_t left_x = QD_GUTTER_MARGIN;
    r->y += r->line_height;
    qd_render_background(r, QD_SIDE_BOTH, 1);
    qd_render_gutter_if_needed(r, &left_x, ltext ? d->deletes[li] : -1);
    qd_render_right_gutter_if_needed(r, rtext ? int64_t{d->f2_line_start} + ri : -1);
    const view_state_t *v = r->m_view;
    const int16_t right_x = int16_t(r->right_x);
    // What differs within its lines, under the texts; all their bytes, a
    // zero byte among them.
    std::optional<std::string_view> lwhole, rwhole;
    if (ltext)
        lwhole = std::string_view(ltext, size_t(lbytes));
    if (rtext)
        rwhole = std::string_view(rtext, size_t(rlength));
    const intraline_row_t *within =
        ltext || rtext ? &qd_render_within(r, d, i, lwhole, int16_t(left_x), rwhole, right_x) : nullptr;
    if (ltext)
        qd_draw_text(int16_t(left_x), int16_t(r->y), std::string_view(ltext, size_t(lbytes)),
                     v->left_col_start, llength, v->num_cols);
    if (rtext)
        qd_draw_text(right_x, int16_t(r->y), std::string_view(rtext, size_t(rlength)),
                     v->right_col_start, rlength, v->num_cols);
    if (within)
        qd_render_within_marks(r, *within, lwhole, int16_t(left_x), rwhole, right_x);
    if (!selected_now(r))
        return {};
    *within_out = within;
    qd_row_texts_t shown;
    shown.selected = true;
    shown.left = ltext;
    shown.left_length = lbytes;
    shown.right = rtext;
    shown.right_length = rlength;
    return shown;
}

} // namespace

MyQuickDrawView::MyQuickDrawView(QWidget *parent) : QWidget(parent) {
    m_view_.selected_line = -1;
    const QRectF frame(0, 0, width(), height());
    for (MyDiffHorzScroller **slot : {&leftHorzScroller_, &rightHorzScroller_}) {
        auto *s = new MyDiffHorzScroller(this); // owned by this view as its child
        s->setFrame(frame);
        s->setEnabled(true);
        s->action = [this](MyDiffScroller *sender) { doHorzScroll(sender); };
        s->setFloatValue(0.0f, 0.25f);
        s->installEventFilter(this); // its wheel moves the view by rows and columns
        *slot = s;
    }
    m_sel_left = k_none;
    m_sel_right = k_none;
    setFocusPolicy(Qt::StrongFocus); // the keys that move the view come here
    watchParent();
}

MyQuickDrawView::~MyQuickDrawView() {
    if (watched_parent_)
        watched_parent_->removeEventFilter(this);
}

const char *MyQuickDrawView::selectedLeftLine() const {
    // Null tells a side without a line from one whose line is empty. A reader of the C string
    // stops at the first zero byte in the line, though the stored string goes on.
    return m_sel_left_null ? nullptr : m_sel_left.c_str();
}

const char *MyQuickDrawView::selectedRightLine() const {
    return m_sel_right_null ? nullptr : m_sel_right.c_str();
}

// Also drops the spans kept for the selected row, so callers set the left text first, then the
// right, then the intraline data; another order would lose the data just set. A negative length
// means the text ends at its zero byte.
void MyQuickDrawView::setSelectedLeftLine(const char *text, int32_t length) {
    m_sel_intraline = intraline_row_t{};
    m_sel_left_null = text == nullptr;
    if (text)
        m_sel_left.assign(text, length < 0 ? std::strlen(text) : size_t(length));
    else
        m_sel_left.clear();
}

void MyQuickDrawView::setSelectedRightLine(const char *text, int32_t length) {
    m_sel_right_null = text == nullptr;
    if (text)
        m_sel_right.assign(text, length < 0 ? std::strlen(text) : size_t(length));
    else
        m_sel_right.clear();
}

// The walk refreshes the texts only when it comes to the selected row, so the old ones are
// replaced here. The new generation makes diffsInWalkOrder check again even when the next
// comparison has the same addresses and counts.
void MyQuickDrawView::comparisonReplaced() {
    setSelectedLeftLine(k_none);
    setSelectedRightLine(k_none);
    ++generation_;
}

int32_t MyQuickDrawView::topRow() const {
    const float vv = vertScroller ? vertScroller->floatValue() : 0.0f;
    // The same sum as effective_start in drawRect: with 101 rows, 21 lines in view and a value of
    // 0.5 it is int(81 * 0.5 + 0.5) = 41.
    return int32_t(float(g_file.n_effective_lines - (m_view_.num_lines - 1)) * vv + 0.5f);
}

void MyQuickDrawView::startAtTop() {
    comparisonReplaced();
    if (vertScroller)
        vertScroller->setFloatValue(0.0f);
    leftHorzScroller_->setFloatValue(0.0f);
    rightHorzScroller_->setFloatValue(0.0f);
    // setSelected emits its signal even when the row stays the same, hence the test.
    if (m_view_.selected_line != -1)
        setSelected(-1);
}

void MyQuickDrawView::keepWithinRows(int32_t top) {
    comparisonReplaced();
    const int32_t sel = m_view_.selected_line;
    // A selection stays only if its number lies from 1 to n_effective_lines - 1 in the new
    // comparison; its texts stay "(none)" until a walk reaches it.
    if (sel != -1 && (sel < 1 || sel >= g_file.n_effective_lines))
        setSelected(-1);
    // The value that puts `top` at the top, or the last screenful.
    const int32_t span = g_file.n_effective_lines - (m_view_.num_lines - 1);
    // The inverse of topRow: with 101 rows and 21 lines the span is 81, so top 41 gives 0.506 and
    // topRow returns 41 again. A top of 90 is clamped to 1.
    if (vertScroller)
        vertScroller->setFloatValue(span > 0 && top > 0 ? clamp01(float(top) / float(span)) : 0.0f);
}

void MyQuickDrawView::getQuickDrawBoundsRect(Rect *r) const {
    QL_ASSERT(r != NULL);
    r->top = 0;
    r->left = 0;
    r->bottom = int16_t(height());
    r->right = int16_t(width());
}

// Lays out the lower pane and the scrollers as well as this view, from the parent's size. It runs
// when the parent is resized and again at the start of drawRect, since the horizontal frames
// depend on the gutter and the gutter on the rows of g_file.
void MyQuickDrawView::tweakFrame() {
    QWidget *content = parentWidget();
    if (!content)
        return;
    const float w = MyDiffScroller::scrollerWidth();
    const float cw = float(content->width());
    const float ch = float(content->height());
    // Frames in the content area's bottom-left coordinates, placed top-left.
    auto place = [ch](QWidget *widget, float x, float y, float fw, float fh) {
        // y counts up from the bottom: in a parent 600 high this view has y 45 and height 555, so
        // its top is 600 - 45 - 555 = 0, and the lower pane's is 555.
        QRect r(int(x), int(ch - y - fh), int(fw), int(fh));
        if (widget->geometry() != r)
            widget->setGeometry(r);
    };
    if (horzView)
        place(horzView, 0, 0, cw, k_lower_pane_height);
    place(this, 0, k_lower_pane_height, cw - w, ch - k_lower_pane_height);
    if (vertScroller) {
        const float vy = k_lower_pane_height + w + k_vert_offset;
        const float vh = (ch - k_lower_pane_height) - w;
        vertScroller->setFrame(QRectF(cw - w, ch - vy - vh, w, vh));
    }
    // With a parent 816 wide, a scroller width of 16 and a gutter of 40, p is 720 * 0.5 - 1 = 359;
    // the left scroller starts at 40 and the right one at 40 + 359 + 3 + 40 = 442.
    const float g = float(qd_render_gutter_width_for_rows(&g_file));
    // Under each pane's text, after its gutter.
    const float p = (cw - w - 2.0f * g) * k_pane_factor - k_pane_shrink;
    const float sy = (ch - k_lower_pane_height) - w;
    // The two scrollers are this view's children: they are drawn again
    // with every drawing of the view, and whenever their frame or state
    // changes. Asking for more here would make every drawing ask for the next.
    leftHorzScroller_->setFrame(QRectF(g, sy, p, w));
    rightHorzScroller_->setFrame(QRectF(g + p + k_gap + g, sy, p, w));
}

void MyQuickDrawView::drawRect() {
    // This comes first because num_cols below is taken from the left scroller's frame.
    tweakFrame();
    const float sw = MyDiffScroller::scrollerWidth();
    Rect bounds;
    getQuickDrawBoundsRect(&bounds);
    const int32_t clip_bottom = bounds.bottom;
    // The text area gives up sw - 2 pixels at the bottom for the horizontal scrollers, while
    // clip_bottom keeps the full height for walkRows.
    bounds.bottom = qd_utils_clamp_to_int16(float(bounds.bottom) - (sw - 2.0f));

    qd_render_t r;
    qd_render_init(&r, &bounds, &g_file, &m_view_, &intraline_cache_);
    diff_file_t *f = r.f;

    RGBColor bg;
    qd_utils_rgbcolor_from_int(ql_prefs_get_color_background(), &bg);
    RGBForeColor(&bg);
    PaintRect(&r.bounds);

    const bool linenos = r.gutter > 0;
    if (linenos) {
        Rect gutter;
        gutter.top = bounds.top;
        gutter.left = bounds.left;
        gutter.bottom = qd_utils_clamp_to_int16(float(bounds.bottom) + sw);
        gutter.right = int16_t(r.gutter);
        RGBColor gutter_colour;
        qd_render_gutter_colour(&gutter_colour);
        // The right pane's gutter, down to the end of its text area.
        Rect right = {bounds.top, int16_t(r.split_x), bounds.bottom, int16_t(r.split_x + r.gutter)};
        RGBForeColor(&gutter_colour);
        PaintRect(&gutter);
        PaintRect(&right);
        RGBForeColor(&k_grey);
        gutter.left = int16_t(r.gutter - 2);
        PaintRect(&gutter);
        right.left = int16_t(right.right - 2);
        PaintRect(&right);
    }

    view_state_t &v = m_view_;
    int16_t cw = TextWidth(" ", 0, 1);
    // cw divides below, so it must not be zero.
    if (cw < 1)
        cw = 1;
    v.num_cols = qd_utils_clamp_to_int(leftHorzScroller_->frame().width()) / cw - 4;
    // With font size 10 a row counts as 12 pixels, and the added 5 rounds: a height of 535 gives
    // 540 / 12 = 45, not 44.
    v.num_lines = (bounds.bottom - bounds.top + r.font_size / 2) / (r.font_size + 2);
    const float vv = vertScroller ? vertScroller->floatValue() : 0.0f;
    // This must follow num_lines. With 101 rows and 21 lines a value of 1 gives int(81.5) = 81, so
    // the last screenful begins at row 81.
    v.effective_start = qd_utils_clamp_to_int(
        double(float(int64_t{f->n_effective_lines} - (v.num_lines - 1)) * vv + 0.5f));

    if (vertScroller) {
        if (f->n_effective_lines > 0) {
            // The value goes back unchanged, to set the knob's share. setFloatValue does not run
            // the scroller's action, so a paint starts no scroll.
            vertScroller->setFloatValue(vertScroller->floatValue(),
                                        float(v.num_lines) / float(f->n_effective_lines));
            vertScroller->setEnabled(true);
        } else {
            vertScroller->setEnabled(false);
        }
        vertScroller->update(); // the change map follows the comparison on display
    }
    auto horizontal = [&](int32_t side, int64_t longest, int64_t *col_start) {
        MyDiffHorzScroller *s = side == QD_SIDE_LEFT ? leftHorzScroller_ : rightHorzScroller_;
        float knob = longest > 0 ? float(v.num_cols) / float(longest) : 0.0f;
        s->setFloatValue(s->floatValue(), knob);
        s->setEnabled(longest > v.num_cols);
        *col_start = paneColumn(side);
    };
    horizontal(QD_SIDE_LEFT, diff_get_longest_line_on_left(f), &v.left_col_start);
    horizontal(QD_SIDE_RIGHT, diff_get_longest_line_on_right(f), &v.right_col_start);

    // The column starts set above must be in place by now. The divider and the frame come after
    // the rows and cover whatever a row leaves at the split or the edge.
    walkRows(&r, clip_bottom);
    qd_find_highlight(&r, find_, v.effective_start);

    RGBForeColor(&k_grey);
    Rect divider;
    divider.top = bounds.top;
    divider.left = int16_t(r.split_x - 1);
    divider.bottom = qd_utils_clamp_to_int16(sw + 2.0f + float(bounds.bottom));
    divider.right = int16_t(r.split_x + 2);
    PaintRect(&divider);

    bounds.bottom = int16_t(bounds.bottom - 2);
    FrameRect(&bounds);

    if (linenos) {
        ForeColor(whiteColor);
        Rect corner;
        corner.top = bounds.bottom;
        corner.left = 0;
        corner.bottom = divider.bottom;
        corner.right = int16_t(r.gutter - 2);
        PaintRect(&corner);
        // And under the right pane's gutter, beside the divider.
        corner.left = int16_t(r.split_x + 2);
        corner.right = int16_t(r.split_x + r.gutter - 2);
        PaintRect(&corner);
    }
}

// Tells whether walkStart may search the differences by halves and rely on their stored row
// numbers. It replays the count the walk would make and keeps the answer, with the number of
// differences the walk can reach, until an address, a count or generation_ changes.
bool MyQuickDrawView::diffsInWalkOrder(diff_file_t *f) {
    WalkCheck &c = walk_check_;
    if (c.diffs == f->diffs && c.n_diffs == f->n_diffs && c.n_newlines == f->n_newlines &&
        c.n_effective_lines == f->n_effective_lines && c.bytes == f->bytes &&
        c.generation == generation_)
        return c.ok;
    c.diffs = f->diffs;
    c.n_diffs = f->n_diffs;
    c.n_newlines = f->n_newlines;
    c.n_effective_lines = f->n_effective_lines;
    c.bytes = f->bytes;
    c.generation = generation_;
    // Stored as false with the new key already in place, so each early return below leaves a
    // remembered refusal.
    c.ok = false;
    c.n_walked = 0;
    // Follow the walk from difference to difference: each must start after
    // the lines the previous one covers, with the first row the walk gives it.
    int32_t next_line = -1; // first left line not yet passed
    int32_t rows = 0;       // rows counted when the walk reaches next_line
    int32_t k = 0;
    for (; k < f->n_diffs && f->diffs[k].f1_line_start < f->n_newlines; ++k) {
        const diff_t &d = f->diffs[k];
        if (d.f1_line_start < next_line || d.f1_n_lines < 1)
            return false;
        if (d.type == DIFF_CHANGED && (d.n_deletes <= 0 || d.n_changes <= 0))
            return false;
        if (d.type != DIFF_ADDED && d.type != DIFF_REMOVED && d.type != DIFF_CHANGED)
            return false;
        int32_t before = rows + (d.f1_line_start - next_line);
        if (rows_before(d) != before)
            return false;
        rows = before + diff_rows_of(&d);
        next_line = d.f1_line_start + d.f1_n_lines;
    }
    // The walk ends before the rest; none of them may start on a left line.
    for (int32_t rest = k; rest < f->n_diffs; ++rest)
        if (f->diffs[rest].f1_line_start < f->n_newlines)
            return false;
    c.n_walked = k;
    c.ok = true;
    return true;
}

// Finds a place from which walkRows can begin instead of at the top, with the same rows drawn. *n
// is the next left line to visit and *row the number of rows already passed. On false they are -1
// and 0, the very top, so the walk is longer but its result the same.
bool MyQuickDrawView::walkStart(diff_file_t *f, int32_t start, int32_t *n, int32_t *row) {
    *n = -1;
    *row = 0;
    if (start <= 1 || m_view_.num_lines < 1 || !diffsInWalkOrder(f))
        return false;
    const int32_t last_hidden = start - 1; // rows up to this one are not drawn
    const int32_t count = walk_check_.n_walked;
    // The last difference reached with no more than last_hidden rows above it.
    int32_t lo = 0, hi = count;
    // Ends with lo as the number of differences that have at most last_hidden rows above them, so
    // k is the last of these, or -1 if there is none. The search needs rows_before to rise with
    // the index, which diffsInWalkOrder has checked.
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (rows_before(f->diffs[mid]) <= last_hidden)
            lo = mid + 1;
        else
            hi = mid;
    }
    int32_t k = lo - 1;
    int32_t line, rows, stretch_end;
    if (k < 0) {
        line = -1;
        rows = 0;
    } else {
        const diff_t &d = f->diffs[k];
        rows = rows_before(d) + diff_rows_of(&d);
        // The difference reaches into the view: begin at its first row, and rows_of in walkRows
        // skips its hidden part.
        if (rows > last_hidden) {
            *n = d.f1_line_start;
            *row = rows_before(d);
            return true;
        }
        line = d.f1_line_start + d.f1_n_lines;
    }
    // Unchanged lines from `line` on, one row each, up to the next difference.
    stretch_end = k + 1 < count ? f->diffs[k + 1].f1_line_start : f->n_newlines;
    int32_t skip = std::min(last_hidden - rows, stretch_end - line);
    // A last difference that covers lines past n_newlines makes the stretch negative.
    if (skip < 0)
        skip = 0;
    *n = line + skip;
    *row = rows + skip;
    return true;
}

// Goes through the rows in order and keeps their number in effective_line, which decides both what
// is visible and what is selected. Rows above the view are counted but not rendered, so y is still
// at its start when the first visible row is drawn. A selected row up there does not hand over its
// texts, and the lower pane keeps those it has.
void MyQuickDrawView::walkRows(qd_render_t *r, int32_t clip_bottom) {
    QL_ASSERT(r->f != NULL);
    diff_file_t *f = r->f;
    view_state_t *v = r->m_view;
    const int32_t start = v->effective_start;
    int32_t n = -1;
    v->effective_line = 0;
    if (walk_from_visible_)
        walkStart(f, start, &n, &v->effective_line);
    // Rows whose top lies this far below the view leave no pixel in it.
    const int32_t hidden_below = clip_bottom + 2 * r->line_height;

    // Visits `rows` rows of one difference: skips those above the top
    // without looking at them, draws the visible ones and, below the view,
    // only hands over the selected row's texts. So a paint costs the same
    // whatever the size of a difference, and no row is drawn at a
    // coordinate the surface cannot hold.
    auto rows_of = [&](int32_t rows, auto &&draw, auto &&texts) {
        const int32_t before = v->effective_line;
        // Row before + 1 + i must be at least start: with start 50 and 40 rows before, a block of
        // 30 rows begins at i = 9, row 50. A block wholly above the view gets i = rows and draws
        // nothing.
        int32_t i = int32_t(std::clamp<int64_t>(int64_t{start} - before - 1, 0, std::max(rows, 0)));
        for (; i < rows; ++i) {
            v->effective_line = before + 1 + i;
            // y is still the previous row's baseline, so this is about where the top of row i
            // would lie.
            if (r->y + r->line_height - r->font_size + 1 >= hidden_below) {
                const int32_t sel = v->selected_line;
                // Row i and those after it are not drawn, so the selected row is looked for among
                // them; an earlier one was drawn or lies above the view.
                if (sel > before + i && sel <= before + rows)
                    texts(sel - before - 1);
                break;
            }
            draw(i);
        }
        // Counts the whole block even after a break, or the rows after it would get wrong numbers.
        v->effective_line = before + std::max(rows, 0);
    };

    // The selected row's texts as the renderer hands them back.
    auto take = [this](const qd_row_texts_t &shown) {
        if (!shown.selected)
            return;
        setSelectedLeftLine(shown.left, shown.left_length);
        setSelectedRightLine(shown.right, shown.right_length);
    };

    while (n < f->n_newlines && v->effective_line < v->num_lines + start) {
        diff_t *d = diff_get_diff_for_line(f, n);
        if (!d) {
            v->effective_line++;
            if (v->effective_line >= start)
                take(qd_render_line(r, n, QD_SIDE_BOTH));
            n++;
            continue;
        }
        if (d->type == DIFF_ADDED) {
            // The anchor counts as one row with text on both sides, and the added rows follow with
            // none on the left. It is -1 for an addition before the first line, where left_text
            // gives an empty string.
            const int32_t anchor = n;
            rows_of(
                1, [&](int32_t) { take(qd_render_none(r, anchor)); },
                [&](int32_t) {
                    int32_t n_right = 0;
                    setSelectedLeftLine(left_text(f, anchor), left_bytes(f, anchor));
                    const char *right = right_text(f, anchor, &n_right);
                    setSelectedRightLine(right, n_right);
                });
            rows_of(
                d->n_changes, [&](int32_t i) { take(render_added_row(r, d, i)); },
                [&](int32_t i) {
                    setSelectedLeftLine(nullptr);
                    setSelectedRightLine(diff_stored_right_text(d->changes[i]),
                                         diff_stored_right_length(d->changes[i]));
                });
        } else if (d->type == DIFF_REMOVED) {
            rows_of(
                d->n_deletes,
                [&](int32_t i) { take(qd_render_line(r, d->deletes[i], QD_SIDE_LEFT)); },
                [&](int32_t i) {
                    setSelectedLeftLine(left_text(f, d->deletes[i]), left_bytes(f, d->deletes[i]));
                    setSelectedRightLine(nullptr);
                });
        } else if (d->type == DIFF_CHANGED) {
            // A block cut short (no right lines, or no left ones) is drawn
            // with what it holds.
            rows_of(
                diff_rows_of(d),
                [&](int32_t i) {
                    const intraline_row_t *within = nullptr;
                    const qd_row_texts_t shown = render_changed_row(r, d, i, &within);
                    // take must come first: it goes through setSelectedLeftLine, which clears the
                    // intraline data set next.
                    take(shown);
                    if (shown.selected && within)
                        setSelectedIntraline(*within);
                },
                [&](int32_t i) {
                    int32_t li, ri;
                    diff_changed_row_lines(d, i, &li, &ri);
                    std::optional<std::string_view> ltext, rtext;
                    if (li >= 0)
                        ltext = std::string_view(left_text(f, d->deletes[li]),
                                                 size_t(left_bytes(f, d->deletes[li])));
                    if (ri >= 0)
                        rtext = std::string_view(diff_stored_right_text(d->changes[ri]),
                                                 size_t(diff_stored_right_length(d->changes[ri])));
                    setSelectedLeftLine(ltext ? ltext->data() : nullptr, ltext ? int32_t(ltext->size()) : 0);
                    setSelectedRightLine(rtext ? rtext->data() : nullptr, rtext ? int32_t(rtext->size()) : 0);
                    if (ltext || rtext)
                        setSelectedIntraline(qd_render_within_row(r, d, i, ltext, rtext));
                });
        }
        // A difference covering no line would leave n where it is and be met again on the next
        // turn.
        QL_ASSERT(d->f1_n_lines > 0);
        n += d->f1_n_lines;
    }
}

// A scroller's value after the user worked part p of it: a page or a line
// either way; the knob and the slot leave the value as the scroller has it.
static float step_for_part(int p, float v, float page, float line) {
    // The result can leave the range 0 to 1; both callers clamp it.
    switch (p) {
    case QL_SCROLLER_INCREMENT_PAGE: return v + page;
    case QL_SCROLLER_DECREMENT_PAGE: return v - page;
    case QL_SCROLLER_INCREMENT_LINE: return v + line;
    case QL_SCROLLER_DECREMENT_LINE: return v - line;
    default: return v;
    }
}

void MyQuickDrawView::doVertScroll(QObject *) {
    if (!vertScroller)
        return;
    const int p = vertScroller->hitPart();
    float v = vertScroller->floatValue();
    const int32_t n_eff = g_file.n_effective_lines;
    const int32_t nl = m_view_.num_lines;
    // With 101 rows and 21 lines a page is 16 / 80 = 0.2, about 16 of the 81 rows the value spans,
    // so some rows stay in view. When everything fits, the divisor would be zero or less and 0.2
    // is used.
    const float page = n_eff - nl > 0 ? float(nl - 5) / float(n_eff - nl) : 0.2f;
    const float line = n_eff > 0 ? 1.0f / float(n_eff) : 0.1f;
    v = step_for_part(p, v, page, line);
    vertScroller->setFloatValue(clamp01(v));
    update();
    if (horzView)
        horzView->update();
}

void MyQuickDrawView::doHorzScroll(MyDiffScroller *sender) {
    if (!sender)
        return;
    const int p = sender->hitPart();
    float v = sender->floatValue();
    const int64_t longest = sender == leftHorzScroller_ ? diff_get_longest_line_on_left(&g_file)
                                                        : diff_get_longest_line_on_right(&g_file);
    const int32_t nc = m_view_.num_cols;
    // With 55 columns in view and a longest line of 220 a page is 0.25; a side with no text takes
    // 0.2 rather than divide by zero.
    const float page = longest > 0 ? float(nc) / float(longest) : 0.2f;
    const float line = nc > 0 ? 1.0f / float(nc) : 0.1f;
    v = step_for_part(p, v, page, line);
    sender->setFloatValue(clamp01(v));
    followPane(sender == leftHorzScroller_ ? QD_SIDE_LEFT : QD_SIDE_RIGHT);
    update();
}

void MyQuickDrawView::mouseDown(const QPointF &location) {
    mouse_click_x = qd_utils_clamp_to_int(location.x());
    mouse_click_y = qd_utils_clamp_to_int(location.y());
    Rect bounds;
    getQuickDrawBoundsRect(&bounds);
    qd_render_t r;
    qd_render_init(&r, &bounds, &g_file, &m_view_, &intraline_cache_);
    // effective_start is 0 at the very top although rows count from 1. With a start of 41, a line
    // height of 12 and a click at y 30, the row is 41 + 30 / 12 = 43.
    const int32_t top = r.m_view->effective_start >= 1 ? r.m_view->effective_start : 1;
    setSelected(top + mouse_click_y / r.line_height);
    update();
    if (horzView)
        horzView->update();
}

bool MyQuickDrawView::canJumpNextChange() const {
    return diff_get_next_diff_for_effective_line(&g_file, m_view_.selected_line) != nullptr;
}

bool MyQuickDrawView::canJumpPrevChange() const {
    return diff_get_prev_diff_for_effective_line(&g_file, m_view_.selected_line) != nullptr;
}

bool MyQuickDrawView::canJumpNextLine() const {
    return m_view_.selected_line < g_file.n_effective_lines;
}

bool MyQuickDrawView::canJumpPrevLine() const { return m_view_.selected_line >= 0; }

void MyQuickDrawView::jumpNextChange() {
    selectChange(diff_get_next_diff_for_effective_line(&g_file, m_view_.selected_line));
}

void MyQuickDrawView::jumpPrevChange() {
    selectChange(diff_get_prev_diff_for_effective_line(&g_file, m_view_.selected_line));
}

// A null d leaves the selection and the scroll position alone. For an added difference the row
// chosen is its first added one, not the anchor.
void MyQuickDrawView::selectChange(const diff_t *d) {
    if (!d)
        return;
    m_view_.selected_line = d->effective_line_start;
    scrollToLine(d->effective_line_start);
}

void MyQuickDrawView::jumpNextLine() {
    // With nothing selected, the first row that holds a line: row 2 (row 1
    // stands for the place before the first line).
    if (m_view_.selected_line < 1) {
        if (g_file.n_effective_lines <= 2)
            return; // no row holds a line
        m_view_.selected_line = 2;
    } else {
        m_view_.selected_line = m_view_.selected_line + 1;
    }
    scrollToLine(m_view_.selected_line);
}

void MyQuickDrawView::jumpPrevLine() {
    // Stops at 0, so going back from row 1, or with nothing selected, gives row 0 and not -1.
    m_view_.selected_line = std::max(m_view_.selected_line - 1, 0);
    scrollToLine(m_view_.selected_line);
}

// Selects the row as well as bringing it into view. setFloatValue does not call the scroller's
// action, so the repaints have to be asked for here.
void MyQuickDrawView::scrollToLine(int32_t row) {
    setSelected(row);
    const int32_t range = g_file.n_effective_lines - m_view_.num_lines - 2;
    if (vertScroller) {
        // With 101 rows and 21 lines range is 78 and the value moves; with 23 rows it is 0, the
        // scroller is disabled and its value stays.
        if (range >= 1) {
            vertScroller->setEnabled(true);
            vertScroller->setFloatValue(
                scroll_value_to_show_row(g_file.n_effective_lines, m_view_.num_lines, row));
        } else {
            vertScroller->setEnabled(false);
        }
    }
    update();
    if (horzView)
        horzView->update();
}

void MyQuickDrawView::setSelected(int32_t row) {
    m_view_.selected_line = row;
    emit selectionChanged();
}

// Keeps the event filter on the current parent, whose resizes eventFilter turns into a new layout.
// It is taken off the old parent first, or that one's events would still come here.
void MyQuickDrawView::watchParent() {
    QWidget *p = parentWidget();
    if (p == watched_parent_)
        return;
    if (watched_parent_)
        watched_parent_->removeEventFilter(this);
    watched_parent_ = p;
    if (p)
        p->installEventFilter(this);
}

void MyQuickDrawView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // The port draws through the painter and must end before it, hence this order.
    QdPort port(painter);
    ql_draw_guarded([this] { drawRect(); });
}

void MyQuickDrawView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    mouseDown(event->position());
    event->accept();
}

void MyQuickDrawView::keyPressEvent(QKeyEvent *event) { keyDown(event); }

bool MyQuickDrawView::eventFilter(QObject *watched, QEvent *event) {
    // A wheel event that scrollerWheel deals with stops here, so the scroll bar does not step as
    // well.
    if (event->type() == QEvent::Wheel && scrollerWheel(watched, static_cast<QWheelEvent *>(event)))
        return true;
    // Qt has already given the parent its new size when Resize arrives, so tweakFrame can read it;
    // the event itself still goes on to the parent.
    if (watched == watched_parent_ && event->type() == QEvent::Resize) {
        tweakFrame();
        update();
    }
    return QWidget::eventFilter(watched, event);
}

bool MyQuickDrawView::event(QEvent *event) {
    // Qt sends ParentChange once the new parent is in place, so parentWidget gives the new one.
    if (event->type() == QEvent::ParentChange)
        watchParent();
    return QWidget::event(event);
}
