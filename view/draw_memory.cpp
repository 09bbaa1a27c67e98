/*
 * Folds repeated memory failures into one queued handler call, using a flag shared by the
 * reporting function and the timer callback.
 */
#include "draw_memory.h"

#include <QCoreApplication>
#include <QTimer>
#include <utility>

namespace {

std::function<void()> g_handler;
bool g_told = false; // a call is on its way

} // namespace

void ql_set_draw_memory_handler(std::function<void()> handler)
{
    g_handler = std::move(handler);
}

void ql_draw_memory_failed()
{
    if (g_told || !g_handler || QCoreApplication::instance() == nullptr)
        return;
    g_told = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        // Cleared before the handler runs, so a failure during it can queue another call.
        g_told = false;
        if (g_handler)
            g_handler();
    });
}
