// Deciding the entries of a walked tree: by kind, then size, then the bytes,
// read with a few threads at a time; with an ignore option on, files whose
// bytes differ are asked of the diff program's quiet mode. Then renames
// (the same bytes only on the left and only on the right) and the sums of
// the folders.
#include "folder.h"
#include "folder_private.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

extern char **environ;

namespace {

std::mutex g_program_mutex;
std::string g_program = "/usr/bin/diff";

std::string diff_program()
{
    std::lock_guard<std::mutex> lock(g_program_mutex);
    return g_program;
}

bool cancelled(const folder_scan_state_t &s)
{
    return s.progress && s.progress->cancelled.load(std::memory_order_relaxed);
}

void count_bytes(const folder_scan_state_t &s, int64_t n)
{
    if (s.progress)
        s.progress->bytes_compared.fetch_add(n, std::memory_order_relaxed);
}

constexpr size_t k_chunk = 64 * 1024;

// Opens one side's file as the walk saw it: a file reached directly is
// opened without following a link that may have taken its place, and
// whatever is opened must still be a regular file of the size seen (a FIFO
// put there meanwhile is not waited on: the open does not block).
int open_seen(const folder_tree_t *t, const folder_scan_state_t &s, uint32_t e, bool right,
              int *err)
{
    const folder_side_t &side = right ? t->entries[e].right : t->entries[e].left;
    std::string rel = folder_rel_path(t, e);
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (!side.is_link)
        flags |= O_NOFOLLOW;
    int fd = openat(right ? s.right_fd : s.left_fd, rel.c_str(), flags);
    if (fd < 0) {
        *err = errno == ELOOP && !side.is_link ? FOLDER_ERR_CHANGED : errno;
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *err = errno;
        close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode) || st.st_size != side.size) {
        *err = FOLDER_ERR_CHANGED;
        close(fd);
        return -1;
    }
    return fd;
}

// Reads up to n bytes; returns the count read or -1 with errno.
ssize_t read_full(int fd, char *buf, size_t n)
{
    size_t got = 0;
    while (got < n) {
        ssize_t r = read(fd, buf + got, n - got);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (r == 0)
            break;
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

struct worker_buf_t {
    std::unique_ptr<char[]> a{new char[k_chunk]};
    std::unique_ptr<char[]> b{new char[k_chunk]};
};

// Compares the left side of entry el with the right side of entry er (the
// same entry but for renames): 1 same, 0 different, -1 a side could not be
// read (reasons in *lerr, *rerr), -2 cancelled.
int compare_bytes(folder_tree_t *t, const folder_scan_state_t &s, uint32_t el, uint32_t er,
                  worker_buf_t &w, int32_t *lerr, int32_t *rerr)
{
    int le = 0, re = 0;
    int lfd = open_seen(t, s, el, false, &le);
    int rfd = open_seen(t, s, er, true, &re);
    const uint32_t e = el;
    int result = 1;
    if (lfd < 0 || rfd < 0) {
        *lerr = le;
        *rerr = re;
        result = -1;
    } else {
        int64_t left = t->entries[e].left.size;
        for (;;) {
            if (cancelled(s)) {
                result = -2;
                break;
            }
            size_t want = k_chunk;
            ssize_t a = read_full(lfd, w.a.get(), want);
            if (a < 0) {
                *lerr = errno;
                result = -1;
                break;
            }
            ssize_t b = read_full(rfd, w.b.get(), want);
            if (b < 0) {
                *rerr = errno;
                result = -1;
                break;
            }
            count_bytes(s, a + b);
            if (a != b) {
                // One side grew or shrank after it was examined.
                *(a < b ? lerr : rerr) = FOLDER_ERR_CHANGED;
                result = -1;
                break;
            }
            if (memcmp(w.a.get(), w.b.get(), static_cast<size_t>(a)) != 0) {
                result = 0;
                break;
            }
            left -= a;
            if (a == 0) {
                if (left != 0) {
                    *lerr = FOLDER_ERR_CHANGED;
                    result = -1;
                }
                break;
            }
        }
    }
    if (lfd >= 0)
        close(lfd);
    if (rfd >= 0)
        close(rfd);
    return result;
}

// A 64-bit hash of one side's bytes; false on a failed read (err set).
bool hash_side(folder_tree_t *t, const folder_scan_state_t &s, uint32_t e, bool right,
               worker_buf_t &w, uint64_t *out, int32_t *err)
{
    int fe = 0;
    int fd = open_seen(t, s, e, right, &fe);
    if (fd < 0) {
        *err = fe;
        return false;
    }
    uint64_t h = 1469598103934665603ull;
    int64_t total = 0;
    bool ok = true;
    for (;;) {
        if (cancelled(s)) {
            ok = false;
            break;
        }
        ssize_t a = read_full(fd, w.a.get(), k_chunk);
        if (a < 0) {
            *err = errno;
            ok = false;
            break;
        }
        if (a == 0)
            break;
        count_bytes(s, a);
        total += a;
        const unsigned char *p = reinterpret_cast<const unsigned char *>(w.a.get());
        size_t n = static_cast<size_t>(a), i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t v;
            memcpy(&v, p + i, 8);
            h = (h ^ v) * 0x100000001b3ull;
            h ^= h >> 29;
        }
        for (; i < n; i++)
            h = (h ^ p[i]) * 0x100000001b3ull;
    }
    close(fd);
    const folder_side_t &side = right ? t->entries[e].right : t->entries[e].left;
    if (ok && total != side.size) {
        *err = FOLDER_ERR_CHANGED;
        ok = false;
    }
    *out = h;
    return ok;
}

// Runs the diff program's quiet mode on the pair with the ignore options:
// 1 same, 0 different, -1 it failed, -2 cancelled.
int quiet_diff(const folder_tree_t *t, const folder_scan_state_t &s, uint32_t e)
{
    std::string prog = diff_program();
    std::string l = folder_side_path(t, e, false);
    std::string r = folder_side_path(t, e, true);
    std::vector<const char *> argv{prog.c_str(), "-q"};
    if (t->opts.ignore_case)
        argv.push_back("--ignore-case");
    if (t->opts.ignore_all_space)
        argv.push_back("--ignore-all-space");
    if (t->opts.ignore_space_changes)
        argv.push_back("--ignore-space-change");
    if (t->opts.ignore_blank_lines)
        argv.push_back("--ignore-blank-lines");
    argv.push_back("--");
    argv.push_back(l.c_str());
    argv.push_back(r.c_str());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawn(&pid, prog.c_str(), &fa, nullptr, const_cast<char *const *>(argv.data()),
                         environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return -1;
    int status = 0;
    int wait_ms = 0;
    for (;;) {
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid)
            break;
        if (w < 0 && errno != EINTR)
            return -1;
        if (cancelled(s)) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(wait_ms < 20 ? 200 : 2000));
        wait_ms++;
    }
    if (!WIFEXITED(status))
        return -1;
    if (WEXITSTATUS(status) == 0)
        return 1;
    if (WEXITSTATUS(status) == 1)
        return 0;
    return -1;
}

