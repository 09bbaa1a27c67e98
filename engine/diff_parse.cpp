// Reading the diff program's normal output: one line at a time with a
// look-ahead of one line, change commands and their body lines turned into
// differences of the comparison record.
#define QL_ASSERT_SOURCE "diff"
#include "diff.h"
#include "diff_private.h"
#include "diff_background.h"

#include "ql_assert.h"
#include "ql_escape.h"
#include "ql_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string line;   // the current output line, reused for every line read by copy
const char *g_cur = NULL; // the current line: in line, or in place in the reader's buffer
size_t g_cur_len = 0;     // its length
int g_gotone = 0;   // set by the first line ever read
int g_pushback = 0; // set while the current line is pushed back
diff_exit_fn g_exit = std::exit;

constexpr size_t READ_CHUNK = 65536;

void write_all(int fd, const char *s, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, s, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        s += w;
        n -= static_cast<size_t>(w);
    }
}


// Waits until one of the pipes has something and reads it. Returns false
// when the standard output is at its end.
bool fill(diff_reader_t *p, bool keep_output)
{
    while (p->out_fd >= 0 || p->err_fd >= 0) {
        pollfd fds[2];
        nfds_t n = 0;
        if (p->out_fd >= 0)
            fds[n++] = {p->out_fd, POLLIN, 0};
        if (p->err_fd >= 0)
            fds[n++] = {p->err_fd, POLLIN, 0};
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR)
                continue;
            perror("poll() failed");
            // Without poll, fall back to reading the output alone.
            if (p->err_fd >= 0) {
                close(p->err_fd);
                p->err_fd = -1;
            }
            continue;
        }
        bool got_output = false;
        for (nfds_t i = 0; i < n; i++) {
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            char chunk[READ_CHUNK];
            ssize_t r = read(fds[i].fd, chunk, sizeof chunk);
            if (r < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            bool is_out = fds[i].fd == p->out_fd;
            if (r <= 0) {
                if (r < 0)
                    perror("read() failed");
                close(fds[i].fd);
                (is_out ? p->out_fd : p->err_fd) = -1;
                if (!is_out)
                    diff_reader_end_err(p);
                if (is_out)
                    return false;
                continue;
            }
            if (is_out) {
                if (keep_output)
                    p->buf.append(chunk, static_cast<size_t>(r));
                got_output = true;
            } else {
                diff_reader_take_err(p, chunk, static_cast<size_t>(r));
            }
        }
        if (got_output)
            return true;
        if (p->out_fd < 0)
            return false;
    }
    return false;
}

const char *next_from_text(diff_reader_t *p)
{
    if (p->text_pos >= p->text.size())
        return NULL;
    std::string_view rest = p->text.substr(p->text_pos);
    size_t nl = rest.find('\n');
    if (nl == std::string_view::npos) {
        line.assign(rest);
        p->text_pos = p->text.size();
    } else {
        line.assign(rest.substr(0, nl));
        p->text_pos += nl + 1;
    }
    return line.c_str();
}

