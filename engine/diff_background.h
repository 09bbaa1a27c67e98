// Running a comparison away from the window's thread: a record of one's own
// that replaces the one on display only when it is complete, how far the run
// has come (for a progress indicator), and a way to stop it from another
// thread. One comparison runs at a time, on whichever thread calls diff_file.
#pragma once

#include <atomic>
#include <cstdint>

#include "diff.h"

struct diff_progress_t {
    std::atomic<int64_t> left_bytes{0};   // bytes of the left file loaded
    std::atomic<int64_t> output_lines{0}; // lines of the diff program's output read
    std::atomic<bool> cancelled{false};
};

// diff_file on the calling thread reports to p from now on (null: nowhere).
void diff_progress_attach(diff_progress_t *p);
// From any thread: the run reporting to p stops (diff_cancel), at once or,
// when it has not begun yet, as soon as its diff program starts; diff_file
// then returns with the outcome DIFF_OUTCOME_CANCELLED.
void diff_progress_cancel(diff_progress_t *p);

// The comparison in `from` becomes the one on display (g_file), whose
// previous comparison is released; `from` is left cleared.
void diff_record_install(diff_file_t *from);
// Releases a record that is not on display, leaving it cleared.
void diff_record_release(diff_file_t *f);

// For the engine itself: what the run on this thread reports.
void diff_progress_left_loaded(int64_t bytes);
void diff_progress_output_line();
// The diff program started: a run cancelled before it began ends now.
void diff_progress_child_started();
