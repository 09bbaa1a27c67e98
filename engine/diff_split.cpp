// Splitting a big pair at anchor lines and running the diff program on its
// pieces at once; see diff_split.h.
#define QL_ASSERT_SOURCE "diff"
#include "diff_split.h"

#include "ql_prefs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <system_error>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<int32_t> g_split_pieces{0};     // for tests: pieces whatever the processors; 0: as they allow
std::atomic<int64_t> g_split_min_bytes{-1}; // for tests: the threshold; -1: DIFF_SPLIT_MIN_BYTES

// The processors this process may run on.
int32_t processors()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, static_cast<int32_t>(std::thread::hardware_concurrency()));
}

// A fast hash of a line's bytes, eight at a time.
uint64_t line_hash(const char *s, size_t n)
{
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xFF51AFD7ED558CCDull);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, s + i, 8);
        h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 29;
    }
    if (i < n) {
        uint64_t w = 0;
        std::memcpy(&w, s + i, n - i);
        h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 29;
    }
    h ^= h >> 32;
    return h;
}

// A line of the left text near a place where the pair is to be cut.
struct candidate_t {
    std::string_view text; // without its newline
    uint64_t hash;
    int32_t point;         // the cut it is a candidate for (1..n-1)
    int64_t left_off;      // where it starts in the left text
    int64_t right_off = -1;
    int32_t left_line = 0, right_line = 0;
    int64_t n_left = 0, n_right = 0;
};

// Where each candidate occurs in one chunk of one text.
struct chunk_count_t {
    int32_t lines = 0;               // lines that start in the chunk
    bool has_nul = false;            // a zero byte in it
    std::vector<int32_t> count;      // per candidate
    std::vector<int64_t> off;        // its last place there
    std::vector<int32_t> local_line; // its line counted from the chunk's first
};

// The small table of candidates, by hash, with a filter on line lengths.
struct cand_table_t {
    std::vector<int32_t> slots; // candidate index + 1; 0: empty
    uint64_t mask = 0;
    uint64_t lengths[16] = {};  // bit (length % 1024) set for a candidate's length
    bool maybe_length(size_t n) const { return (lengths[(n >> 6) & 15] >> (n & 63)) & 1; }
};

void count_chunk(std::string_view text, int64_t from, int64_t to, const std::vector<candidate_t> &cands,
                 const cand_table_t &table, chunk_count_t *out)
{
    out->count.assign(cands.size(), 0);
    out->off.assign(cands.size(), -1);
    out->local_line.assign(cands.size(), 0);
    const char *base = text.data();
    out->has_nul = to > from && std::memchr(base + from, '\0', static_cast<size_t>(to - from)) != NULL;
    int64_t at = from;
    int32_t line = 0;
    while (at < to) {
        const void *nl = std::memchr(base + at, '\n', static_cast<size_t>(static_cast<int64_t>(text.size()) - at));
        const int64_t end = nl ? static_cast<const char *>(nl) - base : static_cast<int64_t>(text.size());
        const size_t n = static_cast<size_t>(end - at);
        if (table.maybe_length(n)) {
            const uint64_t h = line_hash(base + at, n);
            for (uint64_t s = h & table.mask; table.slots[s] != 0; s = (s + 1) & table.mask) {
                const size_t c = static_cast<size_t>(table.slots[s] - 1);
                if (cands[c].hash == h && cands[c].text == std::string_view(base + at, n)) {
                    out->count[c]++;
                    out->off[c] = at;
                    out->local_line[c] = line;
                    break;
                }
            }
        }
        line++;
        at = end + 1;
    }
    out->lines = line;
}

// The start of the line that holds byte pos (a line start itself stays).
int64_t line_start_at(std::string_view text, int64_t pos)
{
    if (pos <= 0)
        return 0;
    const size_t nl = text.rfind('\n', static_cast<size_t>(pos - 1));
    return nl == std::string_view::npos ? 0 : static_cast<int64_t>(nl) + 1;
}

// Chunk boundaries of a text at line starts, n chunks (some may be empty).
std::vector<int64_t> chunk_bounds(std::string_view text, int32_t n)
{
    std::vector<int64_t> b(static_cast<size_t>(n) + 1);
    const int64_t size = static_cast<int64_t>(text.size());
    for (int32_t i = 0; i <= n; i++)
        b[static_cast<size_t>(i)] = i == n ? size : line_start_at(text, size * i / n);
    for (size_t i = 1; i < b.size(); i++)
        b[i] = std::max(b[i], b[i - 1]);
    return b;
}