bool any_ignore(const folder_opts_t &o)
{
    return o.ignore_case || o.ignore_all_space || o.ignore_space_changes || o.ignore_blank_lines;
}

// Runs job(i) for i in [0, n) on a few threads.
template <class F>
void run_parallel(size_t n, int n_threads, F job)
{
    if (n == 0)
        return;
    std::atomic<size_t> next{0};
    auto body = [&]() {
        worker_buf_t w;
        for (;;) {
            size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= n)
                break;
            job(i, w);
        }
    };
    size_t threads = std::min<size_t>(static_cast<size_t>(n_threads), n);
    std::vector<std::thread> pool;
    for (size_t k = 1; k < threads; k++)
        pool.emplace_back(body);
    body();
    for (auto &th : pool)
        th.join();
}

// The state of an entry from its two sides alone; FOLDER_PENDING when the
// contents must be looked at.
uint8_t state_by_kind(const folder_entry_t &e, bool ignoring)
{
    const folder_side_t &l = e.left, &r = e.right;
    if (l.kind == FOLDER_KIND_NONE)
        return FOLDER_ADDED;
    if (r.kind == FOLDER_KIND_NONE)
        return FOLDER_REMOVED;
    if (l.kind == FOLDER_KIND_ERROR || r.kind == FOLDER_KIND_ERROR || l.err || r.err)
        return FOLDER_ERROR;
    if (l.kind != r.kind)
        return FOLDER_KINDS_DIFFER;
    switch (l.kind) {
    case FOLDER_KIND_FILE:
        if (l.size != r.size && !ignoring)
            return FOLDER_CHANGED;
        return FOLDER_PENDING;
    case FOLDER_KIND_DIR:
        return FOLDER_PENDING; // from its children
    case FOLDER_KIND_LINK:
        return FOLDER_PENDING; // by the texts of the links
    case FOLDER_KIND_CHAR:
    case FOLDER_KIND_BLOCK:
        return l.size == r.size ? FOLDER_SAME : FOLDER_CHANGED;
    default: // FIFOs and sockets: never opened, alike by kind
        return FOLDER_SAME;
    }
}

std::string link_text(int dfd, const std::string &rel, int *err)
{
    char buf[4096];
    ssize_t n = readlinkat(dfd, rel.c_str(), buf, sizeof buf);
    if (n < 0) {
        *err = errno;
        return {};
    }
    return std::string(buf, static_cast<size_t>(n));
}

} // namespace

