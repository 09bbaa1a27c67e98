// The inputs of a comparison that cannot be handed to the diff program by
// name: private copies of what can be read only once (pipes, FIFOs, devices)
// or only by this process (/dev/fd/N, /dev/stdin, /proc/self/...), and of
// files whose size the system does not report (/proc, /sys); terminals are
// refused. A copy is a file without a name in the temporary folder, reached
// only through its descriptor, so that nothing of it stays behind however
// the process ends. Also the state that lets another thread cancel a
// running comparison.
#define QL_ASSERT_SOURCE "diff"
#include "diff.h"
#include "diff_private.h"

#include "ql_assert.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace {

// Where the system cannot make a file without a name, a copy has a name
// from its making until it is removed, a moment later; a signal handler
// finds that name here (a fixed slot, written only while free, so the
// handler never meets freed memory).
constexpr size_t COPY_PATH_MAX = 4096;
struct copy_slot_t {
    std::atomic<bool> used{false};
    char path[COPY_PATH_MAX];
};
copy_slot_t g_slot;
std::mutex g_slot_lock;

// The most copies one session keeps open.
constexpr size_t MAX_COPIES = 64;

struct copy_t {
    std::string name; // the name the user gave
    dev_t dev;        // what the name led to when it was read: a name that now
    ino_t ino;        // leads elsewhere (another pipe on standard input) is read anew
    int fd;           // the copy, open for reading and writing
    bool reusable;    // its source can't be read again: later runs compare this copy
    unsigned run;     // the run that made it
};
std::vector<copy_t> g_copies; // touched only by the thread running the comparison
unsigned g_run = 0;

std::atomic<bool> g_cancel{false};
std::atomic<pid_t> g_child_group{-1};
std::atomic<bool> g_spawning{false};
std::atomic<int> g_wake_read{-1}, g_wake_write{-1};
std::once_flag g_wake_once;

void remove_copy(const copy_t &c)
{
    close(c.fd);
}

bool under(const std::string &dir, const char *root)
{
    size_t n = std::strlen(root);
    return dir.compare(0, n, root) == 0 && (dir.size() == n || dir[n] == '/');
}

// Whether the name, or a link on the way to what it names, lies in /proc
// (/dev/fd/N and /dev/stdin lead to /proc/self/fd/N): such a name means
// something else, or nothing, to the diff program.
bool leads_through_proc(std::string p)
{
    for (int hop = 0; hop < 40; hop++) {
        size_t slash = p.find_last_of('/');
        std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
        std::string leaf = slash == std::string::npos ? p : p.substr(slash + 1);
        std::unique_ptr<char, decltype(&std::free)> real(realpath(dir.c_str(), NULL), &std::free);
        if (real == NULL)
            return false;
        const std::string rdir = real.get();
        if (under(rdir, "/proc") || under(rdir, "/sys"))
            return true;
        std::string full = (rdir == "/" ? "" : rdir) + "/" + leaf;
        char link[PATH_MAX];
        ssize_t n = readlink(full.c_str(), link, sizeof link - 1);
        if (n < 0)
            return false;
        link[n] = '\0';
        p = link[0] == '/' ? std::string(link) : (rdir == "/" ? "" : rdir) + "/" + link;
    }
    return false;
}

// File systems whose files report no true size.
bool on_pseudo_fs(const char *path)
{
    struct statfs sf;
    if (statfs(path, &sf) != 0)
        return false;
    switch (static_cast<unsigned long>(sf.f_type)) {
    case 0x9fa0:     // proc
    case 0x62656572: // sysfs
    case 0x64626720: // debugfs
    case 0x74726163: // tracefs
    case 0x73636673: // securityfs
    case 0x27e0eb:   // cgroup
    case 0x63677270: // cgroup2
        return true;
    default:
        return false;
    }
}

std::atomic<bool> g_wait_for_writers{true};

// Whether fd is a named FIFO; an unnamed pipe lives on the pipe file system.
bool is_named_fifo(int fd)
{
    struct stat st;
    struct statfs sf;
    return fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && fstatfs(fd, &sf) == 0
        && static_cast<unsigned long>(sf.f_type) != 0x50495045; // pipefs
}

