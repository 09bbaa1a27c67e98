// Filters the window system's harmless notes out of standard error.
#include "platform_messages.h"

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

// A message held back while the window system starts, with the context's
// texts copied.
struct held_message {
    QtMsgType type;
    std::string file, function, category;
    int line;
    QString msg;
};
bool g_starting = false;
std::string g_failure_text;
std::vector<held_message> g_held;

void pass_on(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (g_next) {
        g_next(type, context, msg);
        return;
    }
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, msg).toLocal8Bit().constData());
    if (type == QtFatalMsg)
        std::abort();
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (ql_platform_message_is_chatter(type, msg))
        return;
    if (g_starting && type == QtFatalMsg) {
        // No window system: nothing of this process is worth a core dump,
        // and the held notes say less than the one line.
        std::fputs(g_failure_text.c_str(), stderr);
        std::fflush(nullptr);
        std::_Exit(1);
    }
    if (g_starting) {
        g_held.push_back({type, context.file ? context.file : "", context.function ? context.function : "",
                          context.category ? context.category : "", context.line, msg});
        return;
    }
    pass_on(type, context, msg);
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

void ql_platform_start_begin(const std::string &failure_text)
{
    g_failure_text = failure_text;
    g_starting = true;
}

void ql_platform_start_end()
{
    g_starting = false;
    std::vector<held_message> held;
    held.swap(g_held);
    for (const held_message &m : held) {
        const QMessageLogContext context(m.file.empty() ? nullptr : m.file.c_str(), m.line,
                                         m.function.empty() ? nullptr : m.function.c_str(),
                                         m.category.empty() ? nullptr : m.category.c_str());
        pass_on(m.type, context, m.msg);
    }
}

void ql_quiet_platform_messages()
{
    QtMessageHandler previous = qInstallMessageHandler(handler);
    if (previous != handler)
        g_next = previous;
}
