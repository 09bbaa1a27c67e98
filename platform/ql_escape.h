// Outside texts (names, labels, messages) as a person should see them, in
// the windows and on the terminal alike: UTF-8 decoded, every character that
// could hide, reorder or control what is around it written as a visible
// escape, and the backslash itself escaped so that the shown form of a text
// stands for that one text. Plain C++: the engine and the start-up use it
// for what they write to standard error, the windows for what they show.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The shown form, as UTF-8: \\ for a backslash; \t, \n, \r; \xNN for other
// C0 controls, DEL and each byte that is not valid UTF-8; \uNNNN for C1
// controls, bidirectional controls, the line and paragraph separators, the
// zero-width space and the byte-order mark. With keep_newlines a newline
// stays itself (a message of several lines for the terminal).
std::string ql_escaped_text(std::string_view bytes, bool keep_newlines = false);
