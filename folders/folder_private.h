// What the steps of one scan share; not for callers.
#pragma once

#include "folder.h"

#include <cstdint>
#include <unordered_map>

struct folder_dir_id_t {
    uint64_t dev, ino;
};

struct folder_scan_state_t {
    int left_fd = -1;   // the two roots, open for the whole scan
    int right_fd = -1;
    folder_progress_t *progress = nullptr;
    // Device and inode of every folder listed, by entry, to find loops.
    std::unordered_map<uint32_t, folder_dir_id_t> left_ids;
    std::unordered_map<uint32_t, folder_dir_id_t> right_ids;
};

// Lists both trees into t->entries (the root must be there).
void folder_walk(folder_tree_t *t, folder_scan_state_t &s);
// Decides every entry: contents in parallel, renames, folder sums.
void folder_decide(folder_tree_t *t, folder_scan_state_t &s);
