// End-to-end speed and memory: qlview in picture mode on the 1 000 000-line
// pair of the engine benchmark, on an empty file against the big pair's left
// file (every line added, as for a new file), and on two one-line files, and
// the diff program alone on the big and the added pair, each several times.
// Prints the medians side by side with qlview's own peak resident memory,
// and the three targets:
//   open(1M) - open(tiny) <= 1.5 x diff alone
//   peak(1M) <= peak(tiny) + 1.5 x the left file's size
//   open(added) - open(tiny) <= 2 x diff alone on the added pair
//
//   e2e_bench [--runs N] [--lines N] [--dir DIR]
// The pair is written by gen_pair into DIR (default $TMPDIR/ql-e2e) once.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <csignal>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>
#include <vector>

#include "vm_hwm.h"

namespace {

struct Sample {
    double seconds = 0;
    long max_rss_kib = 0;
    int status = -1;
    bool own = false; // max_rss_kib is the program's alone, read at its exit
};

// Runs argv with standard output to out_path (or /dev/null) and standard
// error to err_path; times it from start to end and takes its peak memory.
// wait4's figure also covers the children the program waited for (qlview's
// diff program), so with own_peak the child is traced to its exit, where
// its own high-water mark is read before its memory goes.
Sample run(const std::vector<std::string> &argv, const std::vector<std::string> &env,
           const char *out_path, const char *err_path, bool own_peak = false)
{
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (own_peak) // where tracing is not allowed, wait4's figure stands
            ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        int in = open("/dev/null", O_RDONLY);
        int out = open(out_path ? out_path : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path ? err_path : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (const auto &e : env)
            putenv(const_cast<char *>(e.c_str()));
        std::vector<char *> args;
        for (const auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    Sample s;
    int st = 0;
    struct rusage ru {};
    long own = -1;
    for (;;) {
        if (pid < 0 || wait4(pid, &st, 0, &ru) != pid)
            return s;
        if (!WIFSTOPPED(st))
            break;
        int sig = WSTOPSIG(st);
        if (sig == SIGTRAP && (st >> 16) == PTRACE_EVENT_EXIT) {
            own = vm_hwm_kib(pid);
            sig = 0;
        } else if (sig == SIGTRAP && own == -1) { // the stop after exec: watch for the exit
            ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void *>(PTRACE_O_TRACEEXIT));
            own = -2;
            sig = 0;
        }
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void *>(static_cast<long>(sig)));
    }
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    s.own = own >= 0;
    s.max_rss_kib = s.own ? own : ru.ru_maxrss;
    s.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return s;
}

template <typename T> T median(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? T() : v[v.size() / 2];
}

struct Series {
    const char *name;
    std::vector<double> seconds;
    std::vector<long> rss;
    bool failed = false;
    bool with_children = false; // a peak also counted the program's children
};

long long file_size(const std::string &p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

std::string first_line(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "r");
    char buf[4096] = "";
    if (f) {
        if (!std::fgets(buf, sizeof buf, f))
            buf[0] = '\0';
        std::fclose(f);
    }
    buf[std::strcspn(buf, "\n")] = '\0';
    return buf;
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 5;
    long long lines = 1000000;
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/ql-e2e";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--runs"))
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--lines"))
            lines = std::atoll(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--dir"))
            dir = argv[i + 1];
    }
    mkdir(dir.c_str(), 0755);

    // The big pair, written by gen_pair in its own process.
    std::string paths = dir + "/paths.txt";
    Sample g = run({QL_GEN_PAIR_PATH, std::to_string(lines), dir}, {}, paths.c_str(), nullptr);
    if (g.status != 0) {
        std::fprintf(stderr, "e2e_bench: gen_pair failed (%d)\n", g.status);
        return 1;
    }
    std::string left, right; // the two lines gen_pair printed
    if (FILE *f = std::fopen(paths.c_str(), "r")) {
        char buf[4096];
        for (std::string *p : {&left, &right})
            if (std::fgets(buf, sizeof buf, f))
                *p = std::string(buf, std::strcspn(buf, "\n"));
        std::fclose(f);
    }
    if (file_size(left) < 0 || file_size(right) < 0) {
        std::fprintf(stderr, "e2e_bench: gen_pair wrote no pair into %s\n", dir.c_str());
        return 1;
    }
    std::string tiny_left = dir + "/tiny-left.txt", tiny_right = dir + "/tiny-right.txt";
    std::string empty = dir + "/empty.txt";
    if (FILE *f = std::fopen(empty.c_str(), "w"))
        std::fclose(f);
    if (FILE *f = std::fopen(tiny_left.c_str(), "w")) {
        std::fputs("one line\n", f);
        std::fclose(f);
    }
    if (FILE *f = std::fopen(tiny_right.c_str(), "w")) {
        std::fputs("one line, changed\n", f);
        std::fclose(f);
    }

    // A store of its own, so that no run reads or writes the user's.
    std::string config = dir + "/config";
    mkdir(config.c_str(), 0755);
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + config, "QT_QPA_PLATFORM=offscreen"};
    std::string png = dir + "/e2e.png", err = dir + "/qlview-stderr.txt";

    Series big{"qlview --snapshot, 1M-line pair", {}, {}};
    Series tiny{"qlview --snapshot, one-line pair", {}, {}};
    Series diff{"/usr/bin/diff -N alone, 1M pair", {}, {}};
    Series added{"qlview --snapshot, empty vs 1M lines", {}, {}};
    Series diff_added{"/usr/bin/diff -N alone, empty vs 1M", {}, {}};
    for (int r = 0; r < runs; r++) {
        struct Job {
            Series *series;
            std::vector<std::string> argv;
            const std::vector<std::string> *env;
            const char *err;
        } jobs[] = {
            {&tiny, {QL_QLVIEW_PATH, "--snapshot=" + png, tiny_left, tiny_right}, &env, err.c_str()},
            {&big, {QL_QLVIEW_PATH, "--snapshot=" + png, left, right}, &env, err.c_str()},
            {&diff, {"/usr/bin/diff", "-N", "--", left, right}, &env, nullptr},
            {&added, {QL_QLVIEW_PATH, "--snapshot=" + png, empty, left}, &env, err.c_str()},
            {&diff_added, {"/usr/bin/diff", "-N", "--", empty, left}, &env, nullptr},
        };
        for (auto &j : jobs) {
            const bool is_diff = j.series == &diff || j.series == &diff_added;
            Sample s = run(j.argv, *j.env, nullptr, j.err, !is_diff);
            // diff exits 1 when the files differ.
            bool ok = is_diff ? s.status == 1 : s.status == 0;
            if (!ok && !j.series->failed) {
                std::fprintf(stderr, "e2e_bench: %s ended with status %d%s%s\n", j.series->name,
                             s.status, j.err ? ": " : "", j.err ? first_line(j.err).c_str() : "");
                j.series->failed = true;
            }
            j.series->with_children |= !is_diff && !s.own;
            j.series->seconds.push_back(s.seconds);
            j.series->rss.push_back(s.max_rss_kib);
        }
    }

    long long left_bytes = file_size(left);
    std::printf("e2e_bench: %lld-line pair, left file %.1f MiB, %d runs each (medians)\n", lines,
                static_cast<double>(left_bytes) / (1 << 20), runs);
    std::printf("%-36s %10s %14s\n", "", "seconds", "peak RSS MiB");
    // qlview's peak is its own (not its diff program's); diff's is wait4's.
    for (const Series *s : {&big, &tiny, &diff, &added, &diff_added})
        std::printf("%-36s %10.3f %14.1f%s%s\n", s->name, median(s->seconds),
                    static_cast<double>(median(s->rss)) / 1024, s->failed ? "  (FAILED)" : "",
                    s->with_children ? "  (with its diff program: no tracing here)" : "");

    double open_cost = median(big.seconds) - median(tiny.seconds);
    double time_limit = 1.5 * median(diff.seconds);
    double peak = static_cast<double>(median(big.rss)) * 1024;
    double peak_limit = static_cast<double>(median(tiny.rss)) * 1024 + 1.5 * static_cast<double>(left_bytes);
    double added_cost = median(added.seconds) - median(tiny.seconds);
    double added_limit = 2.0 * median(diff_added.seconds);
    bool time_ok = open_cost <= time_limit, mem_ok = peak <= peak_limit;
    bool added_ok = added_cost <= added_limit;
    std::printf("open(1M) - open(tiny) = %.3f s   target <= 1.5 x diff = %.3f s   %s\n", open_cost,
                time_limit, time_ok ? "met" : "MISSED");
    std::printf("peak(1M) = %.1f MiB   target <= peak(tiny) + 1.5 x left = %.1f MiB   %s\n",
                peak / (1 << 20), peak_limit / (1 << 20), mem_ok ? "met" : "MISSED");
    std::printf("open(added) - open(tiny) = %.3f s   target <= 2 x diff on it = %.3f s   %s\n",
                added_cost, added_limit, added_ok ? "met" : "MISSED");
    return big.failed || tiny.failed || diff.failed || added.failed || diff_added.failed ? 1 : 0;
}
