// Running one comparison: loading and indexing the left file, starting the
// diff program as a child process with its output on pipes, parsing what it
// writes, and telling how its run ended.
#define QL_ASSERT_SOURCE "diff"
#include "diff.h"
#include "diff_private.h"

#include "ql_assert.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

namespace {

constexpr const char *DEFAULT_PROGRAM = "/usr/bin/diff";
std::string g_program = DEFAULT_PROGRAM;

// The left file's size plus its extra zero byte must fit a signed 32-bit count.
constexpr long long MAX_LEFT_SIZE = 2147483646LL;

// Private copies of inputs that can be read only once (pipes and FIFOs, as
// from a shell's process substitution), by the name the user gave. A later
// comparison of the same name compares the same copy again.
std::vector<std::pair<std::string, std::string>> g_copies;

void remove_copies()
{
    for (const auto &c : g_copies)
        unlink(c.second.c_str());
    g_copies.clear();
}

// The path to give the loader and the diff program for a user's path.
std::string stable_path(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode))
        return path;
    for (const auto &c : g_copies)
        if (c.first == path)
            return c.second;

    const char *dir = getenv("TMPDIR");
    std::string tmpl = std::string(dir && *dir ? dir : "/tmp") + "/qlview-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int out = mkostemp(name.data(), O_CLOEXEC); // mode 0600
    if (out < 0) {
        perror("mkstemp() failed");
        return path;
    }
    int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = in >= 0;
    if (!ok)
        perror("open() failed");
    char chunk[65536];
    while (ok) {
        ssize_t r = read(in, chunk, sizeof chunk);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            perror("read() failed");
            ok = false;
        }
        if (r <= 0)
            break;
        for (ssize_t done = 0; ok && done < r;) {
            ssize_t w = write(out, chunk + done, static_cast<size_t>(r - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0) {
                perror("write() failed");
                ok = false;
            } else {
                done += w;
            }
        }
    }
    if (in >= 0)
        close(in);
    close(out);
    if (!ok) {
        unlink(name.data());
        return path;
    }
    if (g_copies.empty())
        std::atexit(remove_copies);
    g_copies.emplace_back(path, name.data());
    return name.data();
}

// Reads the left file with one read into f->bytes and indexes it. Every
// failure leaves the left side without lines. A directory on the left is
// told in *problem: the comparison then shows nothing of it.
void load_file(diff_file_t *f, const char *path, std::string *problem)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        perror("open() failed");
        return;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        *problem = std::string(path) + ": " + std::strerror(EISDIR);
        std::fprintf(stderr, "%s: %s\n", "load_file", problem->c_str());
        close(fd);
        return;
    }
    off_t size = lseek(fd, 0, SEEK_END);
    if (size < 0) {
        perror("lseek() failed");
        close(fd);
        return;
    }
    if (size == 0) {
        close(fd);
        return;
    }
    if (size > MAX_LEFT_SIZE) {
        std::fprintf(stderr, "%s: %s is %lld bytes, more than the %lld bytes a comparison can hold\n",
                     "load_file", path, static_cast<long long>(size), MAX_LEFT_SIZE);
        close(fd);
        return;
    }
    f->bytes = static_cast<char *>(std::calloc(static_cast<size_t>(size) + 1, 1));
    if (f->bytes == NULL) {
        perror("malloc() failed");
        close(fd);
        return;
    }
    f->n_bytes = static_cast<int32_t>(size + 1);
    ssize_t got = -1;
    if (lseek(fd, 0, SEEK_SET) == 0) {
        do {
            got = read(fd, f->bytes, static_cast<size_t>(f->n_bytes));
        } while (got < 0 && errno == EINTR);
    }
    close(fd);
    if (got < 0) {
        perror("read() failed");
        return;
    }
    if (got != size) {
        std::fprintf(stderr, "%s: bytes_read(%lu) != file_end(%lld)\n", "load_file",
                     static_cast<unsigned long>(got), static_cast<long long>(size));
        return;
    }
    QL_ASSERT(f->bytes != NULL);
    QL_ASSERT(f->newlines == NULL);
    diff_index_lines(f);
}

