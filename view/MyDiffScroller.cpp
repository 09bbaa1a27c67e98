/*
 * Maps a float value from 0 to 1 onto an integer QScrollBar and back. The float value_ is the
 * master: the setters change it and syncSlider copies it to the slider, while onAction turns what
 * the user did into a part, lets the action choose a value and then writes that value over the
 * slider's own step. The flags syncing_ and in_action_ keep the two directions from feeding each
 * other.
 */
#include "MyDiffScroller.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace {

// The integer range standing for 0..1.
constexpr int k_scale = 1000000;

} // namespace

MyDiffScroller::MyDiffScroller(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent) {
    setRange(0, k_scale);
    setSingleStep(k_scale / 100);
    connect(this, &QAbstractSlider::actionTriggered, this, &MyDiffScroller::onAction);
    syncSlider();
}

void MyDiffScroller::setFloatValue(float v) {
    // Written as a negation so that a NaN, for which v > 0 is false, also becomes 0.
    if (!(v > 0.0f))
        v = 0.0f;
    else if (v > 1.0f)
        v = 1.0f;
    value_ = v;
    syncSlider();
}

void MyDiffScroller::setFloatValue(float v, float knobProportion) {
    knob_ = knobProportion;
    // The slider length follows page / (range + page).
    double p = std::clamp(double(knobProportion), 0.0, 0.999);
    // With p 0.25 the page is 333333, and 333333 / 1333333 gives back 0.25. The cap of 0.999 keeps
    // the divisor above zero and the page within an int.
    setPageStep(int(std::min(p * k_scale / (1.0 - p), 1.0e9)));
    setFloatValue(v);
}

QRectF MyDiffScroller::rectForPart(int part) const {
    if (part != QL_SCROLLER_KNOB_SLOT)
        return {};
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return QRectF(style()->subControlRect(QStyle::CC_ScrollBar, &opt,
                                          QStyle::SC_ScrollBarGroove, this));
}

float MyDiffScroller::scrollerWidth() {
    return float(QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

void MyDiffScroller::setFrame(const QRectF &f) {
    frame_ = f;
    int x0 = int(std::floor(f.x())), y0 = int(std::floor(f.y()));
    // The far edge is floored, not the width: x 10.6 and width 20.6 give 10 to 31, so frames that
    // share an edge meet without a gap.
    int x1 = int(std::floor(f.x() + f.width())), y1 = int(std::floor(f.y() + f.height()));
    QRect r(x0, y0, x1 - x0, y1 - y0);
    if (geometry() != r)
        setGeometry(r);
}

void MyDiffScroller::performPart(int part) {
    switch (part) {
    case QL_SCROLLER_DECREMENT_PAGE: triggerAction(SliderPageStepSub); break;
    case QL_SCROLLER_INCREMENT_PAGE: triggerAction(SliderPageStepAdd); break;
    case QL_SCROLLER_DECREMENT_LINE: triggerAction(SliderSingleStepSub); break;
    case QL_SCROLLER_INCREMENT_LINE: triggerAction(SliderSingleStepAdd); break;
    default: triggerAction(SliderMove); break;
    }
}

void MyDiffScroller::drawKnob(QPainter &p) {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    opt.subControls = QStyle::SC_ScrollBarSlider;
    style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &p, this);
}

void MyDiffScroller::onAction(int sliderAction) {
    // setSliderPosition can raise actionTriggered itself; a move made by syncSlider must not count
    // as the user's.
    if (syncing_)
        return;
    switch (sliderAction) {
    case SliderSingleStepAdd: hit_part_ = QL_SCROLLER_INCREMENT_LINE; break;
    case SliderSingleStepSub: hit_part_ = QL_SCROLLER_DECREMENT_LINE; break;
    case SliderPageStepAdd: hit_part_ = QL_SCROLLER_INCREMENT_PAGE; break;
    case SliderPageStepSub: hit_part_ = QL_SCROLLER_DECREMENT_PAGE; break;
    case SliderMove:
    case SliderToMinimum: // "Top" and "Bottom" of the scroll bar's menu move the knob
    case SliderToMaximum:
        hit_part_ = QL_SCROLLER_KNOB;
        value_ = float(sliderPosition()) / float(k_scale);
        break;
    default: hit_part_ = QL_SCROLLER_KNOB_SLOT; break;
    }
    in_action_ = true;
    if (action)
        action(this);
    // An arrow or page step has moved only the slider, so without an action this puts it back to
    // value_.
    syncSlider();
    in_action_ = false;
}

void MyDiffScroller::syncSlider() {
    int pos = int(std::lround(double(value_) * k_scale));
    syncing_ = true;
    // Inside an action the slider applies its position once the action
    // returns; elsewhere the value is set at once.
    if (in_action_)
        setSliderPosition(pos);
    else
        setValue(pos);
    syncing_ = false;
}
