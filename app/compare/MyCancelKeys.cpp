/*
 * Ties two window-wide shortcuts to a button and keeps them enabled only while it is visible. The
 * constructor sets their first state through follow, and the event filter calls follow again when
 * the button is shown or hidden.
 */
#include "MyCancelKeys.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeySequence>
#include <QShortcut>

MyCancelKeys::MyCancelKeys(QAbstractButton *button) : QObject(button), button_(button)
{
    const QKeySequence keys[2] = {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_Period)};
    for (int i = 0; i < 2; i++) {
        keys_[i] = new QShortcut(keys[i], button->window());
        keys_[i]->setContext(Qt::WindowShortcut);
        connect(keys_[i], &QShortcut::activated, this, [this] {
            // follow looks at visibility alone, so a visible but disabled button still holds the
            // keys; pressing them then does nothing.
            if (button_->isVisible() && button_->isEnabled())
                button_->click();
        });
    }
    button->installEventFilter(this);
    follow();
}

void MyCancelKeys::follow()
{
    // Only while the button is there to press.
    for (QShortcut *k : keys_)
        k->setEnabled(button_->isVisible());
}

bool MyCancelKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == button_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        follow();
    return QObject::eventFilter(watched, event);
}
