// Folder comparison: two trees walked side by side into one listing of the
// union of their names, every entry decided (identical, changed, only on one
// side, renamed, of different kinds, unreadable) and every folder summing up
// what lies under it. No window-system code: the folder window only shows
// the record and asks for pairs to open.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What a name is on one side. A link to a file is followed and counts as
// the file; a link to anything else is listed as a link and not walked.
enum : uint8_t {
    FOLDER_KIND_NONE = 0,   // not on this side
    FOLDER_KIND_FILE = 1,   // regular file (or a link to one)
    FOLDER_KIND_DIR = 2,    // folder
    FOLDER_KIND_LINK = 3,   // symbolic link to a folder, to nothing, or to a special file
    FOLDER_KIND_FIFO = 4,
    FOLDER_KIND_SOCKET = 5,
    FOLDER_KIND_CHAR = 6,   // character device
    FOLDER_KIND_BLOCK = 7,  // block device
    FOLDER_KIND_ERROR = 8,  // could not be examined; err holds the reason
};

// The state of an entry. A folder's state sums up its subtree.
enum : uint8_t {
    FOLDER_PENDING = 0,    // not decided (the scan was cancelled before it got there)
    FOLDER_SAME = 1,       // identical (same kind, same bytes; or equal under the ignore options)
    FOLDER_CHANGED = 2,    // both sides hold it and they differ
    FOLDER_REMOVED = 3,    // only on the left
    FOLDER_ADDED = 4,      // only on the right
    FOLDER_RENAMED = 5,    // only on the left, and the same bytes are only on the right
                           // under another name (rename_peer): shown once, old -> new
    FOLDER_RENAME_TARGET = 6, // the right half of a rename, shown with its left half
    FOLDER_KINDS_DIFFER = 7,  // a file on one side, a folder or a link on the other
    FOLDER_ERROR = 8,      // a side could not be read; err_left / err_right say why
};

// Reasons of our own beside errno values.
enum : int32_t {
    FOLDER_ERR_LOOP = -1,     // a folder that is one of its own ancestors
    FOLDER_ERR_CHANGED = -2,  // the entry changed while the scan looked at it
    FOLDER_ERR_DIFF = -3,     // the diff program failed on the pair
};

constexpr uint32_t FOLDER_NO_ENTRY = 0xffffffffu;

// One side of an entry.
struct folder_side_t {
    int64_t size;      // bytes (files), 0 otherwise
    int64_t mtime;     // modification time, seconds since the epoch
    int32_t err;       // 0, an errno value or FOLDER_ERR_*
    uint8_t kind;      // FOLDER_KIND_*
    uint8_t is_link;   // reached through a symbolic link (followed for files)
};

// One name of the union. Entry 0 is the root (both folders given). The
// children of an entry are contiguous, folders first, then the rest, each
// group in byte order of the names.
struct folder_entry_t {
    uint32_t parent;       // FOLDER_NO_ENTRY for the root
    uint32_t first_child;  // index of the first child; meaningful when n_children > 0
    uint32_t n_children;
    uint32_t name_off;     // the name's bytes in folder_tree_t::names
    uint32_t name_len;
    uint32_t rename_peer;  // the other half of a rename, else FOLDER_NO_ENTRY
    uint32_t n_under;      // entries in the subtree that are not identical (folders excluded)
    uint8_t state;         // FOLDER_*
    uint8_t same_by_options; // identical only under the ignore options
    uint8_t unlisted;      // a folder the scan was cancelled before (or while) listing
    folder_side_t left;
    folder_side_t right;
};

struct folder_opts_t {
    int32_t ignore_case;
    int32_t ignore_all_space;
    int32_t ignore_space_changes;
    int32_t ignore_blank_lines;
    int32_t n_threads;     // content comparisons at a time; 0: by the number of cores
};

// Totals over the files of the listing (folders themselves not counted,
// except a folder on one side only that holds nothing).
struct folder_counts_t {
    int64_t same, changed, added, removed, renamed, kinds_differ, errors, pending;
};

// How far a scan has come, readable from any thread while it runs.
struct folder_progress_t {
    std::atomic<int64_t> entries_seen{0};
    std::atomic<int64_t> bytes_compared{0};
    std::atomic<bool> cancelled{false};
};

struct folder_tree_t {
    std::string left_root;     // the two folders as given
    std::string right_root;
    folder_opts_t opts{};
    std::vector<folder_entry_t> entries; // entry 0 is the root
    std::string names;                   // every entry's name, back to back
    folder_counts_t counts{};
    int32_t cancelled = 0;     // the scan was cancelled: undecided entries stay FOLDER_PENDING
    int32_t root_err_left = 0; // a root folder that could not be opened (errno)
    int32_t root_err_right = 0;
};

// Scans the two folders into t (cleared first): walks both trees, decides
// every entry and sums up the folders. Runs on the calling thread (with a
// few helper threads for the contents); p (may be null) reports progress and
// stops the scan when its cancelled flag is set. Nothing is written in
// either tree. Returns 0, or -1 when a root could not be opened (t then
// holds the root with its error).
int folder_scan(folder_tree_t *t, const char *left_root, const char *right_root,
                const folder_opts_t *opts, folder_progress_t *p);

// From any thread: the scan reporting to p stops as soon as it can.
void folder_cancel(folder_progress_t *p);

// Queries on a scanned tree.
std::string_view folder_name(const folder_tree_t *t, uint32_t e);
// The path of e below the roots ("a/b/c"); "" for the root.
std::string folder_rel_path(const folder_tree_t *t, uint32_t e);
// The full path of e on one side (root + "/" + relative path).
std::string folder_side_path(const folder_tree_t *t, uint32_t e, bool right);
bool folder_is_dir(const folder_entry_t *e); // a folder on either side (has children to show)
// Whether the entry counts as a difference for stepping (changed, added,
// removed, renamed, kinds differ, unreadable, undecided).
bool folder_is_difference(const folder_entry_t *e);
// The reason text of an error code (strerror, or our own).
std::string folder_err_text(int32_t err);
// A short word for a state: "identical", "changed", "removed", "added",
// "renamed", "kinds differ", "unreadable", "not compared".
const char *folder_state_text(uint8_t state);
// A short word for a kind: "file", "folder", "link", "FIFO", "socket",
// "character device", "block device", "unreadable".
const char *folder_kind_text(uint8_t kind);
// "12 changed, 3 added, 1 removed" (and renamed / unreadable / not compared
// when there are any).
std::string folder_counts_text(const folder_counts_t *c);

// For tests: a function called once between the walk and the decisions of
// every scan (to change a tree under a running scan, or to cancel at a known
// point). NULL removes it.
using folder_hook_fn = void (*)(void *ctx);
void folder_set_after_walk_hook(folder_hook_fn fn, void *ctx);

// The diff program used with the ignore options ("/usr/bin/diff" unless a
// test points it elsewhere; NULL restores it).
void folder_set_diff_program(const char *path);
