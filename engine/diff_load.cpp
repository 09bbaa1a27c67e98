// Running one comparison: the inputs resolved, the diff program started as a
// child process with its output on pipes, the left file (and, with an ignore
// option on, the right file) read once and handed to the program through a
// pipe while the loader keeps the bytes, the output parsed, and how the run
// ended told.
#define QL_ASSERT_SOURCE "diff"
#include "diff.h"
#include "diff_private.h"
#include "diff_background.h"
#include "diff_encoding.h"
#include "diff_split.h"

#include "ql_assert.h"
#include "ql_escape.h"
#include "ql_prefs.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

extern char **environ;

#ifndef MREMAP_DONTUNMAP
#define MREMAP_DONTUNMAP 4 // the system's own value, where the C library does not name it yet
#endif

namespace {

// A failed system call on one of the user's files, named as the user named it.
void tell_failed(const char *call, const std::string &name, int err)
{
    std::fprintf(stderr, "%s: %s: %s\n", call, ql_escaped_text(name).c_str(), std::strerror(err));
}

constexpr const char *DEFAULT_PROGRAM = "/usr/bin/diff";
std::string g_program = DEFAULT_PROGRAM;
diff_test_point_fn g_test_point = NULL;

// How much of a file is read before it is handed on: large enough that the
// calls cost nothing, small enough that the program starts at once.
constexpr long long FEED_CHUNK = 1 << 20;
// A kept text larger than this has its pages made ready ahead of the
// reading, by FILLERS threads of FILL_STRIPE bytes at a time: on this kind of
// machine a first touch of memory costs more than the copy into it.
constexpr long long FILL_STRIPE = 4 << 20;
constexpr int FILLERS = 2;
// How far the reading of a text that is not kept runs ahead of the program:
// its pages go back once handed on, so this is the memory it holds.
constexpr long long READ_AHEAD = 8 * FEED_CHUNK;

// The size asked for the pipe of the program's output.
constexpr int PIPE_ROOM = 1 << 20;

// One side's file: read by the loader and handed to the diff program
// through a pipe, or handed over whole as a descriptor for the program to
// read itself (a binary file, whose bytes are never kept). While what is
// read is ASCII it is handed on as it comes; from the first byte beyond
// ASCII (or a byte-order mark) on the rest is read before it is handed on,
// so that its encoding is decided on the whole and the program sees the
// text as UTF-8. The reading runs on a thread of its own, ahead of the
// program, which never waits for a read: only for the copy into its pipe.
struct feed_t {
    std::string shown;    // the name given, for messages
    int side = 0;         // 0 left, 1 right
    int file = -1;        // the file, open for reading
    struct stat at_open{}; // what it was when opened
    bool handed = false;  // the program reads `file` itself
    int pipe = -1;        // our end of the pipe to the program; -1 once closed
    int child_end = -1;   // the program's end, until the program has started
    char *bytes = NULL;   // size + 1 bytes, zeroed; UTF-8 once decided
    long long size = 0;   // bytes to take: the size when opened
    long long got = 0;    // bytes read
    long long ready = 0;  // bytes that may be handed on
    long long sent = 0;   // bytes written to the pipe
    long long given_back = 0; // bytes below this were handed on and given back (by the reader)
    bool stopped = false; // the program closed its end before it had them all
    bool changed = false; // it is not what it was when looked at or opened
    bool is_left = false; // its bytes read are the run's progress
    bool keep = true;     // its text is kept for the record
    size_t mapped = 0;    // bytes is a mapping of this length of its own (a text not kept)
    bool held = false;    // a byte beyond ASCII was read: read it all first
    bool decided = false; // its encoding is known and its text final
    const char *fixed = NULL; // the legacy encoding chosen, or NULL
    diff_text_info_t info;
    diff_eol_scan_t eol;
    bool binary = false;  // its first block holds a NUL: never shown, so handed over
    int32_t *eols = NULL; // a kept text's line starts as they are read: 0, then
    long long n_eols = 0; // one past each newline (n_eols of them, slot 0 aside)
    long long eols_room = 0;
    long long indexed = 0; // bytes looked through for newlines

    // The reading's thread, and what it and the pump that hands the bytes on
    // share. Fields above are the reader's until it has ended, but for
    // `bytes`, which the pump writes from under `lock` (the reader replaces
    // it under it once the text is decided), and sent and given_back, the
    // pump's own.
    std::thread reader;
    std::vector<std::thread> fillers; // the pages of bytes made ready ahead
    std::atomic<bool> fill_stop{false};
    std::mutex lock;
    std::condition_variable room; // a text not kept waits here for the pump
    std::atomic<long long> pub_ready{0}; // `ready`, for the pump
    std::atomic<long long> pub_got{0};   // `got`, for the progress
    std::atomic<long long> pub_sent{0};  // `sent`, for the reader
    std::atomic<bool> read_done{false};  // the reader has ended
    std::atomic<bool> unpaced{false};    // nothing more is handed on: read on
    std::atomic<bool> stop_reading{false};
    int wake[2] = {-1, -1}; // the reader's word to the pump that more is ready
    std::string read_problem;
    std::exception_ptr read_error;

