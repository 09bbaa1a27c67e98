#include "window_fit.h"

#include <QEvent>
#include <algorithm>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

QMargins frame_margins(QWidget *window)
{
    return window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
}

void fit(QWidget *window, const QMargins &m)
{
    QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect avail = screen->availableGeometry();
    const QRect inner = avail.marginsRemoved(m);
    window->setGeometry(inner);
}

// Fits the window again when its frame turns out other than it was fitted
// for; gone after the first refit, or with the window.
class Refit : public QObject {
public:
    Refit(QWidget *window, const QMargins &fitted) : QObject(window), window_(window), fitted_(fitted)
    {
        setObjectName(kName);
        window->installEventFilter(this);
        // The platform window learns of its frame when the window manager
        // shows it, which the widget may never hear of.
        if (QWindow *handle = window->windowHandle())
            handle->installEventFilter(this);
    }
    static constexpr const char *kName = "ql_window_refit";

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        const QEvent::Type t = event->type();
        if (t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show || t == QEvent::Expose) {
            const QMargins m = frame_margins(window_);
            if (m != fitted_) {
                window_->removeEventFilter(this);
                if (QWindow *handle = window_->windowHandle())
                    handle->removeEventFilter(this);
                fit(window_, m);
                deleteLater();
            }
        }
        return false;
    }

private:
    QWidget *window_;
    QMargins fitted_;
};

} // namespace

void ql_fit_window_to_screen(QWidget *window)
{
    if (QGuiApplication::screens().isEmpty())
        return;
    // The platform window must exist to know the frame around it.
    window->winId();
    const QMargins m = frame_margins(window);
    fit(window, m);
    for (QObject *old : window->findChildren<QObject *>(QLatin1String(Refit::kName), Qt::FindDirectChildrenOnly))
        delete old;
    // A window not yet framed shows no frame; it gets one once shown.
    if (m.isNull())
        new Refit(window, m); // owned by the window
}

void ql_keep_window_on_screen(QWidget *window)
{
    QScreen *screen = window->screen();
    if (!screen)
        return;
    window->winId();
    const QMargins m = frame_margins(window);
    const QRect inner = screen->availableGeometry().marginsRemoved(m);
    window->setMaximumSize(inner.size());
    if (!window->isVisible()) {
        // The window manager places a window that fits.
        window->adjustSize();
        window->resize(window->size().boundedTo(inner.size()));
        return;
    }
    QRect r = window->geometry();
    r.setSize(r.size().boundedTo(inner.size()));
    r.moveLeft(std::clamp(r.left(), inner.left(), inner.right() + 1 - r.width()));
    r.moveTop(std::clamp(r.top(), inner.top(), inner.bottom() + 1 - r.height()));
    if (r != window->geometry())
        window->setGeometry(r);
}
