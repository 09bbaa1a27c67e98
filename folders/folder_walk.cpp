// Walking both trees: one folder pair at a time, breadth first, so that the
// children of every entry are contiguous. Each name is examined without
// following links; a link is followed only to see whether it leads to a
// file. Nothing is opened but folders (to list them); errors become
// entries with their reason.
#include "folder.h"
#include "folder_private.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct listed_t {
    std::string name;
    folder_side_t side;
};

folder_side_t side_from_stat(const struct stat &st)
{
    folder_side_t s{};
    s.mtime = st.st_mtim.tv_sec;
    if (S_ISREG(st.st_mode)) {
        s.kind = FOLDER_KIND_FILE;
        s.size = st.st_size;
    } else if (S_ISDIR(st.st_mode)) {
        s.kind = FOLDER_KIND_DIR;
    } else if (S_ISFIFO(st.st_mode)) {
        s.kind = FOLDER_KIND_FIFO;
    } else if (S_ISSOCK(st.st_mode)) {
        s.kind = FOLDER_KIND_SOCKET;
    } else if (S_ISCHR(st.st_mode)) {
        s.kind = FOLDER_KIND_CHAR;
        s.size = static_cast<int64_t>(st.st_rdev); // the device number decides sameness
    } else if (S_ISBLK(st.st_mode)) {
        s.kind = FOLDER_KIND_BLOCK;
        s.size = static_cast<int64_t>(st.st_rdev);
    } else if (S_ISLNK(st.st_mode)) {
        s.kind = FOLDER_KIND_LINK;
    } else {
        s.kind = FOLDER_KIND_ERROR;
        s.err = EINVAL;
    }
    return s;
}

// Examines one name of an open folder.
listed_t examine(int dfd, const char *name)
{
    listed_t l;
    l.name = name;
    struct stat st;
    if (fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        l.side = folder_side_t{};
        l.side.kind = FOLDER_KIND_ERROR;
        l.side.err = errno;
        return l;
    }
    if (S_ISLNK(st.st_mode)) {
        struct stat target;
        if (fstatat(dfd, name, &target, 0) == 0 && S_ISREG(target.st_mode)) {
            // A link to a file counts as the file (git's working-tree side is made of them).
            l.side = side_from_stat(target);
        } else {
            // To a folder, to nothing, in a loop, to a special file: listed as a link.
            l.side = side_from_stat(st);
        }
        l.side.is_link = 1;
        return l;
    }
    l.side = side_from_stat(st);
    return l;
}

// Lists a folder, names in byte order. Returns 0 or an errno value.
int list_folder(int root_fd, const std::string &rel, folder_scan_state_t &s,
                std::vector<listed_t> &out, uint64_t *dev, uint64_t *ino)
{
    out.clear();
    int fd = openat(root_fd, rel.empty() ? "." : rel.c_str(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int e = errno;
        close(fd);
        return e;
    }
    *dev = st.st_dev;
    *ino = st.st_ino;
    DIR *d = fdopendir(fd);
    if (!d) {
        int e = errno;
        close(fd);
        return e;
    }
    int err = 0;
    for (;;) {
        if (s.progress && s.progress->cancelled.load(std::memory_order_relaxed))
            break;
        errno = 0;
        struct dirent *de = readdir(d);
        if (!de) {
            err = errno;
            break;
        }
        const char *n = de->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        out.push_back(examine(dirfd(d), n));
        if (s.progress)
            s.progress->entries_seen.fetch_add(1, std::memory_order_relaxed);
    }
    closedir(d);
    std::sort(out.begin(), out.end(),
              [](const listed_t &a, const listed_t &b) { return a.name < b.name; });
    return err;
}

bool is_ancestor_id(const folder_scan_state_t &s, const folder_tree_t *t, uint32_t e, bool right,
                    uint64_t dev, uint64_t ino)
{
    const auto &ids = right ? s.right_ids : s.left_ids;
    for (uint32_t a = t->entries[e].parent; a != FOLDER_NO_ENTRY; a = t->entries[a].parent) {
        auto it = ids.find(a);
        if (it != ids.end() && it->second.dev == dev && it->second.ino == ino)
            return true;
    }
    return false;
}

} // namespace

