// The diff view: the large area of the comparison window that shows both
// files side by side. It keeps the view state between draws, draws the whole
// comparison on every paint, owns the two horizontal scrollers under its
// panes, and lays out the window's content area (its parent widget, which
// holds the lower pane, this view and the vertical scroller) on every
// resize of that area and at the start of every draw.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <QPointF>
#include <QWidget>

#include "intraline.h"
#include "find_highlight.h"
#include "qd_render.h"
#include "qd_surface.h"

class MyHorzCompareView;
class MyDiffVertScroller;
class MyDiffHorzScroller;
class MyDiffScroller;
class QKeyEvent;
class QWheelEvent;

class MyQuickDrawView : public QWidget {
    Q_OBJECT
public:
    // Creates the two horizontal scrollers; no selection, texts "(none)".
    explicit MyQuickDrawView(QWidget *parent = nullptr);
    ~MyQuickDrawView() override;

    // Outlets, connected by whoever builds the window.
    MyHorzCompareView *horzView = nullptr;
    MyDiffVertScroller *vertScroller = nullptr;
    void setHorzView(MyHorzCompareView *v) { horzView = v; }
    void setVertScroller(MyDiffVertScroller *s) { vertScroller = s; }

    MyDiffHorzScroller *leftHorzScroller() const { return leftHorzScroller_; }
    MyDiffHorzScroller *rightHorzScroller() const { return rightHorzScroller_; }

    // The live view state record.
    view_state_t &m_view() { return m_view_; }

    int32_t selectedLine() const { return m_view_.selected_line; }
    // The selected row's texts as last drawn; "(none)" before any, null for a
    // side without a line. The view keeps its own copies.
    const char *selectedLeftLine() const;
    const char *selectedRightLine() const;
    // The same, whole: a zero byte inside a line is a character of it; empty
    // for a side without a line.
    std::string_view selectedLeftText() const { return m_sel_left; }
    std::string_view selectedRightText() const { return m_sel_right; }
    // length in bytes; -1: up to the first zero byte.
    void setSelectedLeftLine(const char *text, int32_t length = -1);
    void setSelectedRightLine(const char *text, int32_t length = -1);

    // Spans and end-of-line marks of the selected row when it pairs two lines
    // of a changed block, as last drawn (for the lower pane); a copy. Setting
    // the selected left text clears them, so they never outlive their row.
    const intraline_row_t &selectedIntraline() const { return m_sel_intraline; }
    void setSelectedIntraline(const intraline_row_t &row) { m_sel_intraline = row; }
    // The rows of changed blocks compared within so far, for the draw pass.
    intraline_cache_t *intralineCache() { return &intraline_cache_; }

    // The comparison on display was replaced: both texts become "(none)".
    void comparisonReplaced();
    // The row at the top for the vertical scroller's value.
    int32_t topRow() const;
    // A new comparison is on display: replaced, shown from its first row and
    // column, nothing selected.
    void startAtTop();
    // The comparison on display was run again: replaced; the selection stays
    // while it names a row, and `top` (the top row before the run) stays at
    // the top as far as the new rows reach.
    void keepWithinRows(int32_t top);

    void getQuickDrawBoundsRect(Rect *r) const;

    // One whole draw pass into the current port.
    void drawRect();
    // Lays out the content area: lower pane, this view, vertical scroller,
    // the two horizontal scrollers.
    void tweakFrame();

    void doVertScroll(QObject *sender);
    void doHorzScroll(MyDiffScroller *sender);
    // deltaY in rows, positive toward the first row; parts of a row add up
    // over calls.
    void scrollWheel(float deltaY);
    // location in this view's coordinates.
    void mouseDown(const QPointF &location);
    // Page Up/Down, Home/End (with or without Ctrl) and Left/Right move the
    // view; every key that reaches the view is consumed.
    void keyDown(QKeyEvent *event);