const char *next_from_pipe(diff_reader_t *p)
{
    for (;;) {
        const char *base = p->buf.data();
        size_t end = p->buf.size();
        if (p->scan_pos < p->buf_pos)
            p->scan_pos = p->buf_pos;
        const void *nl = std::memchr(base + p->scan_pos, '\n', end - p->scan_pos);
        if (nl != NULL) {
            size_t at = static_cast<size_t>(static_cast<const char *>(nl) - base);
            if (p->buf_pos == 0 && at > (1u << 20)) {
                // A very long line: hand the buffer over rather than copy it.
                std::string rest = p->buf.substr(at + 1);
                line.swap(p->buf);
                line.resize(at);
                p->buf = std::move(rest);
                p->buf_pos = p->scan_pos = 0;
                return line.c_str();
            }
            // In place: the newline becomes the terminator; the buffer keeps
            // the line until the next read.
            char *start = p->buf.data() + p->buf_pos;
            start[at - p->buf_pos] = '\0';
            g_cur_len = at - p->buf_pos;
            p->buf_pos = at + 1;
            p->scan_pos = p->buf_pos;
            return start;
        }
        p->scan_pos = end;
        // Drop what was returned before reading more.
        if (p->buf_pos > 0) {
            p->buf.erase(0, p->buf_pos);
            p->scan_pos -= p->buf_pos;
            p->buf_pos = 0;
        }
        if (!fill(p, true)) {
            if (p->buf.empty())
                return NULL;
            line.swap(p->buf);
            p->buf.clear();
            p->buf_pos = p->scan_pos = 0;
            return line.c_str();
        }
    }
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One of the four command forms, read the way "%d" and "%c" read: 'd' is a
// number (leading white space and a sign allowed), 'c' any one character,
// ',' itself. Returns true when every field is filled; numbers that do not
// fit 32 bits set *too_big.
bool match_form(const char *s, const char *form, long long *nums, char *letter, bool *too_big)
{
    int n_nums = 0;
    for (const char *k = form; *k; k++) {
        if (*k == 'd') {
            while (is_space(*s))
                s++;
            bool neg = false;
            if (*s == '+' || *s == '-')
                neg = *s++ == '-';
            if (!is_digit(*s))
                return false;
            long long v = 0;
            bool big = false;
            for (; is_digit(*s); s++) {
                if (v <= 10000000000LL)
                    v = v * 10 + (*s - '0');
                else
                    big = true;
            }
            v = neg ? -v : v;
            if (big || v > INT32_MAX || v < INT32_MIN)
                *too_big = true;
            nums[n_nums++] = v;
        } else if (*k == 'c') {
            if (*s == '\0')
                return false;
            *letter = *s++;
        } else if (*s++ != *k) {
            return false;
        }
    }
    return true;
}

// A number of one to nine digits, as the diff program writes them.
bool quick_number(const char **s, long long *v)
{
    const char *p = *s;
    long long n = 0;
    while (is_digit(*p) && p - *s < 10)
        n = n * 10 + (*p++ - '0');
    if (p == *s || p - *s > 9)
        return false;
    *s = p;
    *v = n;
    return true;
}

// A command exactly as the diff program writes it (numbers of at most nine
// digits, one of its three letters, nothing after), read in one pass. The
// four forms read such a line the same way; any other line is left to them.
bool quick_command(const char *s, long long *l1, long long *l2, char *letter, long long *r1, long long *r2)
{
    if (!quick_number(&s, l1))
        return false;
    *l2 = *l1;
    if (*s == ',' && (++s, !quick_number(&s, l2)))
        return false;
    if (*s != 'a' && *s != 'c' && *s != 'd')
        return false;
    *letter = *s++;
    if (!quick_number(&s, r1))
        return false;
    *r2 = *r1;
    if (*s == ',' && (++s, !quick_number(&s, r2)))
        return false;
    return *s == '\0';
}

// The difference being read: its numbers, and its right texts (in the
// store) and left lines until it is complete.
struct building_t {
    int32_t tab_width = 0; // > 0: the right texts are measured as they are read
    int64_t widest = 0;
    bool current = false; // a difference is being read
    diff_t d{};
    std::vector<char *> changes;
    std::vector<int32_t> deletes;
};

// Copies a counted array into the store with a spare slot, zero; none when
// empty, as a grown array would be.
template <typename T>
T *store_array(diff_store_t *s, const std::vector<T> &v, int32_t *n, int32_t *n_alloc)
{
    *n = static_cast<int32_t>(v.size());
    *n_alloc = v.empty() ? 0 : *n + 1;
    if (v.empty())
        return NULL;
    T *a = static_cast<T *>(diff_store_alloc(s, sizeof(T) * (v.size() + 1), alignof(T)));
    std::memcpy(a, v.data(), sizeof(T) * v.size());
    a[v.size()] = T{};
    return a;
}

// Attaches the difference being read, if any, to the record: its arrays
// move into the record's store.
void attach_current(diff_file_t *f, building_t *b)
{
    if (!b->current)
        return;
    diff_t d = b->d;
    if (b->tab_width > 0)
        for (const char *text : b->changes)
            b->widest = std::max(b->widest, text_columns(text, size_t(diff_stored_length(text)), b->tab_width));
    d.changes = store_array(f->store, b->changes, &d.n_changes, &d.n_changes_alloc);
    d.deletes = store_array(f->store, b->deletes, &d.n_deletes, &d.n_deletes_alloc);
    diff_append(f, d);
    b->current = false;
    b->changes.clear();
    b->deletes.clear();
}

// Where the left lines of the last difference read end: a new command must
// start there or later, so that every difference gets its rows.
long long left_end(const diff_file_t *f, const building_t *b)
{
    const diff_t *d = b->current ? &b->d : f->n_diffs > 0 ? &f->diffs[f->n_diffs - 1] : NULL;
    if (d == NULL)
        return -1;
    return static_cast<long long>(d->f1_line_start) + d->f1_n_lines;
}

// Reads one change command. On success the difference being read is
// attached and a new one takes its place. A line that fits no form, or whose
// numbers do not fit the left file or the command before, is reported and
// leaves the difference being read as it was.
bool handle_diff_change_command(diff_file_t *f, building_t *b, const char *s, const diff_reader_t *p)
{
    static const struct {
        const char *form;
        bool left_range, right_range;
    } forms[] = {
        {"d,dcd,d", true, true},
        {"dcd,d", false, true},
        {"d,dcd", true, false},
        {"dcd", false, false},
    };
    long long nums[4];
    char letter = 0;
    bool too_big = false;
    long long l1 = 0, l2 = 0, r1 = 0, r2 = 0;
    bool matched = quick_command(s, &l1, &l2, &letter, &r1, &r2);
    for (const auto &fm : forms) {
        if (matched)
            break;
        too_big = false;
        if (!match_form(s, fm.form, nums, &letter, &too_big))
            continue;
        int i = 0;
        l1 = nums[i++];
        l2 = fm.left_range ? nums[i++] : l1;
        r1 = nums[i++];
        r2 = fm.right_range ? nums[i++] : r1;
        matched = true;
        break;
    }
    if (!matched) {
        std::fprintf(stderr, "%s: __%s__\n", "handle_diff_change_command", ql_escaped_text(s).c_str());
        return false;
    }

    int type = letter == 'a' ? DIFF_ADDED : letter == 'd' ? DIFF_REMOVED
             : letter == 'c' ? DIFF_CHANGED : DIFF_NONE;
    if (type != DIFF_NONE) {
        // A piece's numbers count from the piece's first lines.
        l1 += p->left_shift;
        l2 += p->left_shift;
        r1 += p->right_shift;
        r2 += p->right_shift;
        long long n = f->n_newlines;
        long long start = l1 - 1, count = l2 - l1 + 1;
        bool fits = !too_big && count >= 1 && r2 - r1 + 1 >= 1 && r1 - 1 >= -1
                 && start >= (type == DIFF_ADDED ? -1 : 0) && start + count <= n
                 && (type != DIFF_ADDED || count == 1) && start >= left_end(f, b);
        if (!fits) {
            std::fprintf(stderr, "%s: OUT OF RANGE: %s\n", "handle_diff_change_command",
                         ql_escaped_text(s).c_str());
            return false;
        }
    } else {
        // The process ends on this letter; its numbers are never used.
        l1 = l2 = r1 = r2 = 0;
    }

    attach_current(f, b);
    b->current = true;
    diff_t *cur = &b->d;
    *cur = diff_t{};
    cur->f1_line_start = static_cast<int32_t>(l1 - 1);
    cur->f1_n_lines = static_cast<int32_t>(l2 - l1 + 1);
    cur->f2_line_start = static_cast<int32_t>(r1 - 1);
    cur->f2_n_lines = static_cast<int32_t>(r2 - r1 + 1);
    handle_diff_set_type(cur, letter);
    QL_ASSERT(cur->f1_line_start >= -1);
    return true;
}

void note_unexpected(diff_reader_t *p, const char *s)
{
    if (!p->got_unexpected)
        diff_keep_message(&p->first_unexpected, s);
    p->got_unexpected = true;
}

void unexpected(diff_reader_t *p, const char *s)
{
    const std::string named = diff_reader_named(p, s);
    std::fprintf(stderr, "%s: UNEXPECTED TOKEN: %s\n", "load_diff", ql_escaped_text(named).c_str());
    note_unexpected(p, named.c_str());
}

} // namespace

