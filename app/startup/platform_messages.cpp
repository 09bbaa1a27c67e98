// Filters the window system's harmless notes out of standard error.
#include "platform_messages.h"

#include <QString>
#include <cstdio>
#include <cstdlib>

namespace {

// The warnings, by their first words, that tell nothing wrong:
// - the offscreen and minimal platforms note each window operation they
//   do not have ("This plugin does not support propagateSizeHints()",
//   "... raise()", "... grabbing the keyboard");
// - a session without XDG_RUNTIME_DIR gets a runtime folder of Qt's choice,
//   which the program never uses.
const char *const k_chatter[] = {
    "This plugin does not support ",
    "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to ",
};

QtMessageHandler g_next = nullptr;

void handler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (ql_platform_message_is_chatter(type, msg))
        return;
    if (g_next) {
        g_next(type, context, msg);
        return;
    }
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, msg).toLocal8Bit().constData());
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

bool ql_platform_message_is_chatter(QtMsgType type, const QString &msg)
{
    if (type != QtWarningMsg)
        return false;
    for (const char *start : k_chatter)
        if (msg.startsWith(QLatin1String(start)))
            return true;
    return false;
}

void ql_quiet_platform_messages()
{
    QtMessageHandler previous = qInstallMessageHandler(handler);
    if (previous != handler)
        g_next = previous;
}
