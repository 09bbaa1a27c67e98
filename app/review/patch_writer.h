// Save as Patch: the diff program's own unified output for the comparison
// on display, with its options and the names its title shows, written to a
// file the user named as every file of the program is written (a temporary
// file beside it renamed over it, only ever a regular file).
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>
#include <vector>

#include "diff.h"

struct ql_patch_request_t {
    std::string left, right;             // the compared paths
    diff_opts_t opts;                    // the comparison's switches
    std::string left_label, right_label; // the names shown; empty: the path is named
};

// The diff program's arguments for the request, the program first.
std::vector<std::string> ql_patch_arguments(const ql_patch_request_t &r);

// Stops a patch being written on another thread: its diff program is ended
// and the file stays as it was.
struct ql_patch_cancel_t {
    std::mutex lock;
    pid_t pid = -1;         // the diff program while it runs and is not yet waited for
    bool cancelled = false;
    bool stopped = false;   // the write was given up for a cancel (set by ql_patch_write)
};
void ql_patch_cancel(ql_patch_cancel_t *c);

// Writes the patch to path, on any thread. Answers an empty text when it
// was written (identical files give an empty patch), else why it was not
// (also when cancel was used); the file is then as it was.
std::string ql_patch_write(const ql_patch_request_t &r, const std::string &path,
                           ql_patch_cancel_t *cancel = nullptr);
