// Outside texts (names, labels, messages) as a person should read them, in
// the windows and on the terminal alike: UTF-8 decoded, and every character
// that could hide, reorder or control what is around it written as a visible
// escape. What is merely unusual stays itself: a backslash is a backslash, a
// TAB reads as a space. The shown form is for reading only; where a name is
// chosen from what is shown (a path field, a list), the field keeps the
// name's own bytes beside it. Plain C++: the engine and the start-up use it
// for what they write to standard error, the windows for what they show.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The shown form, as UTF-8: a space for a TAB; \n, \r; \xNN for other C0
// controls, DEL and each byte that is not valid UTF-8; \uNNNN for C1
// controls, bidirectional controls, the line and paragraph separators, the
// zero-width space and the byte-order mark. With keep_newlines a newline
// stays itself (a message of several lines for the terminal).
std::string ql_escaped_text(std::string_view bytes, bool keep_newlines = false);
