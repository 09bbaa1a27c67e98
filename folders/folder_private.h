// What the steps of one scan share; not for callers.
#pragma once

#include "folder.h"

#include <cstdint>
#include <vector>

struct folder_dir_id_t {
    uint64_t dev, ino;
};

struct folder_scan_state_t {
    int left_fd = -1;   // the two roots, open for the whole scan
    int right_fd = -1;
    folder_progress_t *progress = nullptr;
    std::vector<folder_dir_id_t> left_ids;  // per entry: device and inode of a folder
    std::vector<folder_dir_id_t> right_ids;
};

// Lists both trees into t->entries (the root must be there).
void folder_walk(folder_tree_t *t, folder_scan_state_t &s);
// Decides every entry: contents in parallel, renames, folder sums.
void folder_decide(folder_tree_t *t, folder_scan_state_t &s);
