// Running a comparison away from the window's thread: a record of one's own
// that replaces the one on display only when it is complete, how far the run
// has come (for a progress indicator), and a way to stop it from another
// thread. One comparison runs at a time, on whichever thread calls diff_file.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "diff.h"

struct diff_progress_t {
    std::atomic<int64_t> left_bytes{0};   // bytes of the left file loaded
    std::atomic<int64_t> output_lines{0}; // lines of the diff program's output read
    std::atomic<bool> cancelled{false};
    // The status the process is to end with, set when the run met what ends
    // it (a change letter other than a, c or d); -1 when nothing did. The
    // run itself stops there and returns; its owner ends the process.
    std::atomic<int> exit_status{-1};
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
// Makes the record a failed comparison of left and right that ran out of
// memory (what it held is released first), as diff_file does. The names are
// taken by value, so that the record's own can be moved in.
void diff_record_out_of_memory(diff_file_t *f, std::string left, std::string right);
// Whether the process has room left, after the comparison in f was made,
// for the window to show it: drawing it, its change map and its change menu
// need some memory of their own, and a window whose drawing finds none can
// neither show the comparison nor tell why.
bool diff_room_to_show(const diff_file_t *f);
// Releases a record that is not on display, leaving it cleared.
void diff_record_release(diff_file_t *f);

// For the engine itself: what the run on this thread reports.
void diff_progress_left_loaded(int64_t bytes);
void diff_progress_output_line();
// What ends the process was met: a run reporting to a progress record keeps
// the status there and answers true (the parser then stops and returns);
// without one, false.
bool diff_progress_defer_exit(int status);
// The run began, or its diff program started: a run whose cancel came
// before (and was cleared by the run's start) ends now.
void diff_progress_catch_up_cancel();