void diff_keep_message(std::string *out, std::string_view s)
{
    static constexpr std::string_view cut_mark = "...";
    if (out->size() >= DIFF_MESSAGE_MAX)
        return;
    size_t room = DIFF_MESSAGE_MAX - out->size();
    if (s.size() <= room) {
        out->append(s);
        return;
    }
    out->append(ql_cut_utf8(s, room > cut_mark.size() ? room - cut_mark.size() : 0));
    out->append(cut_mark);
}

namespace {

// One line of the program's standard error (with its newline, if it had
// one), or a piece of an over-long one.
void pass_err(diff_reader_t *p, std::string_view piece)
{
    // Passed on as text, with the user's names: what the program says of a
    // name must not drive the terminal, and "/dev/fd/3" is no name the user
    // knows.
    const std::string named = diff_reader_named(p, piece);
    const std::string shown = ql_escaped_text(named, true);
    write_all(STDERR_FILENO, shown.data(), shown.size());
    if (p->err_line_done)
        return;
    const size_t nl = named.find('\n');
    diff_keep_message(&p->err_first_line, std::string_view(named).substr(0, nl));
    // A line longer than is kept is done once it has been cut.
    if (nl != std::string::npos || p->err_first_line.size() >= DIFF_MESSAGE_MAX)
        p->err_line_done = true;
}

// The most of a line held back before it is passed on as it is.
constexpr size_t ERR_LINE_HOLD = 65536;

} // namespace

