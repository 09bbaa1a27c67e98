// Picture mode: the window as drawn, written to a PNG file instead of
// being shown to a user.
#pragma once

struct ql_interface;

// Lets the pending draw passes complete, then writes the diff window's
// content area (or, when no comparison ran, the file-choosing window) to
// path as PNG, with the window's title as its text "Title". Answers the
// exit status: 0 when written, 1 (with a message on standard error) when not.
int ql_picture_write(ql_interface &ui, const char *path);
