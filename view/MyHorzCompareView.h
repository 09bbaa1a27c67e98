// The selected-line pane below the diff view: the selected row's left text
// on the first line, labelled "left", and its right text on the second,
// labelled "right".
#pragma once

#include <string>
#include <vector>

#include <QWidget>

#include "qd_surface.h"

class MyQuickDrawView;
class MyDiffHorzScroller;

class MyHorzCompareView : public QWidget {
    Q_OBJECT
public:
    explicit MyHorzCompareView(QWidget *parent = nullptr);

    // Outlets.
    MyQuickDrawView *diffView = nullptr;
    MyDiffHorzScroller *scroller = nullptr; // never consulted by the drawing
    void setDiffView(MyQuickDrawView *v) { diffView = v; }
    void setScroller(MyDiffHorzScroller *s) { scroller = s; }

    // Draws the pane into the current port, size w x h.
    void drawRect(int w, int h);

    // Text chosen with the mouse in the pane's two lines: a press and a
    // drag, or a double click for a whole line. It goes when the selected
    // row's texts change.
    bool hasSelection() const;
    // The chosen bytes; a choice over both lines has a newline between.
    std::string selectedText() const;
    void clearSelection();
    // Draws the chosen text over the pane as drawn.
    void drawSelection();
    // What the chosen text is painted on: a colour of its own, apart from
    // the three change colours and the shade of the spans within lines.
    static RGBColor selectionColour();

signals:
    // The mouse finished choosing text (a drag or a double click): what
    // the primary selection offers.
    void textChosen();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    // A place between two characters: line 0 (left) or 1 (right), byte offset.
    struct Spot {
        int line = 0;
        int32_t byte = 0;
        bool operator==(const Spot &o) const { return line == o.line && byte == o.byte; }
        bool operator<(const Spot &o) const { return line != o.line ? line < o.line : byte < o.byte; }
    };
    // Each side's encoding and line endings where they are not UTF-8 and LF.
    void drawTextNotes(int w);
    bool textsStillShown() const;
    void takeTexts();
    Spot spotAt(const QPointF &p) const;
    void offerPrimarySelection();

    std::string texts_[2]; // the texts the choice was made in
    Spot anchor_, end_;
    bool chosen_ = false;
    bool dragging_ = false;
};