// Starts the diff program with its output and standard error on pipes and
// its standard input on /dev/null. Returns the spawn error (0 on success).
int start_diff(const char *f1, const char *f2, const diff_opts_t *opts, diff_reader_t *r)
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
    argv.push_back("--");
    argv.push_back(f1);
    argv.push_back(f2);
    argv.push_back(NULL);

    int out[2], err[2];
    const int *p = pipe2(out, O_CLOEXEC) == 0 && pipe2(err, O_CLOEXEC) == 0 ? out : NULL;
    QL_ASSERT(p != NULL);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&fa, err[1], STDERR_FILENO);
    // Whatever else this process has open stays out of the child.
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, g_program.c_str(), &fa, NULL, const_cast<char *const *>(argv.data()),
                         environ);
    posix_spawn_file_actions_destroy(&fa);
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
    return 0;
}

bool is_binary_message(const std::string &s)
{
    const std::string head = "Binary files ", tail = " differ";
    return s.size() > head.size() + tail.size() && s.compare(0, head.size(), head) == 0
        && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// How a run ended, from the program's exit and what the parser met.
void set_outcome(diff_file_t *f, const diff_reader_t *p, bool exited, int status)
{
    f->message = !p->err_first_line.empty() ? p->err_first_line : p->first_unexpected;
    if (exited && p->got_unexpected && is_binary_message(p->first_unexpected))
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

} // namespace

void diff_file(const char *f1, const char *f2, diff_file_t *out_file, const diff_opts_t *opts)
{
    QL_ASSERT(f1 != NULL);
    QL_ASSERT(f2 != NULL);
    QL_ASSERT(out_file != NULL);
    QL_ASSERT(opts != NULL);
    // Copies first: the arguments may point into the record being cleared.
    diff_opts_t o = *opts;
    std::string p1 = f1, p2 = f2;
    diff_file_t *f = out_file;
    begin_record(f);
    f->f1_path = p1;
    f->f2_path = p2;

    // A bare "-" would be the program's standard input, not the file.
    std::string s1 = stable_path(p1 == "-" ? "./-" : p1), s2 = stable_path(p2 == "-" ? "./-" : p2);
    // The program starts first and compares while the left file loads; its
    // output waits in the pipe until the parser reads it.
    QL_ASSERT(f->diffs == NULL);
    diff_reader_t reader;
    int rc = start_diff(s1.c_str(), s2.c_str(), &o, &reader);
    std::string problem;
    load_file(f, s1.c_str(), &problem);
    if (rc != 0) {
        std::fprintf(stderr, "%s: %s: %s\n", "load_diff", g_program.c_str(), std::strerror(rc));
        f->outcome = DIFF_OUTCOME_MISSING;
        f->message = g_program + ": " + std::strerror(rc);
    } else {
        load_diff(f, &reader);
        diff_reader_drain(&reader);
        int status = 0;
        pid_t w;
        do {
            w = waitpid(reader.child_pid, &status, 0);
        } while (w < 0 && errno == EINTR);
        bool exited = w > 0 && WIFEXITED(status);
        f->exit_status = exited ? WEXITSTATUS(status) : -1;
        set_outcome(f, &reader, exited, f->exit_status);
        if (!problem.empty()) {
            f->outcome = DIFF_OUTCOME_FAILED;
            f->message = problem;
        }
    }
    f->opts = o;
    diff_layout(f);
}

void diff_build_from_text(diff_file_t *f, std::string_view left_bytes, std::string_view diff_output,
                          const diff_opts_t *opts)
{
    QL_ASSERT(f != NULL);
    QL_ASSERT(opts != NULL);
    diff_opts_t o = *opts;
    begin_record(f);
    if (!left_bytes.empty() && static_cast<long long>(left_bytes.size()) <= MAX_LEFT_SIZE) {
        f->bytes = static_cast<char *>(std::calloc(left_bytes.size() + 1, 1));
        QL_ASSERT(f->bytes != NULL);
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
