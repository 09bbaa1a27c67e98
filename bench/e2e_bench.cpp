// End-to-end speed and memory: qlview in picture mode on big pairs and on
// two one-line files, and the diff program alone on each big pair, each
// several times. Prints the medians side by side with qlview's own peak
// resident memory, each open as a ratio to the diff program alone measured
// in the same run, and each pair's targets:
//   1 000 000 lines, ~1% changed:
//     open - open(tiny) <= 1.15 x diff alone; peak <= peak(tiny) + 1.5 x left file
//   2 000 000 lines, every other one changed (1 000 000 differences):
//     open <= 1.3 x diff alone;                peak <= 1.5 x diff's peak
//   an empty file against the first pair's left file (every line added):
//     open - open(tiny) <= 2 x diff alone on it
//     with "Align similar lines in changes" on: open and peak <= 1.2 x off
//   the first pair in UTF-16LE with a byte-order mark:
//     open <= 1.5 x open of the first pair
//   10 000 000 lines, ~1% changed (only with --huge):
//     open <= 0.5 x diff alone on 8 or more processors (the pair cut into
//     pieces compared at once), else <= 1.15 x; peak <= 1.5 x left file
// A pair cut into pieces (4 MiB and more, three processors or more) holds
// its right text too while the pieces are fed: its peak is shown against
// the target and against the target plus the right file's size.
//   two binary files of --binary-mib MiB (default 1900), one byte apart at
//   the end (only with --binary):
//     open <= 1.2 x diff alone;                peak <= peak(tiny) + 64 MiB
//
//   e2e_bench [--runs N] [--lines N] [--dir DIR] [--huge] [--binary] [--binary-mib N]
// --lines sets the size of the first pair. The pairs are written by gen_pair
// into DIR (default $TMPDIR/ql-e2e) once. Every pair is also opened with the
// setting that cuts big pairs into pieces off, and that open is shown beside.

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
#include <sched.h>
#include <utility>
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

// Writes a pair with gen_pair (extra holds its switches) and returns its
// paths; empty paths on failure.
std::pair<std::string, std::string> write_pair(const std::vector<std::string> &extra, long long lines,
                                               const std::string &dir)
{
    std::string paths = dir + "/paths.txt";
    std::vector<std::string> argv = {QL_GEN_PAIR_PATH};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(std::to_string(lines));
    argv.push_back(dir);
    std::pair<std::string, std::string> p;
    if (run(argv, {}, paths.c_str(), nullptr).status != 0)
        return p;
    if (FILE *f = std::fopen(paths.c_str(), "r")) {
        char buf[4096];
        for (std::string *s : {&p.first, &p.second})
            if (std::fgets(buf, sizeof buf, f))
                *s = std::string(buf, std::strcspn(buf, "\n"));
        std::fclose(f);
    }
    return p;
}

// Writes the ASCII or UTF-8 file from as UTF-16LE with a byte-order mark.
bool write_utf16(const std::string &from, const std::string &to)
{
    FILE *in = std::fopen(from.c_str(), "rb");
    FILE *out = std::fopen(to.c_str(), "wb");
    bool ok = in && out && std::fwrite("\xff\xfe", 1, 2, out) == 2;
    std::vector<unsigned char> buf(1 << 20);
    std::vector<char> wide;
    size_t n;
    while (ok && (n = std::fread(buf.data(), 1, buf.size(), in)) > 0) {
        wide.clear();
        for (size_t i = 0; i < n; i++) { // the generated pairs are ASCII
            wide.push_back(static_cast<char>(buf[i]));
            wide.push_back('\0');
        }
        ok = std::fwrite(wide.data(), 1, wide.size(), out) == wide.size();
    }
    if (in)
        std::fclose(in);
    if (out && std::fclose(out) != 0)
        ok = false;
    return ok;
}

// Writes two binary files of mib MiB each (a NUL in every block) that
// differ only in their last byte, once: files already of that size stay.
bool write_binary_pair(const std::string &left, const std::string &right, long long mib)
{
    const long long size = mib << 20;
    if (file_size(left) == size && file_size(right) == size)
        return true;
    std::vector<char> block(1 << 20);
    unsigned x = 1;
    for (char &c : block) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>((x >> 16) % 7 == 0 ? 0 : (x >> 16));
    }
    bool ok = true;
    for (const std::string *path : {&left, &right}) {
        FILE *f = std::fopen(path->c_str(), "wb");
        ok = ok && f;
        for (long long i = 0; ok && i < mib; i++) {
            if (i == mib - 1 && path == &right)
                block.back() = static_cast<char>(block.back() ^ 1);
            ok = std::fwrite(block.data(), 1, block.size(), f) == block.size();
        }
        if (f && std::fclose(f) != 0)
            ok = false;
    }
    return ok;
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