void folder_set_diff_program(const char *path)
{
    std::lock_guard<std::mutex> lock(g_program_mutex);
    g_program = path ? path : "/usr/bin/diff";
}

void folder_decide(folder_tree_t *t, folder_scan_state_t &s)
{
    const bool ignoring = any_ignore(t->opts);
    int n_threads = t->opts.n_threads;
    if (n_threads <= 0)
        n_threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u));

    // 1. By kind and size; what needs its bytes read goes on a list.
    std::vector<uint32_t> contents;
    for (uint32_t e = 1; e < t->entries.size(); e++) {
        folder_entry_t &ent = t->entries[e];
        ent.state = state_by_kind(ent, ignoring);
        if (ent.state != FOLDER_PENDING)
            continue;
        if (ent.left.kind == FOLDER_KIND_FILE) {
            contents.push_back(e);
        } else if (ent.left.kind == FOLDER_KIND_LINK) {
            std::string rel = folder_rel_path(t, e);
            int le = 0, re = 0;
            std::string a = link_text(s.left_fd, rel, &le);
            std::string b = link_text(s.right_fd, rel, &re);
            if (le || re) {
                ent.left.err = le;
                ent.right.err = re;
                ent.state = FOLDER_ERROR;
            } else {
                ent.state = a == b ? FOLDER_SAME : FOLDER_CHANGED;
            }
        }
    }

    // 2. Contents, several files at a time; with an ignore option on, a pair
    //    that differs in bytes is asked of the diff program.
    run_parallel(contents.size(), n_threads, [&](size_t i, worker_buf_t &w) {
        if (cancelled(s))
            return;
        uint32_t e = contents[i];
        folder_entry_t &ent = t->entries[e];
        int32_t lerr = 0, rerr = 0;
        int r = ent.left.size == ent.right.size ? compare_bytes(t, s, e, e, w, &lerr, &rerr) : 0;
        if (r == -2)
            return;
        if (r == -1) {
            ent.left.err = lerr;
            ent.right.err = rerr;
            ent.state = FOLDER_ERROR;
            return;
        }
        if (r == 1) {
            ent.state = FOLDER_SAME;
            return;
        }
        if (!ignoring) {
            ent.state = FOLDER_CHANGED;
            return;
        }
        int q = quiet_diff(t, s, e);
        if (q == -2)
            return;
        if (q < 0) {
            ent.left.err = FOLDER_ERR_DIFF;
            ent.state = FOLDER_ERROR;
        } else if (q == 1) {
            ent.state = FOLDER_SAME;
            ent.same_by_options = 1;
        } else {
            ent.state = FOLDER_CHANGED;
        }
    });
    if (cancelled(s)) {
        t->cancelled = 1;
    } else {
        // 3. Renames: files only on the left and only on the right with the
        //    same bytes. Only sizes found on both sides are read.
        std::unordered_map<int64_t, std::pair<std::vector<uint32_t>, std::vector<uint32_t>>> by_size;
        for (uint32_t e = 1; e < t->entries.size(); e++) {
            const folder_entry_t &ent = t->entries[e];
            if (ent.state == FOLDER_REMOVED && ent.left.kind == FOLDER_KIND_FILE && ent.left.size > 0)
                by_size[ent.left.size].first.push_back(e);
            else if (ent.state == FOLDER_ADDED && ent.right.kind == FOLDER_KIND_FILE &&
                     ent.right.size > 0)
                by_size[ent.right.size].second.push_back(e);
        }
        std::vector<uint32_t> cand;
        for (auto &[size, lr] : by_size) {
            if (lr.first.empty() || lr.second.empty())
                continue;
            cand.insert(cand.end(), lr.first.begin(), lr.first.end());
            cand.insert(cand.end(), lr.second.begin(), lr.second.end());
        }
        std::sort(cand.begin(), cand.end());
        std::vector<uint64_t> hashes(cand.size());
        std::vector<uint8_t> ok(cand.size());
        run_parallel(cand.size(), n_threads, [&](size_t i, worker_buf_t &w) {
            uint32_t e = cand[i];
            bool right = t->entries[e].state == FOLDER_ADDED;
            int32_t err = 0;
            ok[i] = hash_side(t, s, e, right, w, &hashes[i], &err);
        });
        if (cancelled(s)) {
            t->cancelled = 1;
        } else {
            // Pair in listing order: the first unpaired right file of the same
            // size and hash whose bytes are the left file's.
            std::unordered_map<uint64_t, std::vector<uint32_t>> rights; // hash -> right entries
            std::unordered_map<uint32_t, size_t> pos;
            for (size_t i = 0; i < cand.size(); i++) {
                pos[cand[i]] = i;
                if (ok[i] && t->entries[cand[i]].state == FOLDER_ADDED)
                    rights[hashes[i] ^ static_cast<uint64_t>(t->entries[cand[i]].right.size)].push_back(cand[i]);
            }
            worker_buf_t w;
            for (size_t i = 0; i < cand.size(); i++) {
                uint32_t le = cand[i];
                if (!ok[i] || t->entries[le].state != FOLDER_REMOVED)
                    continue;
                auto it = rights.find(hashes[i] ^ static_cast<uint64_t>(t->entries[le].left.size));
                if (it == rights.end())
                    continue;
                for (uint32_t &re : it->second) {
                    if (re == FOLDER_NO_ENTRY || t->entries[re].right.size != t->entries[le].left.size)
                        continue;
                    int32_t e1 = 0, e2 = 0;
                    if (compare_bytes(t, s, le, re, w, &e1, &e2) != 1)
                        continue;
                    t->entries[le].state = FOLDER_RENAMED;
                    t->entries[le].rename_peer = re;
                    t->entries[re].state = FOLDER_RENAME_TARGET;
                    t->entries[re].rename_peer = le;
                    re = FOLDER_NO_ENTRY;
                    break;
                }
            }
        }
    }

    // 4. Folders sum up their subtrees; children come after their parent.
    t->counts = folder_counts_t{};
    std::vector<uint8_t> pending_under(t->entries.size(), 0);
    for (size_t k = t->entries.size(); k-- > 0;) {
        folder_entry_t &ent = t->entries[k];
        bool dir = folder_is_dir(&ent);
        if (dir) {
            uint32_t under = 0;
            bool pend = false;
            for (uint32_t c = 0; c < ent.n_children; c++) {
                under += t->entries[ent.first_child + c].n_under;
                pend = pend || pending_under[ent.first_child + c];
            }
            ent.n_under = under;
            pend = pend || ent.unlisted;
            if (k == 0 || ent.state == FOLDER_PENDING) {
                // A folder on both sides (or the root): from what lies under it.
                if (ent.left.err || ent.right.err)
                    ent.state = FOLDER_ERROR;
                else if (under == 0)
                    ent.state = pend ? FOLDER_PENDING : FOLDER_SAME;
                else
                    ent.state = FOLDER_CHANGED;
            }
            if (ent.state == FOLDER_PENDING)
                pending_under[k] = 1;
            if (ent.state != FOLDER_SAME && ent.state != FOLDER_CHANGED && ent.state != FOLDER_PENDING)
                ent.n_under += ent.n_children == 0 ? 1 : 0;
            if (ent.state == FOLDER_ERROR && ent.n_children != 0)
                ent.n_under += 1;
            if (ent.n_children == 0 && k != 0) {
                // An empty folder (or one that could not be listed) counts as an entry.
                switch (ent.state) {
                case FOLDER_REMOVED: t->counts.removed++; break;
                case FOLDER_ADDED: t->counts.added++; break;
                case FOLDER_KINDS_DIFFER: t->counts.kinds_differ++; break;
                case FOLDER_ERROR: t->counts.errors++; break;
                default: break;
                }
            } else if (ent.state == FOLDER_ERROR && k != 0) {
                t->counts.errors++;
            }
            continue;
        }
        pending_under[k] = ent.state == FOLDER_PENDING;
        ent.n_under = ent.state == FOLDER_SAME || ent.state == FOLDER_RENAME_TARGET ? 0 : 1;
        switch (ent.state) {
        case FOLDER_SAME: t->counts.same++; break;
        case FOLDER_CHANGED: t->counts.changed++; break;
        case FOLDER_REMOVED: t->counts.removed++; break;
        case FOLDER_ADDED: t->counts.added++; break;
        case FOLDER_RENAMED: t->counts.renamed++; break;
        case FOLDER_KINDS_DIFFER: t->counts.kinds_differ++; break;
        case FOLDER_ERROR: t->counts.errors++; break;
        case FOLDER_PENDING: t->counts.pending++; break;
        default: break;
        }
    }
    // A rename's right half changes its folders as much as its left half
    // does; the folders holding both count it once.
    for (uint32_t e = 1; e < t->entries.size(); e++) {
        if (t->entries[e].state != FOLDER_RENAME_TARGET)
            continue;
        const uint32_t left_half = t->entries[e].rename_peer;
        const auto holds_left_half = [&](uint32_t folder) {
            for (uint32_t a = t->entries[left_half].parent; a != FOLDER_NO_ENTRY; a = t->entries[a].parent)
                if (a == folder)
                    return true;
            return false;
        };
        for (uint32_t a = t->entries[e].parent; a != FOLDER_NO_ENTRY && !holds_left_half(a);
             a = t->entries[a].parent) {
            t->entries[a].n_under++;
            if (t->entries[a].state == FOLDER_SAME)
                t->entries[a].state = FOLDER_CHANGED;
        }
    }
}

