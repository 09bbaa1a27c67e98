// What the window system's own messages may say on standard error: the
// platform's notes about what it cannot do or the defaults it took are no
// news to the user and are dropped; every other message is kept.
#pragma once

#include <QtGlobal>

#include <string>

class QString;

// Whether a message is such a harmless platform note.
bool ql_platform_message_is_chatter(QtMsgType type, const QString &msg);

// Installs the filter for the whole run; other messages go on to Qt's own
// handler as before.
void ql_quiet_platform_messages();

// While the window system starts (the application object is made), its
// messages are held back; a failure to start, which the window system
// reports as fatal and would end in an abort, writes failure_text alone
// (one line) to standard error instead and ends the process with status 1.
// Once started, the held messages go out as they would have.
void ql_platform_start_begin(const std::string &failure_text);
void ql_platform_start_end();
