/*
 * Shows a status text and a Cancel button over a widget while a run lasts, but only if the run
 * outlives a delay. started arms the one-shot delay_; its timeout shows the frame and starts
 * tick_, which renews the text ten times a second until finished stops both timers.
 */
#include "MyCompareProgress.h"
#include "MyCancelKeys.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

// The parent is the window, not the widget covered, so place has to map positions from one to the
// other.
MyCompareProgress::MyCompareProgress(QWidget *over) : QFrame(over->window()), over_(over)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(this);
    label_ = new QLabel(this);
    label_->setTextFormat(Qt::PlainText);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    layout->addWidget(label_, 1);
    layout->addWidget(cancel_);
    connect(cancel_, &QPushButton::clicked, this, &MyCompareProgress::cancelClicked);
    new MyCancelKeys(cancel_);

    delay_.setSingleShot(true);
    delay_.setInterval(kDelayMs);
    connect(&delay_, &QTimer::timeout, this, [this] {
        // The text comes first because the size place asks for depends on it; refresh does not
        // call place itself while the frame is hidden.
        refresh();
        place();
        show();
        raise();
        tick_.start();
    });
    tick_.setInterval(100);
    connect(&tick_, &QTimer::timeout, this, &MyCompareProgress::refresh);
    over_->installEventFilter(this);
    hide();
}

void MyCompareProgress::started()
{
    // A frame already on screen stays there with tick_ running, so a new run causes no flicker.
    if (!isVisible())
        delay_.start();
}

void MyCompareProgress::finished()
{
    delay_.stop();
    tick_.stop();
    hide();
}

void MyCompareProgress::refresh()
{
    const QLocale locale;
    const int64_t bytes = leftBytes ? leftBytes() : 0;
    const int64_t lines = outputLines ? outputLines() : 0;
    label_->setText(QStringLiteral("Comparing\u2026  %1 of the left file loaded, %2 lines of differences read")
                        .arg(locale.formattedDataSize(bytes), locale.toString(static_cast<qlonglong>(lines))));
    if (isVisible())
        place();
}

void MyCompareProgress::place()
{
    // Centred at the top of the content area, as wide as its text needs.
    const QSize want = sizeHint().boundedTo(over_->size());
    // With over_ 800 wide and a wanted width of 300, the frame starts 250 from its left edge and 8
    // below its top.
    const QPoint top = over_->mapTo(window(), QPoint((over_->width() - want.width()) / 2, 8));
    setGeometry(QRect(top, want));
}

bool MyCompareProgress::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == over_ && event->type() == QEvent::Resize && isVisible())
        place();
    return QFrame::eventFilter(watched, event);
}