// Counts every candidate in both texts, in one pass over their lines spread
// over threads; fills n_left, n_right and the places of each. False when a
// text holds a zero byte: the program would take a piece that begins near
// it for binary, though not the whole file.
bool count_candidates(std::string_view left, std::string_view right, std::vector<candidate_t> *cands,
                      int32_t n_threads)
{
    cand_table_t table;
    size_t room = 16;
    while (room < cands->size() * 4)
        room *= 2;
    table.slots.assign(room, 0);
    table.mask = room - 1;
    for (size_t c = 0; c < cands->size(); c++) {
        const candidate_t &k = (*cands)[c];
        const size_t n = k.text.size();
        table.lengths[(n >> 6) & 15] |= uint64_t{1} << (n & 63);
        uint64_t s = k.hash & table.mask;
        bool same = false;
        for (; table.slots[s] != 0; s = (s + 1) & table.mask)
            if ((*cands)[static_cast<size_t>(table.slots[s] - 1)].text == k.text)
                same = true;
        if (!same) // the same text twice is no anchor anyway: its first stands for both
            table.slots[s] = static_cast<int32_t>(c + 1);
    }
    const std::string_view sides[2] = {left, right};
    std::vector<int64_t> bounds[2] = {chunk_bounds(left, n_threads), chunk_bounds(right, n_threads)};
    std::vector<chunk_count_t> counts[2];
    counts[0].resize(static_cast<size_t>(n_threads));
    counts[1].resize(static_cast<size_t>(n_threads));
    {
        const auto count = [&](int32_t t) {
            for (int side = 0; side < 2; side++)
                count_chunk(sides[side], bounds[side][static_cast<size_t>(t)], bounds[side][static_cast<size_t>(t) + 1],
                            *cands, table, &counts[side][static_cast<size_t>(t)]);
        };
        std::vector<std::thread> threads;
        int32_t t = 1;
        try {
            for (; t < n_threads; t++)
                threads.emplace_back(count, t);
        } catch (const std::system_error &) {
            // No more threads: the rest is counted here.
        }
        for (int32_t rest = t; rest < n_threads; rest++)
            count(rest);
        count(0);
        for (auto &th : threads)
            th.join();
    }
    for (int side = 0; side < 2; side++) {
        int32_t line_base = 0;
        for (const chunk_count_t &cc : counts[side]) {
            for (size_t c = 0; c < cands->size(); c++) {
                if (cc.count[c] == 0)
                    continue;
                candidate_t &k = (*cands)[c];
                (side == 0 ? k.n_left : k.n_right) += cc.count[c];
                if (side == 0)
                    k.left_line = line_base + cc.local_line[c];
                else {
                    k.right_off = cc.off[c];
                    k.right_line = line_base + cc.local_line[c];
                }
            }
            line_base += cc.lines;
            if (cc.has_nul)
                return false;
        }
    }
    return true;
}

// The longest run of candidates whose right places increase (they come in
// increasing left places): patience sorting, as patience diff keeps its
// unique lines.
std::vector<size_t> increasing_run(const std::vector<candidate_t> &u)
{
    std::vector<size_t> tails, prev(u.size(), SIZE_MAX);
    for (size_t i = 0; i < u.size(); i++) {
        auto it = std::lower_bound(tails.begin(), tails.end(), u[i].right_off,
                                   [&u](size_t t, int64_t off) { return u[t].right_off < off; });
        if (it != tails.begin())
            prev[i] = *(it - 1);
        if (it == tails.end())
            tails.push_back(i);
        else
            *it = i;
    }
    std::vector<size_t> run;
    for (size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = prev[i])
        run.push_back(i);
    std::reverse(run.begin(), run.end());
    return run;
}

// How many lines near each cut are looked at.
constexpr int32_t CANDIDATES_PER_CUT = 48;

} // namespace

// One piece's program: its pipes, the thread that feeds it and keeps its
// output, and how it ended.
struct diff_split_piece_run_t {
    diff_piece_t piece{};
    diff_reader_t reader;
    pid_t pid = -1;
    bool reaped = false;
    bool exited = false;
    int status = 0;
    int to_left = -1, to_right = -1; // our ends of the pipes of its two sides
    std::thread worker;
};

