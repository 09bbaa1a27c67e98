// Names, labels and messages reach the window system as plain text: no
// markup, no mnemonic, no invisible control characters. Every text of the
// windows that shows a path, a label or a message goes through here.
#pragma once

#include "ql_text.h"

#include <QString>
#include <string>
#include <string_view>

// The bytes as the user should read them (ql_escaped_text): UTF-8 decoded;
// control characters (C0, DEL, C1), bidirectional controls and invisible
// characters written as visible escapes (\n, \x01, \u202E, \u200B), a TAB
// as a space, a backslash as itself; bytes that are not valid UTF-8 written
// as \xNN. The result is meant for widgets set to plain text.
QString ql_plain_text(std::string_view bytes);

// ql_plain_text for a menu item or a button: '&' is doubled so it never
// becomes a mnemonic.
QString ql_menu_text(std::string_view bytes);

// ql_plain_text for a window title: the window system's "[*]"
// placeholder is written so that it shows as itself.
QString ql_title_text(std::string_view bytes);

