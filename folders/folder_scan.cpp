// The scan as callers see it, and the questions asked of a scanned tree.
#include "folder.h"
#include "folder_private.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A scan opens both roots, lets the walk list the two trees into one entry array, then has every
// entry decided, keeping the root descriptors open across both steps. The hook kept here runs
// between those steps and stays set for later scans. Entry 0 stands for the pair of roots, and the
// text and path helpers read the finished tree by entry index, following parent links up to that
// entry. Cancelling only raises a flag that the walk polls.
folder_hook_fn g_after_walk = nullptr;
void *g_after_walk_ctx = nullptr;

// The side is marked as a folder even when the open fails, so its err field tells a usable root
// from a failed one. Unlike the folders listed below it, a root may itself be a link.
int open_root(const char *path, folder_side_t *side)
{
    *side = folder_side_t{};
    side->kind = FOLDER_KIND_DIR;
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        side->err = errno;
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) == 0)
        side->mtime = st.st_mtim.tv_sec;
    return fd;
}

} // namespace

int folder_scan(folder_tree_t *t, const char *left_root, const char *right_root,
                const folder_opts_t *opts, folder_progress_t *p)
{
    *t = folder_tree_t{};
    // A null root becomes an empty path, which open refuses, so it ends as an ordinary root error.
    t->left_root = left_root ? left_root : "";
    t->right_root = right_root ? right_root : "";
    if (opts)
        t->opts = *opts;
    folder_entry_t root{};
    // This value ends the climb through parents when the walk looks for loops.
    root.parent = FOLDER_NO_ENTRY;
    root.rename_peer = FOLDER_NO_ENTRY;
    folder_scan_state_t s;
    s.progress = p;
    s.left_fd = open_root(t->left_root.c_str(), &root.left);
    s.right_fd = open_root(t->right_root.c_str(), &root.right);
    // These hold open failures only; a root that opens but can't be listed has its error in entry
    // 0.
    t->root_err_left = root.left.err;
    t->root_err_right = root.right.err;
    t->entries.push_back(root);
    int rc = 0;
    // One failed root is enough to stop: the tree then holds just entry 0.
    if (s.left_fd < 0 || s.right_fd < 0) {
        t->entries[0].state = FOLDER_ERROR;
        rc = -1;
    } else {
        folder_walk(t, s);
        // The ids were needed for the walk only.
        s.left_ids = {};
        s.right_ids = {};
        if (g_after_walk)
            g_after_walk(g_after_walk_ctx);
        folder_decide(t, s);
    }
    // Catches a cancel that came after the walk's last check. The return value stays 0, so callers
    // must look at the cancelled field.
    if (p && p->cancelled.load())
        t->cancelled = 1;
    if (s.left_fd >= 0)
        close(s.left_fd);
    if (s.right_fd >= 0)
        close(s.right_fd);
    return rc;
}

void folder_set_after_walk_hook(folder_hook_fn fn, void *ctx)
{
    g_after_walk = fn;
    g_after_walk_ctx = ctx;
}

void folder_cancel(folder_progress_t *p)
{
    if (p)
        p->cancelled.store(true);
}

// The view points into the tree's name buffer and is valid only until that buffer changes or the
// tree is scanned again.
std::string_view folder_name(const folder_tree_t *t, uint32_t e)
{
    const folder_entry_t &ent = t->entries[e];
    return std::string_view(t->names).substr(ent.name_off, ent.name_len);
}

std::string folder_rel_path(const folder_tree_t *t, uint32_t e)
{
    // The first pass measures, the second fills from the right. For "bc" inside "a", len is 3 + 2
    // = 5, so out has 4 characters: "bc" goes to offset 2, "a" to offset 0, and the slash between
    // is already there.
    size_t len = 0;
    uint32_t depth = 0;
    for (uint32_t a = e; a != 0 && a != FOLDER_NO_ENTRY; a = t->entries[a].parent) {
        len += t->entries[a].name_len + 1;
        depth++;
    }
    if (depth == 0)
        return {};
    std::string out(len - 1, '/');
    size_t end = len - 1;
    for (uint32_t a = e; a != 0 && a != FOLDER_NO_ENTRY; a = t->entries[a].parent) {
        const folder_entry_t &ent = t->entries[a];
        end -= ent.name_len;
        memcpy(out.data() + end, t->names.data() + ent.name_off, ent.name_len);
        // The topmost name ends at offset 0, where another step down would wrap the unsigned
        // value.
        if (end > 0)
            end--;
    }
    return out;
}

std::string folder_side_path(const folder_tree_t *t, uint32_t e, bool right)
{
    std::string root = right ? t->right_root : t->left_root;
    std::string rel = folder_rel_path(t, e);
    if (rel.empty())
        return root;
    // A root of "/" must not gain a second slash.
    if (root.empty() || root.back() != '/')
        root += '/';
    return root + rel;
}

bool folder_is_dir(const folder_entry_t *e)
{
    return e->left.kind == FOLDER_KIND_DIR || e->right.kind == FOLDER_KIND_DIR;
}

bool folder_is_difference(const folder_entry_t *e)
{
    // A rename has two entries; leaving out the target counts it once. Entries not compared count
    // as differences.
    return e->state != FOLDER_SAME && e->state != FOLDER_RENAME_TARGET;
}

std::string folder_err_text(int32_t err)
{
    // The program's own codes share the field with errno values, so they must be matched before
    // strerror.
    switch (err) {
    case 0: return {};
    case FOLDER_ERR_LOOP: return "folder loop (a folder holds itself)";
    case FOLDER_ERR_CHANGED: return "changed while it was compared";
    case FOLDER_ERR_DIFF: return "the diff program failed on this pair";
    default: return strerror(err);
    }
}

const char *folder_state_text(uint8_t state)
{
    switch (state) {
    case FOLDER_SAME: return "identical";
    case FOLDER_CHANGED: return "changed";
    case FOLDER_REMOVED: return "removed";
    case FOLDER_ADDED: return "added";
    case FOLDER_RENAMED: return "renamed";
    case FOLDER_RENAME_TARGET: return "renamed";
    case FOLDER_KINDS_DIFFER: return "kinds differ";
    case FOLDER_ERROR: return "unreadable";
    default: return "not compared";
    }
}

const char *folder_kind_text(uint8_t kind)
{
    switch (kind) {
    case FOLDER_KIND_FILE: return "file";
    case FOLDER_KIND_DIR: return "folder";
    case FOLDER_KIND_LINK: return "link";
    case FOLDER_KIND_FIFO: return "FIFO";
    case FOLDER_KIND_SOCKET: return "socket";
    case FOLDER_KIND_CHAR: return "character device";
    case FOLDER_KIND_BLOCK: return "block device";
    case FOLDER_KIND_ERROR: return "unreadable";
    default: return "";
    }
}

std::string folder_counts_text(const folder_counts_t *c)
{
    // Pairs of differing kinds are added to the changed ones: 3 and 1 read "4 changed". These
    // three counts appear even when zero.
    std::string s = std::to_string(c->changed + c->kinds_differ) + " changed, " +
                    std::to_string(c->added) + " added, " + std::to_string(c->removed) + " removed";
    if (c->renamed)
        s += ", " + std::to_string(c->renamed) + " renamed";
    if (c->errors)
        s += ", " + std::to_string(c->errors) + " unreadable";
    if (c->pending)
        s += ", " + std::to_string(c->pending) + " not compared";
    return s;
}