    feed_t() = default;
    feed_t(const feed_t &) = delete;
    feed_t &operator=(const feed_t &) = delete;
    ~feed_t();
};

void decide(feed_t *fe);
bool read_more(feed_t *fe, std::string *problem);
void index_ready(feed_t *fe);

void close_fd(int *fd)
{
    if (*fd >= 0)
        close(*fd);
    *fd = -1;
}

void free_bytes(feed_t *fe)
{
    if (fe->mapped != 0)
        munmap(fe->bytes, fe->mapped);
    else
        std::free(fe->bytes);
    fe->bytes = NULL;
    fe->mapped = 0;
}

// Makes the pages of a large kept text ready ahead of its reading, each
// filler taking every FILLERS-th stripe from where the reading is.
void start_fillers(feed_t *fe)
{
#ifdef MADV_POPULATE_WRITE
    if (!fe->keep || fe->size - fe->got < 4 * FILL_STRIPE)
        return;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    for (int k = 0; k < FILLERS; k++) {
        try {
            fe->fillers.emplace_back([fe, k, page, bytes = fe->bytes, from = fe->got, size = fe->size] {
                for (long long at = from + k * FILL_STRIPE; at < size && !fe->fill_stop.load(); at += FILLERS * FILL_STRIPE) {
                    const uintptr_t start = reinterpret_cast<uintptr_t>(bytes + at) & ~(page - 1);
                    const uintptr_t end = reinterpret_cast<uintptr_t>(bytes + std::min(at + FILL_STRIPE, size));
                    if (madvise(reinterpret_cast<void *>(start), end - start, MADV_POPULATE_WRITE) != 0)
                        return; // the reading touches them itself
                }
            });
        } catch (const std::system_error &) {
            return; // no thread to give: the reading touches them itself
        }
    }
#else
    (void)fe;
#endif
}

void stop_fillers(feed_t *fe)
{
    fe->fill_stop = true;
    for (auto &t : fe->fillers)
        t.join();
    fe->fillers.clear();
}

// Ends the reading of a side (stop: where it is) and waits for it.
void join_reader(feed_t *fe, bool stop)
{
    if (!fe->reader.joinable())
        return;
    {
        std::lock_guard<std::mutex> g(fe->lock);
        if (stop)
            fe->stop_reading = true;
        fe->unpaced = true;
    }
    fe->room.notify_all();
    fe->reader.join();
}

void release_feed(feed_t *fe)
{
    join_reader(fe, true);
    stop_fillers(fe);
    close_fd(&fe->wake[0]);
    close_fd(&fe->wake[1]);
    std::free(fe->eols);
    fe->eols = NULL;
    close_fd(&fe->file);
    close_fd(&fe->pipe);
    close_fd(&fe->child_end);
    free_bytes(fe);
}

feed_t::~feed_t()
{
    release_feed(this);
}

bool same_time(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Marks the side changed when its file is no longer what it was when it
// was opened: another size, or another modification or change time.
void check_unchanged(feed_t *fe)
{
    if (fe->file < 0 || fe->changed || diff_run_cancelled())
        return;
    diff_test_point("read", fe->side, fe->shown.c_str());
    struct stat now;
    if (fstat(fe->file, &now) != 0 || now.st_size != fe->at_open.st_size
        || !same_time(now.st_mtim, fe->at_open.st_mtim) || !same_time(now.st_ctim, fe->at_open.st_ctim))
        fe->changed = true;
}

// Readies the file of one side to be read (want_bytes: by the loader, and
// handed on through a pipe) or handed over as it is. It is opened without
// blocking, and must be the regular file the name led to when it was
// looked at: a name that meanwhile leads to a FIFO or another file marks
// the side changed. Returns false with *problem set when the side cannot be
// compared; leaves fe->file at -1 when the program is to open it by name
// (nothing there; or, on the right, what can't be opened, which the program
// tells). When the text is more than a record can hold, *too_big tells why
// it can't be shown and the program reads the file itself. The left side
// (tell_missing) tells what it can't open.
bool open_feed(const diff_input_t &in, bool tell_missing, bool want_bytes, feed_t *fe, std::string *problem,
               std::string *too_big)
{
    if (!in.exists && !tell_missing)
        return true;
    if (in.is_dir) {
        *problem = fe->shown + ": " + std::strerror(EISDIR);
        return false;
    }
    int fd;
    if (in.copy_fd >= 0) {
        fd = fcntl(in.copy_fd, F_DUPFD_CLOEXEC, 0);
        if (fd >= 0)
            lseek(fd, 0, SEEK_SET);
    } else {
        diff_test_point("open", fe->side, in.path.c_str());
        fd = open(in.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    }
    if (fd < 0 && errno == ENOENT && in.exists) {
        fe->changed = true; // gone since it was looked at
        *problem = fe->shown + " changed while it was compared";
        return false;
    }
    if (fd < 0 && !tell_missing && in.copy_fd < 0)
        return true; // the program opens it by name and tells why it can't
    if (fd < 0) {
        int e = errno;
        tell_failed("open() failed", fe->shown, e);
        if (e == ENOENT)
            return true; // nothing there: compared as empty, as the program does
        *problem = fe->shown + ": " + std::strerror(e);
        return false;
    }
    fe->file = fd;
    if (fstat(fd, &fe->at_open) != 0) {
        *problem = fe->shown + ": " + std::strerror(errno);
        return false;
    }
    if (in.copy_fd < 0
        && (!S_ISREG(fe->at_open.st_mode) || !in.exists || fe->at_open.st_dev != in.dev
            || fe->at_open.st_ino != in.ino)) {
        fe->changed = true;
        *problem = fe->shown + " changed while it was compared";
        return false;
    }
    // Read as any file is: a regular file never blocks.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (fe->at_open.st_size > DIFF_MAX_BYTES) {
        *too_big = fe->shown + " is " + std::to_string(static_cast<long long>(fe->at_open.st_size))
                 + " bytes, more than the " + std::to_string(DIFF_MAX_BYTES)
                 + " bytes a comparison can hold";
        if (tell_missing)
            std::fprintf(stderr, "%s: %s\n", "load_file", ql_escaped_text(*too_big).c_str());
        want_bytes = false;
    }
    if (!want_bytes) {
        fe->handed = true;
        return true;
    }
    const size_t room = static_cast<size_t>(fe->at_open.st_size) + 1;
    if (fe->keep) {
        fe->bytes = static_cast<char *>(diff_calloc(room, 1));
    } else {
        // A mapping of its own, given back piece by piece as it is handed
        // on, and never a block whose release would move the allocator's
        // limit for the record's own blocks.
        void *m = mmap(NULL, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        fe->bytes = m == MAP_FAILED ? NULL : static_cast<char *>(m);
        fe->mapped = m == MAP_FAILED ? 0 : room;
    }
    if (fe->bytes == NULL) {
        tell_failed("malloc() failed", fe->shown, ENOMEM);
        *problem = fe->shown + ": " + std::strerror(ENOMEM);
        return false;
    }
    if (fe->keep)
        diff_hint_large(fe->bytes, room);
    fe->size = fe->at_open.st_size;
    // The first block, before the program starts: a binary file is handed
    // over as it is, read by the program at its own pace, and nothing of it
    // is kept (it is never shown); what the program made of it is checked
    // against the file once it has ended.
    if (fe->size == 0)
        decide(fe);
    else if (!read_more(fe, problem))
        return false;
    if (fe->binary) {
        free_bytes(fe);
        fe->handed = true;
        return true;
    }
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0 || pipe2(fe->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        *problem = std::string("pipe() failed: ") + std::strerror(errno);
        return false;
    }
    // Only our end waits in poll; the program reads its end as a plain input.
    fcntl(p[1], F_SETFL, fcntl(p[1], F_GETFL) | O_NONBLOCK);
    fcntl(p[1], F_SETPIPE_SZ, static_cast<int>(FEED_CHUNK));
    fe->pipe = p[1];
    fe->child_end = p[0];
    index_ready(fe);
    fe->pub_ready = fe->ready;
    fe->pub_got = fe->got;
    return true;
}

// Notes what becomes ready to hand on: its line endings, and a NUL near
// the start.
void mark_ready(feed_t *fe, long long to)
{
    if (to <= fe->ready)
        return;
    const char *from = fe->bytes + fe->ready;
    const size_t n = static_cast<size_t>(to - fe->ready);
    diff_eol_scan(&fe->eol, from, n);
    if (fe->ready < static_cast<long long>(DIFF_BINARY_HEAD)) {
        size_t head = std::min(n, DIFF_BINARY_HEAD - static_cast<size_t>(fe->ready));
        if (std::memchr(from, '\0', head) != NULL)
            fe->info.binary = true;
    }
    fe->ready = to;
}

// The whole file is read: its encoding decided, its text turned into UTF-8
// (the part handed on already is ASCII, the same in every encoding).
void decide(feed_t *fe)
{
    stop_fillers(fe); // bytes may be replaced
    std::lock_guard<std::mutex> g(fe->lock); // the pump writes from bytes
    fe->decided = true;
    if (!fe->held) {
        mark_ready(fe, fe->got);
        return;
    }
    const size_t ascii = static_cast<size_t>(fe->ready);
    size_t out_n = 0, skip = 0;
    bool too_big = false;
    char *out = diff_text_to_utf8(fe->bytes, static_cast<size_t>(fe->got), ascii, fe->fixed,
                                  static_cast<size_t>(DIFF_MAX_BYTES), &fe->info, &out_n, &skip, &too_big);
    fe->info.too_big = too_big;
    if (out != NULL) {
        free_bytes(fe);
        fe->bytes = out;
        fe->got = fe->size = static_cast<long long>(out_n);
    } else if (skip > 0) {
        // Nothing was handed on before the mark.
        std::memmove(fe->bytes, fe->bytes + skip, static_cast<size_t>(fe->got) - skip + 1);
        fe->got = fe->size = fe->got - static_cast<long long>(skip);
    }
    mark_ready(fe, fe->got);
}

// Reads the next piece of the file.
bool read_more(feed_t *fe, std::string *problem)
{
    long long want = std::min(FEED_CHUNK, fe->size - fe->got);
    ssize_t r;
    do {
        r = pread(fe->file, fe->bytes + fe->got, static_cast<size_t>(want), static_cast<off_t>(fe->got));
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        const int e = errno;
        tell_failed("read() failed", fe->shown, e);
        *problem = fe->shown + ": " + std::strerror(e);
        return false;
    }
    if (r == 0) {
        // It shrank meanwhile: what was read is no file's content.
        fe->changed = true;
        fe->size = fe->got;
    }
    const long long before = fe->got;
    fe->got += r;
    if (fe->is_left)
        diff_progress_left_loaded(fe->got);
    if (before == 0 && fe->got < fe->size && fe->fixed == NULL
        && fe->got >= std::min<long long>(static_cast<long long>(DIFF_BOM_MAX), fe->size)) {
        // A NUL in the first block of a file that is no wide text makes it
        // binary: what was read is handed on, and the rest passes through.
        size_t bom = 0;
        if (diff_bom_encoding(fe->bytes, static_cast<size_t>(fe->got), &bom) == DIFF_ENC_UTF8
            && std::memchr(fe->bytes, '\0', std::min(static_cast<size_t>(fe->got), DIFF_BINARY_HEAD)) != NULL) {
            fe->binary = true;
            mark_ready(fe, fe->got);
            return true;
        }
    }
    if (!fe->held) {
        // A byte-order mark is looked for before anything is handed on.
        const long long bom_room = std::min<long long>(static_cast<long long>(DIFF_BOM_MAX), fe->size);
        if (fe->got < bom_room)
            return true;
        size_t bom = 0;
        if (before < bom_room && diff_bom_encoding(fe->bytes, static_cast<size_t>(fe->got), &bom) != DIFF_ENC_UTF8)
            fe->held = true;
        else {
            const long long from = fe->ready;
            const long long ascii = from + static_cast<long long>(
                diff_ascii_prefix(fe->bytes + from, static_cast<size_t>(fe->got - from)));
            fe->held = ascii < fe->got;
            mark_ready(fe, ascii);
        }
    }
    if (fe->got == fe->size)
        decide(fe);
    return true;
}

// Gives the pages of a text that is not kept back once handed on: while it
// is read, by the reading before its next piece, moved to where that piece
// goes in place of new pages (a first touch of new memory costs more than the copy into it), and
// what they leave reads as zeros, as a page given back does. The page that
// holds the text's last byte and its terminator is never moved.
void give_back(feed_t *fe)
{
    if (fe->keep || fe->mapped == 0)
        return;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(fe->bytes);
    const uintptr_t from = (start + static_cast<uintptr_t>(fe->given_back) + page - 1) & ~(page - 1);
    const uintptr_t to = (start + static_cast<uintptr_t>(fe->pub_sent.load(std::memory_order_acquire))) & ~(page - 1);
    if (to < from + (FEED_CHUNK & ~(static_cast<long long>(page) - 1)))
        return;
    size_t moved = 0;
#ifdef MREMAP_DONTUNMAP
    const uintptr_t target = (start + static_cast<uintptr_t>(fe->got) + page - 1) & ~(page - 1);
    const uintptr_t last = (start + static_cast<uintptr_t>(fe->size)) & ~(page - 1);
    if (!fe->held && target < last) {
        const size_t n = std::min({static_cast<size_t>(to - from), static_cast<size_t>(FEED_CHUNK),
                                   static_cast<size_t>(last - target)});
        if (mremap(reinterpret_cast<void *>(from), n, n, MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP,
                   reinterpret_cast<void *>(target)) != MAP_FAILED)
            moved = n;
    }
#endif
    if (from + moved < to)
        madvise(reinterpret_cast<void *>(from + moved), to - from - moved, MADV_DONTNEED);
    fe->given_back = static_cast<long long>(to - start);
}

// Notes where the lines of a kept text start, in what is ready: its
// bytes there are final (the part before the first byte beyond ASCII is the
// same in every encoding, and the rest is ready once decided).
void index_ready(feed_t *fe)
{
    if (!fe->keep || fe->bytes == NULL)
        return;
    const char *b = fe->bytes;
    const char *end = b + fe->ready;
    for (const char *s = b + fe->indexed; s < end;) {
        const char *nl = static_cast<const char *>(std::memchr(s, '\n', static_cast<size_t>(end - s)));
        if (nl == NULL)
            break;
        if (fe->n_eols + 2 >= fe->eols_room) {
            // Room for the last line's end too.
            const long long want = std::max<long long>(fe->eols_room * 2, 1 << 16);
            void *grown = diff_realloc(fe->eols, static_cast<size_t>(want) * sizeof(int32_t));
            if (grown == NULL)
                diff_out_of_memory();
            fe->eols = static_cast<int32_t *>(grown);
            fe->eols_room = want;
        }
        fe->eols[++fe->n_eols] = static_cast<int32_t>(nl - b) + 1;
        s = nl + 1;
    }
    fe->indexed = fe->ready;
}

// Tells the pump what the reading has made ready.
void publish(feed_t *fe)
{
    fe->pub_got.store(fe->got, std::memory_order_relaxed);
    fe->pub_ready.store(fe->ready, std::memory_order_release);
    const char poke = 1;
    ssize_t w = write(fe->wake[1], &poke, 1); // a full pipe has its word already
    (void)w;
}

// The reading of one side, on its own thread: the rest of the file read,
// its encoding decided and its lines found. A text not kept is read only a
// little ahead of what the program took.
void read_rest(feed_t *fe)
{
    try {
        start_fillers(fe);
        while (!fe->decided && !fe->stop_reading.load() && !diff_run_cancelled()) {
            if (!fe->keep && !fe->held) {
                std::unique_lock<std::mutex> g(fe->lock);
                fe->room.wait(g, [fe] {
                    return fe->got - fe->pub_sent.load() < READ_AHEAD || fe->unpaced.load() || fe->stop_reading.load();
                });
                if (fe->stop_reading.load())
                    break;
                give_back(fe);
            }
            if (!read_more(fe, &fe->read_problem))
                break;
            index_ready(fe);
            publish(fe);
        }
    } catch (...) {
        fe->read_error = std::current_exception();
    }
    stop_fillers(fe);
    fe->read_done.store(true, std::memory_order_release);
    publish(fe);
}

// One step of handing a file on, when its pipe has room or more is ready.
void feed_step(feed_t *fe)
{
    const long long ready = fe->pub_ready.load(std::memory_order_acquire);
    const bool done = fe->read_done.load(std::memory_order_acquire);
    if (fe->sent < ready) {
        ssize_t w;
        {
            std::lock_guard<std::mutex> g(fe->lock);
            w = write(fe->pipe, fe->bytes + fe->sent, static_cast<size_t>(ready - fe->sent));
            if (w > 0) {
                fe->sent += w;
                fe->pub_sent.store(fe->sent, std::memory_order_release);
                if (done)
                    give_back(fe); // the reading has ended: here, as it is handed on
            }
        }
        if (!fe->keep)
            fe->room.notify_one();
        if (w < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (w < 0) {
            fe->stopped = true; // the program wants no more (EPIPE)
            close_fd(&fe->pipe);
            return;
        }
    }
    if (done && fe->sent == fe->pub_ready.load(std::memory_order_acquire))
        close_fd(&fe->pipe); // the program sees the end of its input
}

// Reads the rest of a file that is no longer handed on (all of it, unless
// stop), and checks that it did not change while it was read.
void finish_reading(feed_t *fe, std::string *problem, bool stop = false)
{
    if (fe->handed)
        return;
    join_reader(fe, stop || diff_run_cancelled());
    if (fe->read_error)
        std::rethrow_exception(std::exchange(fe->read_error, nullptr));
    if (problem->empty() && !fe->read_problem.empty())
        *problem = fe->read_problem;
    check_unchanged(fe);
}

// Hands the files on while keeping the program's pipes read, until every
// file is handed on or the program stops taking them; with until_output_end,
// goes on until the program's output ends.
void pump(feed_t *feeds, int n_feeds, diff_reader_t *r, bool until_output_end)
{
    for (;;) {
        pollfd fds[5];
        feed_t *who[5] = {};
        nfds_t n = 0;
        for (int i = 0; i < n_feeds; i++) {
            feed_t *fe = &feeds[i];
            if (fe->pipe >= 0 && fe->read_done.load(std::memory_order_acquire)
                && fe->sent == fe->pub_ready.load(std::memory_order_acquire))
                feed_step(fe);
            if (fe->is_left)
                diff_progress_left_loaded(fe->pub_got.load(std::memory_order_relaxed));
            if (fe->pipe < 0)
                continue;
            // Room in the pipe when there is something to write, else word
            // from the reader.
            who[n] = fe;
            if (fe->sent < fe->pub_ready.load(std::memory_order_acquire))
                fds[n++] = {fe->pipe, POLLOUT, 0};
            else
                fds[n++] = {fe->wake[0], POLLIN, 0};
        }
        if (n == 0 && !(until_output_end && r->out_fd >= 0))
            return;
        nfds_t first_pipe = n;
        if (r->out_fd >= 0)
            fds[n++] = {r->out_fd, POLLIN, 0};
        if (r->err_fd >= 0)
            fds[n++] = {r->err_fd, POLLIN, 0};
        fds[n++] = {diff_run_wake_fd(), POLLIN, 0};
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR)
                continue;
            perror("poll() failed");
            return;
        }
        if (diff_run_cancelled())
            return;
        for (nfds_t i = 0; i + 1 < n; i++) {
            if (fds[i].revents == 0)
                continue;
            if (i < first_pipe) {
                if (fds[i].fd == who[i]->wake[0]) {
                    char drain[64];
                    while (read(who[i]->wake[0], drain, sizeof drain) > 0) {
                    }
                }
                feed_step(who[i]);
            } else if (fds[i].fd == r->out_fd) {
                diff_reader_take_ready(r, &r->out_fd, true);
            } else {
                diff_reader_take_ready(r, &r->err_fd, false);
            }
        }
    }
}

// The program's environment: ours, with its messages and verdicts in the
// C locale whatever the user's language.
std::vector<char *> program_environment(std::vector<std::string> *store)
{
    for (char **e = environ; e && *e; e++)
        if (std::strncmp(*e, "LC_ALL=", 7) != 0)
            store->emplace_back(*e);
    store->emplace_back("LC_ALL=C");
    std::vector<char *> env;
    for (auto &s : *store)
        env.push_back(s.data());
    env.push_back(NULL);
    return env;
}

// A descriptor to hand to the program that no other one handed to it
// overwrites on the way: above the ones it is handed as.
struct extra_fds_t {
    int fd[4];
    int n = 0;
};

int out_of_the_way(int fd, extra_fds_t *extra)
{
    if (fd < 0 || fd > 3)
        return fd;
    int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    if (high < 0)
        return fd;
    extra->fd[extra->n++] = high;
    return high;
}

// Starts the diff program in a process group of its own (or in group, when
// above 0), with its output and standard error on pipes, its standard input
// on in_fd (or /dev/null) and descriptor 3 on fd3 (when not -1). Returns the
// spawn error (0 on success).
int start_diff(const char *f1, const char *f2, const diff_opts_t *opts, int in_fd, int fd3,
               diff_reader_t *r, pid_t group = 0)
{
    std::vector<const char *> argv;
    argv.push_back(g_program.c_str());
    argv.push_back("-N");
    if (opts->ignore_case)
        argv.push_back("--ignore-case");
    if (opts->ignore_all_space)
        argv.push_back("--ignore-all-space");
    if (opts->ignore_space_changes)
        argv.push_back("--ignore-space-change");
    if (opts->ignore_blank_lines)
        argv.push_back("--ignore-blank-lines");
    if (opts->ignore_line_endings)
        argv.push_back("--strip-trailing-cr");
    argv.push_back("--");
    argv.push_back(f1);
    argv.push_back(f2);
    argv.push_back(NULL);
    // What allocates comes before any descriptor is made.
    std::vector<std::string> env_store;
    std::vector<char *> env = program_environment(&env_store);

    int out[2], err[2];
    const int *p = pipe2(out, O_CLOEXEC) == 0 && pipe2(err, O_CLOEXEC) == 0 ? out : NULL;
    QL_ASSERT(p != NULL);
    // Room for a megabyte of output, so that the program runs on while the
    // parser catches up instead of waking it for every 4 KiB. Where the
    // system refuses, the pipe keeps its size.
    fcntl(out[0], F_SETPIPE_SZ, PIPE_ROOM);

    extra_fds_t extra;
    in_fd = out_of_the_way(in_fd, &extra);
    fd3 = out_of_the_way(fd3, &extra);
    const int out_w = out_of_the_way(out[1], &extra), err_w = out_of_the_way(err[1], &extra);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (in_fd >= 0)
        posix_spawn_file_actions_adddup2(&fa, in_fd, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out_w, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&fa, err_w, STDERR_FILENO);
    if (fd3 >= 0)
        posix_spawn_file_actions_adddup2(&fa, fd3, 3);
    // Whatever else this process has open stays out of the child.
    posix_spawn_file_actions_addclosefrom_np(&fa, fd3 >= 0 ? 4 : 3);

    // Its own group, so that a cancel ends whatever it started too; the
    // signals it gets are the defaults, none blocked.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, group > 0 ? group : 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // A signal that ends the process between the spawn and the naming of the
    // child must still end the child: here the ending signals wait until it is
    // named, and a handler running on another thread meanwhile waits for it.
    sigset_t ending, before;
    sigemptyset(&ending);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&ending, s);
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    diff_run_spawning(true);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, g_program.c_str(), &fa, &attr, const_cast<char *const *>(argv.data()),
                         env.data());
    if (rc == 0 && group <= 0)
        diff_run_set_child(pid);
    diff_run_spawning(false);
    pthread_sigmask(SIG_SETMASK, &before, NULL);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    for (int i = 0; i < extra.n; i++)
        close(extra.fd[i]);
    close(out[1]);
    close(err[1]);
    if (rc != 0) {
        close(out[0]);
        close(err[0]);
        // Out of processes or memory: no comparison can run.
        const void *child = rc == EAGAIN || rc == ENOMEM ? NULL : out;
        p = static_cast<const int *>(child);
        QL_ASSERT(p != NULL);
        return rc;
    }
    r->child_pid = pid;
    r->out_fd = out[0];
    r->err_fd = err[0];
    diff_progress_catch_up_cancel();
    return 0;
}

