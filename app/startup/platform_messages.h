// What the window system's own messages may say on standard error: the
// platform's notes about what it cannot do or the defaults it took are no
// news to the user and are dropped; every other message is kept.
#pragma once

#include <QtGlobal>

class QString;

// Whether a message is such a harmless platform note.
bool ql_platform_message_is_chatter(QtMsgType type, const QString &msg);

// Installs the filter for the whole run; other messages go on to Qt's own
// handler as before.
void ql_quiet_platform_messages();