    // Moving by whole rows and columns (positive: toward the end).
    void scrollRows(int32_t rows);
    void scrollToTopRow(int32_t row);
    // A page: the view's rows less one; the selection follows when there is one.
    void scrollPage(int32_t direction);
    // sides: QD_SIDE_LEFT, QD_SIDE_RIGHT or QD_SIDE_BOTH.
    void scrollColumns(int32_t sides, int32_t columns);
    // With panes scrolled together, the other pane to this side's column.
    void followPane(int32_t side);
    // Selects the row, scrolling only when it is not in view.
    void revealRow(int32_t row);
    // Scrolls a pane (QD_SIDE_LEFT or QD_SIDE_RIGHT) so that its columns
    // first..end-1 are in view, when they are not.
    void revealColumns(int32_t side, int64_t first, int64_t end);
    // The first column a pane (QD_SIDE_LEFT or QD_SIDE_RIGHT) shows.
    int64_t paneColumn(int32_t side) const;
    // The pane under x (in this view's coordinates).
    int32_t sideAt(float x) const;

    bool canJumpNextChange() const;
    bool canJumpPrevChange() const;
    bool canJumpNextLine() const;
    bool canJumpPrevLine() const;
    void jumpNextChange();
    void jumpPrevChange();
    void jumpNextLine();
    void jumpPrevLine();
    void scrollToLine(int32_t row);

    int32_t mouseClickX() const { return mouse_click_x; }
    int32_t mouseClickY() const { return mouse_click_y; }

    // The text the find bar searches for, marked in the rows shown.
    void setFindHighlight(const qd_find_t &find);
    const qd_find_t &findHighlight() const { return find_; }

    // The walk starts at the first visible row, found by a search of the
    // differences; off, it walks every row from the first (the reference).
    void setWalkFromFirstVisible(bool on) { walk_from_visible_ = on; }

signals:
    // The selected row changed (so menus can be validated again).
    void selectionChanged();
    // Ctrl with the wheel: the text size by whole steps (positive: larger).
    void zoomRequested(int steps);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    // Selects the first row of difference d and scrolls to it; none: nothing.
    void selectChange(const diff_t *d);
    void setSelected(int32_t row);
    // The wheel over one of the scrollers: the view's own steps, not the
    // scroller's share of the whole.
    bool scrollerWheel(QObject *scroller, QWheelEvent *event);
    void watchParent();
    // Puts the pane's scroller at the value for column col, which the draw
    // pass then shows exactly, though a float value cannot tell every
    // column of a very wide line from the next.
    void setPaneColumn(int32_t side, int64_t col);
    void walkRows(qd_render_t *r, int32_t clip_bottom);
    bool walkStart(diff_file_t *f, int32_t start, int32_t *n, int32_t *row);
    bool diffsInWalkOrder(diff_file_t *f);

    MyDiffHorzScroller *leftHorzScroller_ = nullptr;
    MyDiffHorzScroller *rightHorzScroller_ = nullptr;
    view_state_t m_view_{};
    // Own copies of the selected texts; a null side has *_null set.
    std::string m_sel_left;
    std::string m_sel_right;
    bool m_sel_left_null = false;
    bool m_sel_right_null = false;
    intraline_row_t m_sel_intraline;
    intraline_cache_t intraline_cache_;
    int32_t mouse_click_x = 0;
    int32_t mouse_click_y = 0;
    bool walk_from_visible_ = true;
    QWidget *watched_parent_ = nullptr;
    // Parts of a row, column or zoom step the wheel has moved so far.
    float wheel_rows_ = 0.0f;
    float wheel_columns_ = 0.0f;
    float wheel_zoom_ = 0.0f;
    qd_find_t find_;
    // The column each pane was last put at, and what it was put at for: it
    // holds while the scroller keeps that value and the pane its size.
    struct PaneColumn {
        bool set = false;
        float value = 0.0f;
        int64_t col = 0;
        int64_t longest = 0;
        int32_t num_cols = 0;
    } pane_column_[2];

    // Whether the differences of the comparison last drawn are in the order
    // and row numbering the walk produces (checked once per comparison).
    struct WalkCheck {
        const diff_t *diffs = nullptr;
        int32_t n_diffs = -1;
        int32_t n_newlines = -1;
        int32_t n_effective_lines = -1;
        const char *bytes = nullptr;
        uint64_t generation = 0;
        bool ok = false;
        int32_t n_walked = 0; // differences the walk reaches
    } walk_check_;
    uint64_t generation_ = 1;
};
