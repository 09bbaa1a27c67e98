// Which window-system messages are dropped from standard error.
#include <gtest/gtest.h>

#include <QString>

#include "platform_messages.h"

namespace {

// Both the level and the text decide whether a message is dropped. The raise() note is dropped as
// a warning but kept as a critical message, so each row passes its own type.
TEST(PlatformMessages, OnlyTheKnownHarmlessNotesAreDropped)
{
    struct Case {
        QtMsgType type;
        const char *msg;
        bool dropped;
    } cases[] = {
        {QtWarningMsg, "This plugin does not support propagateSizeHints()", true},
        {QtWarningMsg, "This plugin does not support raise()", true},
        {QtWarningMsg, "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-u'", true},
        // Real problems, and the same words at another level, are kept.
        {QtWarningMsg, "QStandardPaths: wrong permissions on runtime directory /run/u, 0755 instead of 0700",
         false},
        {QtWarningMsg, "qt.qpa.xcb: could not connect to display :9", false},
        {QtCriticalMsg, "This plugin does not support raise()", false},
        {QtFatalMsg, "Could not find the Qt platform plugin \"xcb\"", false},
        {QtWarningMsg, "QImage::save: this plugin does not support writing", false},
    };
    // The last row has "this plugin does not support" in the middle of an image message and must
    // be kept, so a match on that phrase alone would be too wide. A failure prints the message
    // concerned.
    for (const Case &c : cases)
        EXPECT_EQ(ql_platform_message_is_chatter(c.type, QString::fromUtf8(c.msg)), c.dropped) << c.msg;
}

} // namespace