void diff_reader_take_err(diff_reader_t *p, const char *s, size_t n)
{
    p->err_pending.append(s, n);
    size_t from = 0;
    for (;;) {
        const size_t nl = p->err_pending.find('\n', from);
        if (nl == std::string::npos)
            break;
        pass_err(p, std::string_view(p->err_pending).substr(from, nl + 1 - from));
        from = nl + 1;
    }
    p->err_pending.erase(0, from);
    if (p->err_pending.size() >= ERR_LINE_HOLD) {
        pass_err(p, p->err_pending);
        p->err_pending.clear();
    }
}

void diff_reader_end_err(diff_reader_t *p)
{
    if (!p->err_pending.empty())
        pass_err(p, p->err_pending);
    p->err_pending.clear();
}

void diff_reader_take_ready(diff_reader_t *p, int *fd, bool is_out)
{
    char chunk[65536];
    const ssize_t n = read(*fd, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n <= 0) {
        close(*fd);
        *fd = -1;
        if (!is_out)
            diff_reader_end_err(p);
        return;
    }
    if (is_out)
        p->buf.append(chunk, static_cast<size_t>(n));
    else
        diff_reader_take_err(p, chunk, static_cast<size_t>(n));
}

const char *next_diff_line(diff_reader_t *p)
{
    QL_ASSERT(p != NULL);
    if (g_pushback) {
        QL_ASSERT(g_gotone != 0);
        g_pushback = 0;
        return g_cur;
    }
    line.clear();
    g_cur_len = SIZE_MAX;
    const char *s = p->from_text ? next_from_text(p) : next_from_pipe(p);
    if (s != NULL) {
        g_gotone = 1;
        diff_progress_output_line();
        if (g_cur_len == SIZE_MAX) // read into line
            g_cur_len = line.size();
    }
    g_cur = s;
    return s;
}

void pushback_diff_line()
{
    QL_ASSERT(g_pushback == 0);
    QL_ASSERT(g_gotone != 0);
    g_pushback = 1;
}