namespace {

void close_fd(int *fd)
{
    if (*fd >= 0)
        close(*fd);
    *fd = -1;
}

// Writes what the pipe takes now of a side; closes it once all is written
// or the program wants no more.
void feed_some(int *fd, const char *bytes, int64_t size, int64_t *sent)
{
    const size_t want = static_cast<size_t>(std::min<int64_t>(size - *sent, 1 << 20));
    ssize_t w = want == 0 ? 0 : write(*fd, bytes + *sent, want);
    if (w < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (w < 0) { // the program closed its end (EPIPE): it wants no more
        close_fd(fd);
        return;
    }
    *sent += w;
    if (*sent == size)
        close_fd(fd);
}

void tell_fed(diff_split_run_t *run)
{
    {
        std::lock_guard<std::mutex> lock(run->fed_lock);
        run->n_fed++;
    }
    run->fed_cv.notify_all();
}

// The thread of one piece: hands its two sides on and keeps what the
// program writes, until its output and standard error end or the run is
// cancelled.
void piece_worker(diff_split_run_t *run, diff_split_piece_run_t *pr, std::string_view left, std::string_view right)
{
    // A write to a program that has stopped reading must not end us; what
    // such a write raises on this thread goes with the thread.
    sigset_t pipe_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, NULL);
    const char *lbytes = left.data() + pr->piece.left_from, *rbytes = right.data() + pr->piece.right_from;
    const int64_t lsize = pr->piece.left_to - pr->piece.left_from, rsize = pr->piece.right_to - pr->piece.right_from;
    int64_t lsent = 0, rsent = 0;
    bool fed = false;
    diff_reader_t *r = &pr->reader;
    try {
        for (;;) {
            if (!fed && pr->to_left < 0 && pr->to_right < 0) {
                fed = true;
                tell_fed(run);
            }
            pollfd fds[5];
            int kind[5];
            nfds_t n = 0;
            if (pr->to_left >= 0) {
                kind[n] = 0;
                fds[n++] = {pr->to_left, POLLOUT, 0};
            }
            if (pr->to_right >= 0) {
                kind[n] = 1;
                fds[n++] = {pr->to_right, POLLOUT, 0};
            }
            if (r->out_fd >= 0) {
                kind[n] = 2;
                fds[n++] = {r->out_fd, POLLIN, 0};
            }
            if (r->err_fd >= 0) {
                kind[n] = 3;
                fds[n++] = {r->err_fd, POLLIN, 0};
            }
            if (n == 0)
                break;
            kind[n] = 4;
            fds[n++] = {diff_run_wake_fd(), POLLIN, 0};
            if (poll(fds, n, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (diff_run_cancelled())
                break;
            for (nfds_t i = 0; i + 1 < n; i++) {
                if (fds[i].revents == 0)
                    continue;
                switch (kind[i]) {
                case 0: feed_some(&pr->to_left, lbytes, lsize, &lsent); break;
                case 1: feed_some(&pr->to_right, rbytes, rsize, &rsent); break;
                case 2: diff_reader_take_ready(r, &r->out_fd, true); break;
                default: diff_reader_take_ready(r, &r->err_fd, false); break;
                }
            }
        }
    } catch (const std::bad_alloc &) {
        run->no_memory = true;
    }
    close_fd(&pr->to_left);
    close_fd(&pr->to_right);
    if (!fed)
        tell_fed(run);
}

void reap(diff_split_run_t *run, diff_split_piece_run_t *pr)
{
    if (pr->reaped || pr->pid <= 0)
        return;
    int st = 0;
    if (pr->pid == run->group) {
        pr->exited = diff_wait_named_program(pr->pid, &st);
        run->leader_reaped = true;
    } else {
        pid_t w;
        do {
            w = waitpid(pr->pid, &st, 0);
        } while (w < 0 && errno == EINTR);
        pr->exited = w > 0 && WIFEXITED(st);
    }
    pr->status = pr->exited ? WEXITSTATUS(st) : -1;
    pr->reaped = true;
}

// Every piece's program ended and waited for; the leader, whose number names
// the group a cancel kills, last.
void reap_all(diff_split_run_t *run)
{
    for (auto &pr : run->runs)
        if (pr->pid != run->group)
            reap(run, pr.get());
    for (auto &pr : run->runs)
        reap(run, pr.get());
}

} // namespace

void diff_set_split(int32_t pieces, int64_t min_bytes)
{
    g_split_pieces = std::max(0, pieces);
    g_split_min_bytes = min_bytes;
}

int32_t diff_split_pieces_for(int64_t left_bytes, int64_t right_bytes)
{
    if (!ql_prefs_get_split_big_pairs())
        return 1;
    const int64_t min_bytes = g_split_min_bytes >= 0 ? g_split_min_bytes.load() : DIFF_SPLIT_MIN_BYTES;
    const int64_t total = left_bytes + right_bytes;
    if (left_bytes <= 0 || right_bytes <= 0 || total < min_bytes)
        return 1;
    if (g_split_pieces > 0)
        return g_split_pieces;
    // Two processors gain little over one run once the texts must be read
    // whole before any program starts; three and more gain.
    const int32_t cpus = processors();
    if (cpus < 3)
        return 1;
    const int64_t by_size = std::max<int64_t>(1, total / DIFF_SPLIT_PIECE_BYTES);
    return static_cast<int32_t>(std::min<int64_t>({cpus, DIFF_SPLIT_MAX_PIECES, by_size}));
}

std::vector<diff_piece_t> diff_split_plan(std::string_view left, std::string_view right, int32_t n_pieces)
{
    const int64_t lsize = static_cast<int64_t>(left.size()), rsize = static_cast<int64_t>(right.size());
    std::vector<diff_piece_t> whole = {{0, lsize, 0, rsize, 0, 0}};
    if (n_pieces < 2 || lsize == 0 || rsize == 0)
        return whole;
    // The lines that follow each even cut of the left text, each ended by a
    // newline (an anchor starts a piece that follows a whole line).
    std::vector<candidate_t> cands;
    for (int32_t k = 1; k < n_pieces; k++) {
        // The first line that starts at or after the even cut; a text of
        // fewer bytes than pieces has its first cuts on its first byte,
        // where no piece can start.
        int64_t at = lsize * k / n_pieces;
        if (at == 0 || left[static_cast<size_t>(at) - 1] != '\n') {
            const size_t nl = left.find('\n', static_cast<size_t>(at));
            at = nl == std::string_view::npos ? lsize : static_cast<int64_t>(nl) + 1;
        }
        for (int32_t i = 0; i < CANDIDATES_PER_CUT && at < lsize; i++) {
            const size_t nl = left.find('\n', static_cast<size_t>(at));
            if (nl == std::string_view::npos)
                break;
            const std::string_view text = left.substr(static_cast<size_t>(at), nl - static_cast<size_t>(at));
            cands.push_back({text, line_hash(text.data(), text.size()), k, at});
            at = static_cast<int64_t>(nl) + 1;
        }
    }
    if (cands.empty())
        return whole;
    if (!count_candidates(left, right, &cands, std::min<int32_t>(processors(), DIFF_SPLIT_MAX_PIECES)))
        return whole;
    std::vector<candidate_t> unique;
    for (const candidate_t &k : cands)
        if (k.n_left == 1 && k.n_right == 1 && k.right_off > 0)
            unique.push_back(k);
    std::stable_sort(unique.begin(), unique.end(),
                     [](const candidate_t &a, const candidate_t &b) { return a.left_off < b.left_off; });
    const std::vector<size_t> run = increasing_run(unique);
    // Per cut, of the anchors kept, the one nearest its even place on the right.
    std::vector<const candidate_t *> chosen(static_cast<size_t>(n_pieces), nullptr);
    for (size_t i : run) {
        const candidate_t &k = unique[i];
        const int64_t want = rsize * k.point / n_pieces;
        const candidate_t *&c = chosen[static_cast<size_t>(k.point)];
        if (c == nullptr || std::llabs(k.right_off - want) < std::llabs(c->right_off - want))
            c = &k;
    }
    std::vector<diff_piece_t> pieces;
    diff_piece_t cur{0, 0, 0, 0, 0, 0};
    for (int32_t k = 1; k < n_pieces; k++) {
        const candidate_t *c = chosen[static_cast<size_t>(k)];
        if (c == nullptr || c->left_off <= cur.left_from || c->right_off <= cur.right_from)
            continue;
        cur.left_to = c->left_off;
        cur.right_to = c->right_off;
        pieces.push_back(cur);
        cur = {c->left_off, 0, c->right_off, 0, c->left_line, c->right_line};
    }
    if (pieces.empty())
        return whole;
    cur.left_to = lsize;
    cur.right_to = rsize;
    pieces.push_back(cur);
    return pieces;
}

diff_split_run_t::diff_split_run_t() = default;

diff_split_run_t::~diff_split_run_t()
{
    // Whatever still runs ends now: the group at once, and each piece by its
    // own number in case it had not joined the group yet.
    bool running = false;
    for (auto &pr : runs)
        if (pr->pid > 0 && !pr->reaped) {
            running = true;
            kill(pr->pid, SIGKILL);
        }
    if (running && group > 0 && !leader_reaped)
        kill(-group, SIGKILL);
    for (auto &pr : runs)
        if (pr->worker.joinable())
            pr->worker.join();
    reap_all(this);
}

int diff_split_start(diff_split_run_t *run, std::string_view left, std::string_view right, const diff_opts_t &o,
                     const diff_reader_t &names)
{
    for (const diff_piece_t &piece : run->pieces) {
        if (diff_run_cancelled())
            break;
        auto pr = std::make_unique<diff_split_piece_run_t>();
        pr->piece = piece;
        for (int i = 0; i < 2; i++) {
            pr->reader.program_names[i] = names.program_names[i];
            pr->reader.user_names[i] = names.user_names[i];
        }
        int lp[2], rp[2];
        // Out of descriptors: the run ends as one out of room.
        if (pipe2(lp, O_CLOEXEC) != 0)
            diff_out_of_memory();
        if (pipe2(rp, O_CLOEXEC) != 0) {
            close(lp[0]);
            close(lp[1]);
            diff_out_of_memory();
        }
        for (int w : {lp[1], rp[1]}) {
            fcntl(w, F_SETFL, fcntl(w, F_GETFL) | O_NONBLOCK);
            fcntl(w, F_SETPIPE_SZ, 1 << 20);
        }
        pr->to_left = lp[1];
        pr->to_right = rp[1];
        const int rc = diff_start_program("-", "/dev/fd/3", &o, lp[0], rp[0], run->group, &pr->reader);
        close(lp[0]);
        close(rp[0]);
        if (rc != 0) {
            // No comparison: the pieces started end, and nothing reads the texts any more.
            close_fd(&pr->to_left);
            close_fd(&pr->to_right);
            if (run->group > 0)
                kill(-run->group, SIGKILL);
            for (auto &started : run->runs) {
                kill(started->pid, SIGKILL);
                started->worker.join();
            }
            return rc;
        }
        pr->pid = pr->reader.child_pid;
        pr->reader.child_pid = -1; // waited for here, not by the reader
        if (run->group <= 0)
            run->group = pr->pid;
        diff_split_piece_run_t *p = pr.get();
        run->runs.push_back(std::move(pr));
        try {
            p->worker = std::thread(piece_worker, run, p, left, right);
        } catch (const std::system_error &) {
            // No thread to feed it: the run ends as one out of room (the
            // record's release ends every piece).
            close_fd(&p->to_left);
            close_fd(&p->to_right);
            tell_fed(run);
            diff_out_of_memory();
        }
    }
    if (diff_run_cancelled() && run->group > 0) {
        // A piece started after the cancel killed the group is killed too.
        for (auto &pr : run->runs)
            kill(pr->pid, SIGKILL);
    }
    return 0;
}

void diff_split_wait_fed(diff_split_run_t *run)
{
    std::unique_lock<std::mutex> lock(run->fed_lock);
    run->fed_cv.wait(lock, [run] { return run->n_fed >= static_cast<int32_t>(run->runs.size()); });
}

void diff_split_parse(diff_split_run_t *run, diff_file_t *f, diff_reader_t *summary)
{
    for (auto &pr : run->runs) {
        if (pr->worker.joinable())
            pr->worker.join();
        if (run->no_memory)
            diff_out_of_memory();
        if (diff_run_cancelled())
            return;
        diff_reader_t *r = &pr->reader;
        if (!summary->got_unexpected) {
            // One run stops reading at a line that is no difference; so do the pieces.
            r->left_shift = pr->piece.left_line;
            r->right_shift = pr->piece.right_line;
            load_diff(f, r);
        }
        diff_reader_drain(r);
        std::string().swap(r->buf);
        if (summary->err_first_line.empty())
            summary->err_first_line = r->err_first_line;
        if (r->got_unexpected && !summary->got_unexpected) {
            summary->got_unexpected = true;
            summary->first_unexpected = r->first_unexpected;
        }
    }
}

void diff_split_stop(diff_split_run_t *run)
{
    // Not reaped yet, so each number is still its piece's.
    for (auto &pr : run->runs)
        if (pr->pid > 0 && !pr->reaped)
            kill(pr->pid, SIGKILL);
    if (run->group > 0 && !run->leader_reaped)
        kill(-run->group, SIGKILL);
}

bool diff_split_wait(diff_split_run_t *run, int *status)
{
    for (auto &pr : run->runs)
        if (pr->worker.joinable())
            pr->worker.join();
    if (diff_run_cancelled())
        for (auto &pr : run->runs)
            if (!pr->reaped)
                kill(pr->pid, SIGKILL);
    reap_all(run);
    bool exited = true;
    int highest = 0;
    for (auto &pr : run->runs) {
        exited = exited && pr->exited;
        highest = std::max(highest, pr->status);
    }
    *status = W_EXITCODE(highest, 0); // as waitpid tells it
    return exited;
}