// Waits a few seconds at most for something to read, or for a writer to
// come and go, on a FIFO nobody wrote to yet.
bool wait_for_writer(int fd)
{
    constexpr int WRITER_WAIT_MS = 5000;
    pollfd one = {fd, POLLIN, 0};
    int n;
    do {
        n = poll(&one, 1, WRITER_WAIT_MS);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

bool wait_readable(int fd)
{
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {diff_run_wake_fd(), POLLIN, 0}};
        int n = poll(fds, 2, -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || diff_run_cancelled())
            return false;
        if (fds[0].revents)
            return true;
    }
}

// A new file without a name in dir, open for reading and writing, or -1
// with errno set.
int unnamed_file(const std::string &dir)
{
    int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    // No such files here: a named one, removed as soon as it is open.
    std::string tmpl = dir + "/qlview-XXXXXX";
    if (tmpl.size() >= COPY_PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::lock_guard<std::mutex> hold(g_slot_lock);
    std::memcpy(g_slot.path, tmpl.c_str(), tmpl.size() + 1);
    // Taken before the file exists, so that a signal meanwhile removes it too.
    g_slot.used.store(true);
    fd = mkostemp(g_slot.path, O_CLOEXEC);
    int e = errno;
    if (fd >= 0)
        unlink(g_slot.path);
    g_slot.used.store(false);
    errno = e;
    return fd;
}

// Copies everything name gives until its end into a new private file;
// returns its descriptor, or -1 with *problem set.
int make_copy(const std::string &name, std::string *problem)
{
    if (g_copies.size() >= MAX_COPIES) {
        *problem = name + ": too many inputs read from pipes or devices in one session";
        return -1;
    }
    const char *env = getenv("TMPDIR");
    const std::string dir = env && *env ? env : "/tmp";
    int out = unnamed_file(dir);
    if (out < 0) {
        *problem = "cannot make a private copy of " + name + " in " + dir + ": " + std::strerror(errno);
        return -1;
    }
    // Not blocking: a FIFO without a writer yet is waited for in poll, where
    // a cancel can end the wait.
    int in = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (in < 0)
        *problem = name + ": " + std::strerror(errno);
    long long total = 0;
    static char chunk[1 << 16];
    // Where no endless wait for a writer is wanted, the first read comes
    // before any wait: end of file then means that nobody has the FIFO open
    // for writing.
    const bool writer_needed = in >= 0 && !g_wait_for_writers.load() && is_named_fifo(in);
    bool first = true;
    while (in >= 0 && problem->empty()) {
        if (!(first && writer_needed) && !wait_readable(in)) {
            *problem = "cancelled";
            break;
        }
        ssize_t r = read(in, chunk, sizeof chunk);
        if (r < 0 && errno == EAGAIN)
            first = false;
        if (r < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (r < 0) {
            *problem = name + ": " + std::strerror(errno);
            break;
        }
        if (r == 0 && first && writer_needed) {
            // A writer may be just starting (one waiting in its open is woken
            // by ours): it has a few seconds to come.
            first = false;
            if (wait_for_writer(in))
                continue;
            *problem = name + ": a FIFO that nothing writes to";
        }
        if (r == 0)
            break;
        first = false;
        total += r;
        if (total > DIFF_MAX_BYTES) {
            *problem = name + " gives more than the " + std::to_string(DIFF_MAX_BYTES)
                     + " bytes a comparison can hold";
            break;
        }
        for (ssize_t done = 0; done < r && problem->empty();) {
            ssize_t w = write(out, chunk + done, static_cast<size_t>(r - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                *problem = "cannot make a private copy of " + name + ": " + std::strerror(errno);
            else
                done += w;
        }
    }
    if (in >= 0)
        close(in);
    if (!problem->empty()) {
        close(out);
        return -1;
    }
    return out;
}

} // namespace

bool diff_input_resolve(const std::string &given, diff_input_t *in, std::string *problem)
{
    // "-" is standard input, as for the diff program: read once into a copy
    // that every later run of the window compares.
    const bool is_stdin = given == "-";
    const std::string name = is_stdin ? "/dev/stdin" : given;
    *in = diff_input_t{};
    in->path = name;
    struct stat st;
    if (stat(name.c_str(), &st) != 0)
        return true; // missing, or the loader and the diff program tell why
    in->exists = true;
    in->dev = st.st_dev;
    in->ino = st.st_ino;
    if (S_ISDIR(st.st_mode)) {
        in->is_dir = true;
        return true;
    }
    if (S_ISCHR(st.st_mode)) {
        int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        bool tty = fd >= 0 && isatty(fd);
        if (fd >= 0)
            close(fd);
        if (tty) {
            *problem = (is_stdin ? "standard input (-)" : name)
                     + " is a terminal, not a file: give a file, or a pipe such as <(command)";
            return false;
        }
    }
    bool need_copy = !S_ISREG(st.st_mode) || on_pseudo_fs(name.c_str())
                  || leads_through_proc(name[0] == '/' ? name : "./" + name);
    if (!need_copy)
        return true;

    // A copy of what can't be read again serves every later run of the
    // same name while the name leads to the same source; any other source
    // is read afresh each run, and the copy it replaces is closed.
    bool reusable = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || is_stdin;
    for (size_t i = 0; i < g_copies.size(); i++) {
        if (g_copies[i].name != given)
            continue;
        if (g_copies[i].reusable && g_copies[i].dev == st.st_dev && g_copies[i].ino == st.st_ino) {
            in->copy_fd = g_copies[i].fd;
            return true;
        }
        remove_copy(g_copies[i]);
        g_copies.erase(g_copies.begin() + static_cast<long>(i));
        break;
    }
    int fd = make_copy(name, problem);
    if (fd < 0)
        return false;
    g_copies.push_back({given, st.st_dev, st.st_ino, fd, reusable, g_run});
    in->copy_fd = fd;
    return true;
}

void diff_run_begin()
{
    std::call_once(g_wake_once, [] {
        int p[2];
        if (pipe2(p, O_CLOEXEC | O_NONBLOCK) == 0) {
            g_wake_read.store(p[0]);
            g_wake_write.store(p[1]);
        }
    });
    g_run++;
    g_cancel.store(false);
    char drain[64];
    int r = g_wake_read.load();
    while (r >= 0 && read(r, drain, sizeof drain) > 0) {
    }
}

void diff_run_end()
{
    bool cancelled = diff_run_cancelled();
    for (size_t i = g_copies.size(); i-- > 0;) {
        const copy_t &c = g_copies[i];
        if (c.reusable && !(cancelled && c.run == g_run))
            continue;
        remove_copy(c);
        g_copies.erase(g_copies.begin() + static_cast<long>(i));
    }
}

bool diff_run_cancelled()
{
    return g_cancel.load();
}

int diff_run_wake_fd()
{
    return g_wake_read.load();
}

void diff_run_set_child(pid_t group)
{
    g_child_group.store(group);
    if (group > 0 && g_cancel.load())
        kill(-group, SIGKILL);
}

void diff_cancel()
{
    g_cancel.store(true);
    pid_t group = g_child_group.load();
    if (group > 0)
        kill(-group, SIGKILL);
    int w = g_wake_write.load();
    if (w >= 0) {
        char c = 1;
        ssize_t n = write(w, &c, 1);
        (void)n;
    }
}

void diff_run_spawning(bool on)
{
    g_spawning.store(on);
}

void diff_set_wait_for_writers(bool wait)
{
    g_wait_for_writers.store(wait);
}

void diff_discard_at_signal()
{
    // A program just started is named within moments by the thread that
    // started it (which holds the ending signals meanwhile); wait at most a
    // second for that.
    for (int i = 0; i < 1000 && g_spawning.load() && g_child_group.load() <= 0; i++) {
        const timespec ms = {0, 1000000};
        nanosleep(&ms, NULL);
    }
    pid_t group = g_child_group.load();
    if (group > 0)
        kill(-group, SIGKILL);
    if (g_slot.used.load())
        unlink(g_slot.path);
}