void folder_walk(folder_tree_t *t, folder_scan_state_t &s)
{
    std::vector<listed_t> left, right;
    std::vector<folder_entry_t> kids;
    std::string kid_names;
    // Breadth first: entries[next] is the next folder entry to list.
    for (uint32_t e = 0; e < t->entries.size(); e++) {
        if (s.progress && s.progress->cancelled.load(std::memory_order_relaxed)) {
            // What was not listed is not known to be identical.
            for (uint32_t k = e; k < t->entries.size(); k++)
                if (folder_is_dir(&t->entries[k]))
                    t->entries[k].unlisted = 1;
            t->cancelled = 1;
            return;
        }
        folder_entry_t ent = t->entries[e];
        bool ldir = ent.left.kind == FOLDER_KIND_DIR && ent.left.err == 0;
        bool rdir = ent.right.kind == FOLDER_KIND_DIR && ent.right.err == 0;
        if (!ldir && !rdir)
            continue;
        std::string rel = folder_rel_path(t, e);
        left.clear();
        right.clear();
        if (ldir) {
            uint64_t dev = 0, ino = 0;
            int err = list_folder(s.left_fd, rel, s, left, &dev, &ino);
            if (err == 0 && e != 0 && is_ancestor_id(s, t, e, false, dev, ino)) {
                err = FOLDER_ERR_LOOP;
                left.clear();
            }
            s.left_ids[e] = {dev, ino};
            if (err)
                t->entries[e].left.err = err;
        }
        if (rdir) {
            uint64_t dev = 0, ino = 0;
            int err = list_folder(s.right_fd, rel, s, right, &dev, &ino);
            if (err == 0 && e != 0 && is_ancestor_id(s, t, e, true, dev, ino)) {
                err = FOLDER_ERR_LOOP;
                right.clear();
            }
            s.right_ids[e] = {dev, ino};
            if (err)
                t->entries[e].right.err = err;
        }
        if (s.progress && s.progress->cancelled.load(std::memory_order_relaxed))
            t->entries[e].unlisted = 1; // listed in part
        if (left.empty() && right.empty())
            continue;
        // Merge the two sorted lists into the union.
        kids.clear();
        size_t i = 0, j = 0;
        auto add = [&](const listed_t *l, const listed_t *r) {
            folder_entry_t k{};
            k.parent = e;
            k.rename_peer = FOLDER_NO_ENTRY;
            const std::string &n = l ? l->name : r->name;
            k.name_off = static_cast<uint32_t>(t->names.size() + kid_names.size());
            k.name_len = static_cast<uint32_t>(n.size());
            kid_names += n;
            if (l)
                k.left = l->side;
            if (r)
                k.right = r->side;
            kids.push_back(k);
        };
        while (i < left.size() || j < right.size()) {
            if (j >= right.size() || (i < left.size() && left[i].name < right[j].name)) {
                add(&left[i], nullptr);
                i++;
            } else if (i >= left.size() || right[j].name < left[i].name) {
                add(nullptr, &right[j]);
                j++;
            } else {
                add(&left[i], &right[j]);
                i++;
                j++;
            }
        }
        // Folders first, each group keeping the byte order of names.
        std::vector<uint32_t> order(kids.size());
        for (uint32_t k = 0; k < order.size(); k++)
            order[k] = k;
        std::stable_partition(order.begin(), order.end(),
                              [&](uint32_t k) { return folder_is_dir(&kids[k]); });
        if (t->names.size() + kid_names.size() > 0xffffffffull ||
            t->entries.size() + kids.size() >= FOLDER_NO_ENTRY) {
            t->entries[e].left.err = t->entries[e].left.err ? t->entries[e].left.err : EOVERFLOW;
            kid_names.clear();
            continue;
        }
        t->entries[e].first_child = static_cast<uint32_t>(t->entries.size());
        t->entries[e].n_children = static_cast<uint32_t>(kids.size());
        for (uint32_t k : order)
            t->entries.push_back(kids[k]);
        t->names += kid_names;
        kid_names.clear();
    }
}
