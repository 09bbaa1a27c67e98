// The progress indicator of a comparison running in the background: shown
// over the top of the diff window's content once the run has taken half a
// second, with what it has done so far and a Cancel button (which Escape
// and Ctrl+. press too).
#pragma once

#include <QFrame>
#include <QTimer>
#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;

class MyCompareProgress : public QFrame {
    Q_OBJECT
public:
    // Lies over `over` (the content area), a child of its window.
    explicit MyCompareProgress(QWidget *over);

    // What is asked each time the indicator is brought up to date: bytes of
    // the left file loaded, lines of the diff program's output read.
    std::function<int64_t()> leftBytes;
    std::function<int64_t()> outputLines;

    // A run started: the indicator shows after the delay unless finished
    // is called first.
    void started();
    void finished();
    static constexpr int kDelayMs = 500;

    QPushButton *cancelButton() const { return cancel_; }
    QLabel *label() const { return label_; }

signals:
    void cancelClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void place();

    QWidget *over_;
    QLabel *label_;
    QPushButton *cancel_;
    QTimer delay_;
    QTimer tick_;
};