// Waits for the program to end; its process stays until the cancel hook no
// longer names it, so that a cancel never reaches a process reusing its id.
bool wait_diff(pid_t pid, int *status)
{
    siginfo_t si;
    while (waitid(P_PID, static_cast<id_t>(pid), &si, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    diff_run_set_child(-1);
    pid_t w;
    do {
        w = waitpid(pid, status, 0);
    } while (w < 0 && errno == EINTR);
    return w > 0 && WIFEXITED(*status);
}

// How a run ended, from the program's exit and what the parser met.
void set_outcome(diff_file_t *f, const diff_reader_t *p, bool exited, int status)
{
    f->message = !p->err_first_line.empty() ? p->err_first_line : p->first_unexpected;
    if (exited && p->binary_verdict)
        f->outcome = DIFF_OUTCOME_BINARY;
    else if (!exited || p->got_unexpected || (status != 0 && status != 1))
        f->outcome = DIFF_OUTCOME_FAILED;
    else
        f->outcome = DIFF_OUTCOME_OK;
}

void begin_record(diff_file_t *f)
{
    if (f->magic == QL_FILE_MAGIC)
        diff_release_record(f);
    *f = diff_file_t{};
    f->magic = QL_FILE_MAGIC;
    f->exit_status = -1;
}

// Moves a fed file's bytes into a record's text and index (no text: none).
void keep_text(feed_t *fe, char **bytes, int32_t *n_bytes, int32_t **newlines, int32_t *n_lines)
{
    if (fe->bytes == NULL || fe->size == 0 || !fe->keep) {
        free_bytes(fe);
        return;
    }
    // What was not read (a run cut short) is zeros, and no line of its own.
    fe->ready = fe->size;
    index_ready(fe);
    // The record owns the bytes before their index is made: an index that
    // finds no memory leaves them to the record's release.
    char *b = fe->bytes;
    *bytes = b;
    *n_bytes = static_cast<int32_t>(fe->size + 1);
    fe->bytes = NULL;
    // A last line without a newline is a line like any other; the extra
    // zero byte at the end of the buffer terminates it.
    const bool unterminated = b[fe->size - 1] != '\n';
    const long long lines = fe->n_eols + (unterminated ? 1 : 0);
    void *fitted = diff_realloc(fe->eols, static_cast<size_t>(lines + 1) * sizeof(int32_t));
    if (fitted == NULL)
        diff_out_of_memory();
    int32_t *starts = static_cast<int32_t *>(fitted);
    fe->eols = NULL;
    fe->n_eols = fe->eols_room = 0;
    // Each line is read as a string of its own.
    for (long long k = 1; k <= lines - (unterminated ? 1 : 0); k++)
        b[starts[k] - 1] = '\0';
    starts[0] = 0;
    if (unterminated)
        starts[lines] = *n_bytes;
    diff_hint_large(starts, static_cast<size_t>(lines + 1) * sizeof(int32_t));
    *newlines = starts;
    *n_lines = static_cast<int32_t>(lines);
}

// Runs the program and fills the record; every failure the user must be
// told of ends in *problem, a side that changed while it was compared in
// *changed (0 left, 1 right).
// Measures a record's texts on a thread of its own while the output is
// read and parsed; stopped and joined however the run ends.
struct measuring_t {
    std::atomic<bool> stop{false};
    std::thread thread;
    ~measuring_t() { join(true); }
    void join(bool stopping)
    {
        if (stopping)
            stop = true;
        if (thread.joinable())
            thread.join();
    }
};

// The pieces a big pair is cut into (none when it is not cut): both sides
// are read whole first, for the cut needs both texts. A binary side, a side
// that changed, and a text that did not become UTF-8 are not cut.
std::vector<diff_piece_t> plan_split(feed_t *feeds, std::string *problem)
{
    for (int i = 0; i < 2; i++)
        if (feeds[i].handed || feeds[i].bytes == NULL)
            return {};
    const int32_t n = diff_split_pieces_for(feeds[0].size, feeds[1].size);
    if (n < 2)
        return {};
    // Both sides at once: the right on a thread of its own, the left here.
    std::string right_problem;
    std::exception_ptr right_error;
    const auto read_all = [](feed_t *fe, std::string *why) {
        while (fe->got < fe->size && why->empty() && !diff_run_cancelled() && !fe->changed)
            if (!read_more(fe, why))
                break;
        // What was read is ready to be handed on, cut or not; its lines are
        // found when it is kept, while the programs run.
        fe->pub_ready = fe->ready;
        fe->pub_got = fe->got;
    };
    std::thread right;
    try {
        right = std::thread([&] {
            try {
                read_all(&feeds[1], &right_problem);
            } catch (...) {
                right_error = std::current_exception();
            }
        });
    } catch (const std::system_error &) {
        read_all(&feeds[1], &right_problem);
    }
    try {
        read_all(&feeds[0], problem);
    } catch (...) {
        if (right.joinable())
            right.join();
        throw;
    }
    if (right.joinable())
        right.join();
    if (right_error)
        std::rethrow_exception(right_error);
    if (problem->empty())
        *problem = right_problem;
    bool cut = true;
    for (int i = 0; i < 2; i++)
        cut = cut && feeds[i].decided && !feeds[i].info.binary && !feeds[i].info.too_big && !feeds[i].changed;
    if (!cut || !problem->empty() || diff_run_cancelled())
        return {};
    return diff_split_plan(std::string_view(feeds[0].bytes, static_cast<size_t>(feeds[0].size)),
                           std::string_view(feeds[1].bytes, static_cast<size_t>(feeds[1].size)), n);
}

// The file of a folder that a comparison of the folder with a file means:
// the one of the file's own name.
std::string file_inside(const std::string &folder, const std::string &file)
{
    const size_t slash = file.find_last_of('/');
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    return folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + name;
}

void run_comparison(diff_file_t *f, const std::string &p1, const std::string &p2, const diff_opts_t &o,
                    std::string *problem, int *changed, diff_widths_t *widths)
{
    // A bare "-" is standard input, read once into a private copy.
    diff_input_t in1, in2;
    if (!diff_input_resolve(p1, &in1, problem) || !diff_input_resolve(p2, &in2, problem))
        return;
    const bool keep_right = o.ignore_case || o.ignore_all_space || o.ignore_space_changes
                         || o.ignore_blank_lines || o.ignore_line_endings;
    feed_t feeds[2];
    feeds[0].shown = p1;
    feeds[1].shown = p2;
    feeds[1].side = 1;
    feeds[0].is_left = true;
    feeds[1].keep = keep_right;
    for (auto &fe : feeds)
        fe.fixed = o.encoding[0] != '\0' ? o.encoding : NULL;
    std::string too_big, right_too_big;
    std::string in1_inside; // the file compared for a folder on the left
    if (in1.is_dir && !in2.is_dir) {
        // A folder on the left stands for its file of the right file's name,
        // as the program takes it (and as a folder on the right does).
        if (p2 == "-") {
            *problem = p1 + ": " + std::strerror(EISDIR);
            return;
        }
        in1_inside = file_inside(in1.path, p2);
        if (!diff_input_resolve(in1_inside, &in1, problem))
            return;
        if (!in1.exists || in1.is_dir) {
            *problem = in1_inside + ": " + std::strerror(in1.exists ? EISDIR : ENOENT);
            return;
        }
        feeds[0].shown = in1_inside;
    }
    bool ok = open_feed(in1, true, true, &feeds[0], problem, &too_big);
    std::string in2_inside; // the file compared for a folder on the right
    if (ok && in2.is_dir && p1 == "-") {
        *problem = p2 + ": " + std::strerror(EISDIR);
        ok = false;
    } else if (ok && in2.is_dir) {
        // A folder on the right stands for its file of the left file's name,
        // as the program takes it; the program can't do that for "-".
        std::string inside = file_inside(in2.path, p1);
        in2_inside = inside;
        ok = diff_input_resolve(inside, &in2, problem);
        if (ok && (!in2.exists || in2.is_dir)) {
            *problem = inside + ": " + std::strerror(in2.exists ? EISDIR : ENOENT);
            ok = false;
        }
    }
    // The right file is read here too, so that its encoding is known and
    // the program compares what was read; without an ignore option its
    // text is given back as it is handed on.
    if (ok)
        ok = open_feed(in2, false, true, &feeds[1], problem, &right_too_big);
    if (!ok) {
        for (int i = 0; i < 2; i++)
            if (feeds[i].changed && *changed < 0)
                *changed = i;
        return;
    }

    // Without an ignore option a big pair may be cut into pieces compared at once.
    diff_split_run_t split;
    if (!keep_right)
        split.pieces = plan_split(feeds, problem);
    const bool splitting = split.pieces.size() >= 2;

    // What each side is to the program: the loader's pipe or the file itself,
    // as standard input (left) and descriptor 3 (right); else its name.
    auto source = [](const feed_t &fe) { return fe.handed ? fe.file : fe.child_end; };
    const int src1 = source(feeds[0]), src2 = source(feeds[1]);
    diff_reader_t reader;
    const std::string given1 = src1 >= 0 ? "-" : in1.path, given2 = src2 >= 0 ? "/dev/fd/3" : in2.path;
    // What the program says of them names what the user named.
    reader.program_names[0] = given1;
    reader.program_names[1] = given2;
    reader.user_names[0] = in1_inside.empty() ? p1 : in1_inside;
    reader.user_names[1] = in2_inside.empty() ? p2 : in2_inside;
    // The reading starts now, and runs while the program computes.
    for (auto &fe : feeds) {
        if (fe.wake[1] < 0)
            continue;
        if (fe.decided) {
            fe.read_done = true;
            continue;
        }
        try {
            fe.reader = std::thread(read_rest, &fe);
        } catch (const std::system_error &) {
            fe.unpaced = true; // no thread to give: read here, then handed on
            read_rest(&fe);
        }
    }
    int rc = splitting ? diff_split_start(&split, std::string_view(feeds[0].bytes, static_cast<size_t>(feeds[0].size)),
                                          std::string_view(feeds[1].bytes, static_cast<size_t>(feeds[1].size)), o,
                                          reader)
                       : start_diff(given1.c_str(), given2.c_str(), &o, src1, src2, &reader);
    for (auto &fe : feeds)
        close_fd(&fe.child_end);
    if (rc != 0) {
        for (auto &fe : feeds) {
            close_fd(&fe.pipe);
            finish_reading(&fe, problem);
        }
    } else if (splitting) {
        // The texts are the record's once every piece has them; the right
        // one, not kept, goes before the left one's index is made.
        diff_split_wait_fed(&split);
        for (auto &fe : feeds) {
            close_fd(&fe.pipe);
            finish_reading(&fe, problem);
        }
        // As for one run: a side that changed ends the pieces' work.
        if (feeds[0].changed || feeds[1].changed)
            diff_split_stop(&split);
        if (!feeds[1].keep)
            free_bytes(&feeds[1]);
    } else {
        // A write to a program that has stopped reading must not end us.
        sigset_t pipe_set, old_mask;
        sigemptyset(&pipe_set);
        sigaddset(&pipe_set, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        const bool was_pending = sigismember(&pending, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask);
        pump(feeds, 2, &reader, false);
        // A program that stopped reading early has its verdict; a binary one
        // needs none of the text, so the rest is not read.
        bool verdict_only = false;
        if (feeds[0].stopped || feeds[1].stopped) {
            pump(feeds, 2, &reader, true);
            std::string_view out = reader.buf;
            verdict_only = diff_is_binary_message(out.substr(0, out.find('\n')));
        }
        for (auto &fe : feeds)
            close_fd(&fe.pipe);
        sigpending(&pending);
        if (!was_pending && sigismember(&pending, SIGPIPE)) {
            timespec zero = {0, 0};
            sigtimedwait(&pipe_set, NULL, &zero);
        }
        pthread_sigmask(SIG_SETMASK, &old_mask, NULL);
        for (auto &fe : feeds) {
            finish_reading(&fe, problem, verdict_only);
            if (verdict_only)
                free_bytes(&fe);
        }
        // A side that changed leaves nothing to show but that it changed:
        // the program's work on what happened to be read is not waited for.
        if ((feeds[0].changed || feeds[1].changed) && reader.child_pid > 0)
            kill(-reader.child_pid, SIGKILL);
    }
    for (int i = 0; i < 2; i++) {
        diff_text_info_t &info = i == 0 ? f->left_text : f->right_text;
        info = feeds[i].info;
        info.eol = diff_eol_kind(feeds[i].eol);
    }
    keep_text(&feeds[0], &f->bytes, &f->n_bytes, &f->newlines, &f->n_newlines);
    keep_text(&feeds[1], &f->right_bytes, &f->n_right_bytes, &f->right_newlines, &f->n_right_lines);

    if (rc != 0) {
        std::fprintf(stderr, "%s: %s: %s\n", "load_diff", ql_escaped_text(g_program).c_str(), std::strerror(rc));
        f->outcome = DIFF_OUTCOME_MISSING;
        f->message = g_program + ": " + std::strerror(rc);
        return;
    }
    // The texts are measured while the program computes and its output
    // is parsed, never after it.
    measuring_t measuring;
    if (f->bytes != NULL && problem->empty()) {
        const int32_t tab_width = ql_prefs_get_tab_width();
        measuring.thread = std::thread([f, tab_width, widths, &measuring] {
            try {
                diff_measure_texts(f, tab_width, &measuring.stop, widths);
            } catch (const std::bad_alloc &) {
                widths->done = false; // measured when asked
            }
        });
        reader.tab_width = tab_width; // the differences' texts as they are read
    }
    if (splitting) {
        diff_split_parse(&split, f, &reader);
    } else {
        load_diff(f, &reader);
        diff_reader_drain(&reader);
    }
    measuring.join(diff_run_cancelled());
    widths->widest_change = reader.widest_change;
    int status = 0;
    bool exited = splitting ? diff_split_wait(&split, &status) : wait_diff(reader.child_pid, &status);
    reader.child_pid = -1;
    // What the program read itself is checked once it has ended.
    for (auto &fe : feeds)
        if (fe.handed)
            check_unchanged(&fe);
    for (int i = 0; i < 2; i++)
        if (feeds[i].changed && *changed < 0)
            *changed = i;
    f->exit_status = exited ? WEXITSTATUS(status) : -1;
    set_outcome(f, &reader, exited, f->exit_status);
    if (f->outcome == DIFF_OUTCOME_OK && f->n_diffs == 0 && (f->left_text.binary || f->right_text.binary))
        f->outcome = DIFF_OUTCOME_BINARY_SAME;
    if ((feeds[0].binary || feeds[1].binary) && exited && f->exit_status == 1
        && f->outcome != DIFF_OUTCOME_BINARY) {
        // A binary file is never shown as text, whatever the program made
        // of it: the files differ.
        begin_record(f);
        f->f1_path = p1;
        f->f2_path = p2;
        f->exit_status = 1;
        f->outcome = DIFF_OUTCOME_BINARY;
    }
    if (f->outcome == DIFF_OUTCOME_BINARY) {
        // The program saw "-" and "/dev/fd/3"; the user gave names.
        f->message.clear();
        diff_keep_message(&f->message, "Binary files " + p1 + " and " + p2 + " differ");
    } else if (!too_big.empty()) {
        *problem = too_big;
    }
    if (f->outcome == DIFF_OUTCOME_BINARY || f->outcome == DIFF_OUTCOME_BINARY_SAME) {
        // Binary files are never shown as text, nor told as text: what an
        // encoding or a line end would be in a binary side is noise. When
        // neither side is known binary, the program's verdict stands for both.
        diff_drop_texts(f);
        const bool either = f->left_text.binary || f->right_text.binary;
        for (diff_text_info_t *info : {&f->left_text, &f->right_text})
            if (info->binary || !either) {
                *info = diff_text_info_t{};
                info->binary = true;
            }
    }
    const bool ignoring = o.ignore_case || o.ignore_all_space || o.ignore_space_changes || o.ignore_blank_lines
                       || o.ignore_line_endings;
    f->encoding_only = f->outcome == DIFF_OUTCOME_OK && f->n_diffs == 0 && !ignoring
                    && (f->left_text.encoding != f->right_text.encoding
                        || f->left_text.charset != f->right_text.charset
                        || f->left_text.raw_hash != f->right_text.raw_hash);
}

} // namespace

bool diff_is_binary_message(std::string_view s)
{
    const std::string_view head = "Binary files ", tail = " differ";
    return s.size() > head.size() + tail.size() && s.substr(0, head.size()) == head
        && s.substr(s.size() - tail.size()) == tail;
}

diff_reader_t::~diff_reader_t()
{
    if (out_fd >= 0)
        close(out_fd);
    if (err_fd >= 0)
        close(err_fd);
    if (child_pid > 0) {
        kill(-child_pid, SIGKILL);
        int status;
        wait_diff(child_pid, &status);
    }
    try {
        diff_reader_end_err(this);
    } catch (const std::bad_alloc &) {
        // Out of memory on the way out: the rest of a line is not worth more.
    }
}

int diff_start_program(const char *f1, const char *f2, const diff_opts_t *opts, int in_fd, int fd3, pid_t group,
                       diff_reader_t *r)
{
    return start_diff(f1, f2, opts, in_fd, fd3, r, group);
}

bool diff_wait_named_program(pid_t pid, int *status)
{
    return wait_diff(pid, status);
}

void diff_set_test_point(diff_test_point_fn fn)
{
    g_test_point = fn;
}

void diff_test_point(const char *point, int side, const char *path)
{
    if (g_test_point)
        g_test_point(point, side, path);
}

void diff_file(const char *f1, const char *f2, diff_file_t *out_file, const diff_opts_t *opts)
{
    QL_ASSERT(f1 != NULL);
    QL_ASSERT(f2 != NULL);
    QL_ASSERT(out_file != NULL);
    QL_ASSERT(opts != NULL);
    diff_opts_t o = *opts;
    diff_file_t *f = out_file;
    std::string p1, p2;
    bool began = false, no_memory = false;
    diff_widths_t widths;
    try {
        // Copies first: the arguments may point into the record being cleared.
        p1 = f1;
        p2 = f2;
        begin_record(f);
        f->f1_path = p1;
        f->f2_path = p2;
        QL_ASSERT(f->diffs == NULL);

        diff_run_begin();
        began = true;
        // A cancel that came just before the run began still counts.
        diff_progress_catch_up_cancel();
        std::string problem;
        int changed = -1;
        run_comparison(f, p1, p2, o, &problem, &changed, &widths);
        if (diff_run_cancelled()) {
            f->outcome = DIFF_OUTCOME_CANCELLED;
            f->message = "The comparison was cancelled.";
        } else if (changed >= 0) {
            // Nothing read is the file's content: none of it is shown.
            const std::string &name = changed == 0 ? p1 : p2;
            std::fprintf(stderr, "%s: %s changed while it was compared\n", "load_file",
                         ql_escaped_text(name).c_str());
            begin_record(f);
            f->f1_path = p1;
            f->f2_path = p2;
            f->outcome = DIFF_OUTCOME_CHANGED;
            f->message = changed == 0 ? "The left file changed while it was compared"
                                      : "The right file changed while it was compared";
        } else if (!problem.empty()) {
            std::fprintf(stderr, "%s: %s\n", "load_file", ql_escaped_text(problem).c_str());
            f->outcome = DIFF_OUTCOME_FAILED;
            f->message.clear();
            diff_keep_message(&f->message, problem);
        }
    } catch (const std::bad_alloc &) {
        // Everything the run opened or started has gone with it; what it
        // filled goes now, and the room it held is there for what follows.
        no_memory = true;
        diff_record_release(f);
    }
    if (no_memory) {
        const bool cancelled = began && diff_run_cancelled();
        diff_record_out_of_memory(f, std::move(p1), std::move(p2));
        if (cancelled) {
            f->outcome = DIFF_OUTCOME_CANCELLED;
            f->message = "The comparison was cancelled.";
        } else {
            std::fprintf(stderr, "%s: %s\n", "load_file", DIFF_NO_MEMORY);
        }
    }
    if (began)
        diff_run_end();
    f->opts = o;
    diff_layout(f);
    if (f->outcome == DIFF_OUTCOME_OK && !no_memory)
        diff_take_widths(f, widths);
}

void diff_build_from_text(diff_file_t *f, std::string_view left_bytes, std::string_view diff_output,
                          const diff_opts_t *opts)
{
    QL_ASSERT(f != NULL);
    QL_ASSERT(opts != NULL);
    diff_opts_t o = *opts;
    begin_record(f);
    if (!left_bytes.empty() && static_cast<long long>(left_bytes.size()) <= DIFF_MAX_BYTES) {
        f->bytes = static_cast<char *>(diff_calloc(left_bytes.size() + 1, 1));
        if (f->bytes == NULL)
            diff_out_of_memory();
        diff_hint_large(f->bytes, left_bytes.size() + 1);
        std::memcpy(f->bytes, left_bytes.data(), left_bytes.size());
        f->n_bytes = static_cast<int32_t>(left_bytes.size() + 1);
        diff_index_lines(f);
    }
    diff_reader_t reader;
    reader.from_text = true;
    reader.text = diff_output;
    load_diff(f, &reader);
    set_outcome(f, &reader, true, 0);
    f->opts = o;
    diff_layout(f);
}

bool diff_is_supported()
{
    struct stat st;
    return stat(g_program.c_str(), &st) == 0;
}

void diff_set_program(const char *path)
{
    g_program = path != NULL ? path : DEFAULT_PROGRAM;
}

const char *diff_get_program()
{
    return g_program.c_str();
}
