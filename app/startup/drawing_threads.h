// The window system's drawing helpers: Qt's raster engine shares large
// fills and image conversions out over the global thread pool and waits
// for every piece. A piece handed to a pool thread that could not be made
// (no address space left for its stack) is never run, and the drawing
// waits for ever. So the pool's threads are all made once, at start-up,
// while there is room for them, and kept for the whole run: from then on
// the pool never makes another, and every piece goes to a thread that is
// there.
#pragma once

// Makes and keeps the pool's threads. Before the window system starts and
// before any other thread of the program. False when not every one of them
// could be made: the pool then holds a piece that never runs, and the
// process cannot draw (nor end) safely; the caller ends it, told.
bool ql_keep_drawing_threads();
