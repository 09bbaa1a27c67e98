// The float adapter shared by the diff view's scrollers: a QScrollBar that
// holds a value from 0 to 1 and a knob proportion (the share of the track
// the knob covers), reports which part the user worked (hitPart) and sends
// its action to its target.
//
// Target/action: `action` is a std::function called with the scroller as
// sender whenever the user works a part (arrow, page area, knob drag). The
// scroller's own integer stepping is replaced by whatever value the action
// sets; without an action a knob drag still moves the value.
#pragma once

#include <functional>

#include <QRectF>
#include <QScrollBar>

class QPainter;

// Parts a scroller reports.
enum {
    QL_SCROLLER_NO_PART = 0,
    QL_SCROLLER_DECREMENT_PAGE = 1,
    QL_SCROLLER_KNOB = 2,
    QL_SCROLLER_INCREMENT_PAGE = 3,
    QL_SCROLLER_DECREMENT_LINE = 4,
    QL_SCROLLER_INCREMENT_LINE = 5,
    QL_SCROLLER_KNOB_SLOT = 6,
};

class MyDiffScroller : public QScrollBar {
    Q_OBJECT
public:
    MyDiffScroller(Qt::Orientation orientation, QWidget *parent);

    float floatValue() const { return value_; }
    float knobProportion() const { return knob_; }
    // Values are clamped to 0..1.
    void setFloatValue(float v);
    void setFloatValue(float v, float knobProportion);
    int hitPart() const { return hit_part_; }
    // The knob slot (6) in the scroller's own coordinates; other parts: empty.
    QRectF rectForPart(int part) const;
    // Thickness of a scroller in the current style.
    static float scrollerWidth();

    // Frame in the parent's coordinates, kept in floats (the widget geometry
    // is its rounding to whole pixels).
    void setFrame(const QRectF &frame);
    QRectF frame() const { return frame_; }

    std::function<void(MyDiffScroller *sender)> action;

    // Works a part as a user would: the scroller's own stepping, then the
    // action, as for a click on that part.
    void performPart(int part);

protected:
    // Draws the knob alone, over whatever has been painted.
    void drawKnob(QPainter &p);

private:
    void onAction(int sliderAction);
    void syncSlider();

    float value_ = 0.0f;
    float knob_ = 0.0f;
    int hit_part_ = QL_SCROLLER_NO_PART;
    bool in_action_ = false;
    bool syncing_ = false;
    QRectF frame_;
};
