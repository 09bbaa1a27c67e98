// Fits a top-level window, its frame included, to the available area of
// its screen (the screen less the panels a desktop keeps there), so its
// title bar can always be reached.
#pragma once

class QWidget;

// Sizes and places the window now, and once more when the window manager
// has framed it (the frame's size is known only then).
void ql_fit_window_to_screen(QWidget *window);

// Keeps a window that sizes itself within the available area of its screen,
// frame included: never larger, and moved inside it.
void ql_keep_window_on_screen(QWidget *window);
