// The keys that press a Cancel button while it is shown: Escape, and
// Ctrl+. (Cmd+. on a Mac keyboard), in the button's window. Nothing is taken
// from the window's other uses of those keys while the button is hidden.
#pragma once

#include <QObject>

class QAbstractButton;
class QShortcut;

class MyCancelKeys : public QObject {
    Q_OBJECT
public:
    // Owned by the button; its window must be set already.
    explicit MyCancelKeys(QAbstractButton *button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();

    QAbstractButton *button_;
    QShortcut *keys_[2];
};