void diff_reader_drain(diff_reader_t *p)
{
    g_cur = NULL;
    g_cur_len = 0;
    p->buf.clear();
    p->buf_pos = p->scan_pos = 0;
    if (p->from_text) {
        p->text_pos = p->text.size();
        return;
    }
    while (p->out_fd >= 0 || p->err_fd >= 0)
        fill(p, false);
}

void load_diff(diff_file_t *f, diff_reader_t *p)
{
    QL_ASSERT(f->diffs == NULL || p->left_shift > 0);
    g_pushback = 0;
    if (f->store == NULL)
        f->store = diff_store_new();
    building_t b;
    b.tab_width = p->tab_width;
    const char *s;
    bool stop = false;
    while (!stop && (s = next_diff_line(p)) != NULL) {
        if (!is_digit(s[0])) {
            // The binary verdict, as the whole output, is no fault to tell.
            if (f->n_diffs == 0 && !b.current && !p->got_unexpected && diff_is_binary_message(s)) {
                note_unexpected(p, diff_reader_named(p, s).c_str());
                p->binary_verdict = true;
            } else {
                unexpected(p, s);
            }
            break;
        }
        if (!handle_diff_change_command(f, &b, s, p)) {
            note_unexpected(p, s);
            // Its body lines belong to no difference: pass over them.
            while ((s = next_diff_line(p)) != NULL) {
                if (is_digit(s[0])) {
                    pushback_diff_line();
                    break;
                }
            }
            continue;
        }

        diff_t *d = &b.d;
        int32_t k = 0; // left lines of the block seen so far
        bool got_separator = false;
        if (d->type == DIFF_NONE) {
            std::fprintf(stderr, "%s: UNKNOWN DIFF TYPE!\n", "load_diff");
            if (g_exit == std::exit && diff_progress_defer_exit(1)) {
                // A run away from the window's thread: the process ends
                // there once this run has stopped.
                b.current = false;
                break;
            }
            if (g_exit == std::exit) {
                // The program is not left behind unwaited.
                for (int fd : {p->out_fd, p->err_fd})
                    if (fd >= 0)
                        close(fd);
                if (p->child_pid > 0)
                    while (waitpid(p->child_pid, NULL, 0) < 0 && errno == EINTR) {
                    }
                std::exit(1);
            }
            g_exit(1);
            // A driver's handler returned: the command goes, reading stops.
            b.current = false;
            break;
        }
        while ((s = next_diff_line(p)) != NULL) {
            if (is_digit(s[0])) {
                pushback_diff_line();
                break;
            }
            if (s[0] == '\\') {
                // The "No newline at end of file" note: not content. After a
                // right line it tells the right file ends without a newline.
                if (d->type == DIFF_ADDED || (d->type == DIFF_CHANGED && got_separator))
                    f->right_unterminated = 1;
                continue;
            }
            if (d->type == DIFF_ADDED) {
                b.changes.push_back(diff_store_text(f->store, s, g_cur_len));
            } else if (d->type == DIFF_CHANGED && got_separator) {
                if (s[0] == '-') {
                    unexpected(p, s);
                    stop = true;
                    break;
                }
                b.changes.push_back(diff_store_text(f->store, s, g_cur_len));
            } else if (d->type == DIFF_CHANGED && s[0] == '-') {
                got_separator = true;
            } else {
                // A left line of a removal, or before the separator of a change.
                if (s[0] != '<' || k >= d->f1_n_lines) {
                    unexpected(p, s);
                    stop = true;
                    break;
                }
                b.deletes.push_back(d->f1_line_start + k);
                k++;
            }
        }
    }
    attach_current(f, &b);
    if (b.tab_width > 0)
        p->widest_change = b.widest;
    diff_trim(f);
    // A very long line's room goes back; ordinary lines keep theirs.
    if (line.capacity() > (1u << 20))
        std::string().swap(line);
}

void diff_set_exit(diff_exit_fn fn)
{
    g_exit = fn != NULL ? fn : std::exit;
}