// One big pair and what qlview must meet on it.
struct Case {
    std::string name;          // e.g. "1M-line pair"
    std::vector<std::string> gen; // gen_pair's switches
    long long lines;
    double time_factor;        // open <= time_factor x diff alone
    bool time_less_tiny;       // ... with open(tiny) taken off the open time first
    enum { LEFT_OVER_TINY, DIFF_PEAK, LEFT, NO_MEM_RULE } mem_rule;
    double mem_factor;
    std::string left{}, right{};
    Series qlview{}, diff{};
    Series unsplit{};          // qlview with big pairs not cut into pieces
    bool utf16 = false;        // the first pair in UTF-16; time against the first pair's open
    bool binary = false;       // the binary pair: peak against peak(tiny) + 64 MiB
};

int main(int argc, char **argv)
{
    int runs = 5;
    long long lines = 1000000;
    bool huge = false, binary = false;
    long long binary_mib = 1900;
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/ql-e2e";
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--huge"))
            huge = true;
        else if (!std::strcmp(argv[i], "--binary"))
            binary = true;
        else if (i + 1 < argc && !std::strcmp(argv[i], "--binary-mib"))
            binary_mib = std::max(1LL, std::atoll(argv[++i]));
        else if (i + 1 < argc && !std::strcmp(argv[i], "--runs"))
            runs = std::max(1, std::atoi(argv[++i]));
        else if (i + 1 < argc && !std::strcmp(argv[i], "--lines"))
            lines = std::atoll(argv[++i]);
        else if (i + 1 < argc && !std::strcmp(argv[i], "--dir"))
            dir = argv[++i];
    }
    mkdir(dir.c_str(), 0755);

    std::vector<Case> cases;
    cases.push_back({std::to_string(lines) + "-line pair", {}, lines, 1.15, true, Case::LEFT_OVER_TINY, 1.5});
    cases.push_back({"empty vs " + std::to_string(lines) + " lines", {}, 0, 2.0, true, Case::NO_MEM_RULE, 0});
    cases.push_back({"1M differences", {"--dense"}, 2000000, 1.3, false, Case::DIFF_PEAK, 1.5});
    {
        Case c{std::to_string(lines) + "-line pair in UTF-16", {}, lines, 1.5, false, Case::NO_MEM_RULE, 0};
        c.utf16 = true;
        cases.push_back(c);
    }
    // Pairs of 4 MiB and more are cut into pieces compared at once on three
    // processors or more, and hold the right text too while they are cut.
    cpu_set_t cpus;
    const int n_cpus = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    if (huge) {
        cases.push_back({"10M-line pair", {}, 10000000, n_cpus >= 8 ? 0.5 : 1.15, false, Case::LEFT, 1.5});
    }
    if (binary) {
        Case c{"binary pair", {}, 0, 1.2, false, Case::LEFT_OVER_TINY, 0};
        c.binary = true;
        cases.push_back(c);
    }
    std::string empty = dir + "/empty.txt";
    if (FILE *f = std::fopen(empty.c_str(), "w"))
        std::fclose(f);
    for (Case &c : cases) {
        c.qlview.name = "qlview --snapshot";
        c.diff.name = "/usr/bin/diff -N alone";
        if (c.utf16) {
            c.left = dir + "/utf16-left.txt";
            c.right = dir + "/utf16-right.txt";
            if (!write_utf16(cases[0].left, c.left) || !write_utf16(cases[0].right, c.right)) {
                std::fprintf(stderr, "e2e_bench: could not write the UTF-16 pair into %s\n", dir.c_str());
                return 1;
            }
            continue;
        }
        if (c.binary) {
            c.left = dir + "/binary-left.bin";
            c.right = dir + "/binary-right.bin";
            if (!write_binary_pair(c.left, c.right, binary_mib)) {
                std::fprintf(stderr, "e2e_bench: could not write the binary pair into %s\n", dir.c_str());
                return 1;
            }
            continue;
        }
        if (c.mem_rule == Case::NO_MEM_RULE) { // the added pair: the first pair's left file on the right
            c.left = empty;
            c.right = cases[0].left;
            continue;
        }
        auto paths = write_pair(c.gen, c.lines, dir);
        c.left = paths.first;
        c.right = paths.second;
        if (c.left.empty() || file_size(c.left) < 0 || file_size(c.right) < 0) {
            std::fprintf(stderr, "e2e_bench: gen_pair wrote no %s into %s\n", c.name.c_str(), dir.c_str());
            return 1;
        }
    }
    std::string tiny_left = dir + "/tiny-left.txt", tiny_right = dir + "/tiny-right.txt";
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

    // A second store with similar lines aligned, for the first pair.
    std::string aligned_config = dir + "/config-aligned";
    mkdir(aligned_config.c_str(), 0755);
    mkdir((aligned_config + "/quillon").c_str(), 0755);
    if (FILE *f = std::fopen((aligned_config + "/quillon/org.quillon.qlview.json").c_str(), "w")) {
        std::fputs("{\"align_similar_lines\": 1}\n", f);
        std::fclose(f);
    }
    std::vector<std::string> aligned_env = {"XDG_CONFIG_HOME=" + aligned_config, "QT_QPA_PLATFORM=offscreen"};
    Series aligned{"qlview --snapshot, lines aligned", {}, {}};

    // A third store with big pairs compared in one run.
    std::string unsplit_config = dir + "/config-unsplit";
    mkdir(unsplit_config.c_str(), 0755);
    mkdir((unsplit_config + "/quillon").c_str(), 0755);
    if (FILE *f = std::fopen((unsplit_config + "/quillon/org.quillon.qlview.json").c_str(), "w")) {
        std::fputs("{\"split_big_pairs\": 0}\n", f);
        std::fclose(f);
    }
    std::vector<std::string> unsplit_env = {"XDG_CONFIG_HOME=" + unsplit_config, "QT_QPA_PLATFORM=offscreen"};

    Series tiny{"qlview --snapshot, one-line pair", {}, {}};
    auto take = [&](Series *series, const std::vector<std::string> &args, bool is_diff,
                    const std::vector<std::string> *with_env = nullptr) {
        Sample s = run(args, with_env ? *with_env : env, nullptr, is_diff ? nullptr : err.c_str(), !is_diff);
        // diff exits 1 when the files differ.
        bool ok = is_diff ? s.status == 1 : s.status == 0;
        if (!ok && !series->failed) {
            std::fprintf(stderr, "e2e_bench: %s ended with status %d%s%s\n", series->name, s.status,
                         is_diff ? "" : ": ", is_diff ? "" : first_line(err).c_str());
            series->failed = true;
        }
        series->with_children |= !is_diff && !s.own;
        series->seconds.push_back(s.seconds);
        series->rss.push_back(s.max_rss_kib);
    };
    for (int r = 0; r < runs; r++) {
        take(&tiny, {QL_QLVIEW_PATH, "--snapshot=" + png, tiny_left, tiny_right}, false);
        for (Case &c : cases) {
            take(&c.qlview, {QL_QLVIEW_PATH, "--snapshot=" + png, c.left, c.right}, false);
            take(&c.diff, {"/usr/bin/diff", "-N", "--", c.left, c.right}, true);
            c.unsplit.name = "qlview --snapshot, not cut";
            take(&c.unsplit, {QL_QLVIEW_PATH, "--snapshot=" + png, c.left, c.right}, false, &unsplit_env);
            if (&c == &cases[0])
                take(&aligned, {QL_QLVIEW_PATH, "--snapshot=" + png, c.left, c.right}, false, &aligned_env);
        }
    }

    bool failed = tiny.failed;
    auto row = [](const std::string &name, const Series &s) {
        std::printf("  %-34s %10.3f %14.1f%s%s\n", name.c_str(), median(s.seconds),
                    static_cast<double>(median(s.rss)) / 1024, s.failed ? "  (FAILED)" : "",
                    s.with_children ? "  (with its diff program: no tracing here)" : "");
    };
    std::printf("e2e_bench: %d runs each (medians); qlview's peak is its own, not its diff program's\n", runs);
    std::printf("  %-34s %10s %14s\n", "", "seconds", "peak RSS MiB");
    row(tiny.name, tiny);
    for (const Case &c : cases) {
        long long left_bytes = file_size(c.left);
        std::printf("%s: left file %.1f MiB, right file %.1f MiB\n", c.name.c_str(),
                    static_cast<double>(left_bytes) / (1 << 20), static_cast<double>(file_size(c.right)) / (1 << 20));
        row(c.qlview.name, c.qlview);
        row(c.unsplit.name, c.unsplit);
        row(c.diff.name, c.diff);
        failed |= c.qlview.failed || c.diff.failed || c.unsplit.failed;

        double open = median(c.qlview.seconds), diff = median(c.diff.seconds), tiny_open = median(tiny.seconds);
        if (c.utf16) {
            const double utf8_open = median(cases[0].qlview.seconds);
            const double limit = c.time_factor * utf8_open;
            std::printf("  open = %.3f s (%.2f x the pair in UTF-8)   target <= %.1f x %.3f s = %.3f s   %s\n", open,
                        open / utf8_open, c.time_factor, utf8_open, limit, open <= limit ? "met" : "MISSED");
            std::printf("  not cut: open = %.3f s; cut %.2f x not cut\n", median(c.unsplit.seconds),
                        open / median(c.unsplit.seconds));
            continue;
        }
        double cost = c.time_less_tiny ? open - tiny_open : open;
        double time_limit = c.time_factor * diff;
        std::printf("  open%s = %.3f s (%.2f x diff)   target <= %.2f x diff = %.3f s   %s\n",
                    c.time_less_tiny ? " - open(tiny)" : "", cost, cost / diff, c.time_factor, time_limit,
                    cost <= time_limit ? "met" : "MISSED");
        const double unsplit_cost = median(c.unsplit.seconds) - (c.time_less_tiny ? tiny_open : 0);
        std::printf("  not cut: open%s = %.3f s (%.2f x diff); cut %.2f x not cut\n",
                    c.time_less_tiny ? " - open(tiny)" : "", unsplit_cost, unsplit_cost / diff, cost / unsplit_cost);

        if (&c == &cases[0]) {
            row(aligned.name, aligned);
            failed |= aligned.failed;
            const double t_on = median(aligned.seconds), t_off = open;
            const double m_on = static_cast<double>(median(aligned.rss)), m_off = static_cast<double>(median(c.qlview.rss));
            std::printf("  aligned: open %.3f s (%.2f x off), peak %.1f MiB (%.2f x off)   target <= 1.2 x off   %s\n",
                        t_on, t_on / t_off, m_on / 1024, m_on / m_off,
                        t_on <= 1.2 * t_off && m_on <= 1.2 * m_off ? "met" : "MISSED");
        }
        if (c.mem_rule == Case::NO_MEM_RULE)
            continue;
        double peak = static_cast<double>(median(c.qlview.rss)) * 1024;
        double tiny_peak = static_cast<double>(median(tiny.rss)) * 1024;
        double diff_peak = static_cast<double>(median(c.diff.rss)) * 1024;
        double limit = c.binary ? tiny_peak + 64.0 * (1 << 20)
                     : c.mem_rule == Case::LEFT_OVER_TINY ? tiny_peak + c.mem_factor * static_cast<double>(left_bytes)
                     : c.mem_rule == Case::DIFF_PEAK    ? c.mem_factor * diff_peak
                                                        : c.mem_factor * static_cast<double>(left_bytes);
        const char *rule = c.binary ? "peak(tiny) + 64 MiB"
                         : c.mem_rule == Case::LEFT_OVER_TINY ? "peak(tiny) + 1.5 x left"
                         : c.mem_rule == Case::DIFF_PEAK    ? "1.5 x diff's peak"
                                                            : "1.5 x left";
        const double right_bytes = static_cast<double>(file_size(c.right));
        const bool cut = !c.binary && c.mem_rule != Case::DIFF_PEAK && n_cpus >= 3
                      && static_cast<double>(left_bytes) + right_bytes >= 4.0 * (1 << 20);
        const double cut_limit = limit + (cut ? right_bytes : 0);
        std::printf("  peak = %.1f MiB (%.2f x diff's peak)   target <= %s = %.1f MiB   %s\n", peak / (1 << 20),
                    peak / diff_peak, rule, limit / (1 << 20), peak <= limit ? "met" : "MISSED");
        if (cut)
            std::printf("    (cut: the right text is held while the pieces are fed; <= target + right = %.1f MiB   %s)\n",
                        cut_limit / (1 << 20), peak <= cut_limit ? "met" : "MISSED");
        const double unsplit_peak = static_cast<double>(median(c.unsplit.rss)) * 1024;
        std::printf("  not cut: peak = %.1f MiB   target <= %s = %.1f MiB   %s\n", unsplit_peak / (1 << 20), rule,
                    limit / (1 << 20), unsplit_peak <= limit ? "met" : "MISSED");
    }
    return failed ? 1 : 0;
}
