// Speed of a whole comparison against the diff program alone on the same
// deterministic pairs (10 000, 100 000 and 1 000 000 lines with about 1% of
// them changed, and 2 000 000 lines with every other one changed: 1 000 000
// differences; each also compared not cut into pieces), and the memory a
// comparison holds against its budget: the left file's size, the right
// texts and 16 bytes per row. The peak of a comparison is set beside the
// diff program's own on the same pair.
#include "diff.h"
#include "diff_rows.h"
#include "pair_gen.h"
#include "ql_prefs.h"
#include "vm_hwm.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <spawn.h>
#include <string>
#include <utility>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

std::string g_dir;

// The switch under which this program makes one comparison and prints its
// own peak resident size.
constexpr const char *ONE_COMPARISON = "--one-comparison";

// A pair of that many lines of that ql_pair_kind_t, written once per run.
const ql_pair_t &pair_of(int64_t lines, int64_t kind)
{
    static std::map<std::pair<int64_t, int64_t>, ql_pair_t> pairs;
    auto key = std::make_pair(lines, kind);
    auto it = pairs.find(key);
    if (it == pairs.end())
        it = pairs.emplace(key, ql_pair_gen_write(g_dir, key.first, 1, static_cast<ql_pair_kind_t>(key.second)))
                 .first;
    return it->second;
}

// The pair of a benchmark: range(0) lines, range(1) a ql_pair_kind_t.
const ql_pair_t &pair_for(const benchmark::State &state)
{
    return pair_of(state.range(0), state.range(1));
}

std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs argv with its standard output on a pipe, read whole into *out (or
// dropped when out is null). Returns its wait status, its peak resident
// size in KiB in *peak_kib.
int run_reading(const char *const argv[], std::string *out, long *peak_kib)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        std::abort();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, const_cast<char *const *>(argv), environ) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    static char buf[65536];
    while (true) {
        ssize_t r = read(fds[0], buf, sizeof buf);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        if (out != nullptr)
            out->append(buf, static_cast<size_t>(r));
    }
    close(fds[0]);
    int status = 0;
    struct rusage ru {};
    while (wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
    }
    *peak_kib = ru.ru_maxrss;
    return status;
}

// /usr/bin/diff -N on the pair, its output read through a pipe and dropped
// (or kept in *out). Returns the program's peak resident size in KiB.
long run_diff_alone(const ql_pair_t &p, std::string *out = nullptr)
{
    const char *argv[] = {"/usr/bin/diff", "-N", "--", p.left_path.c_str(), p.right_path.c_str(), nullptr};
    long peak = 0;
    run_reading(argv, out, &peak);
    return peak;
}

std::string diff_output(const ql_pair_t &p)
{
    std::string out;
    run_diff_alone(p, &out);
    return out;
}

void BM_DiffAlone(benchmark::State &state)
{
    const ql_pair_t &p = pair_for(state);
    long peak = 0;
    for (auto _ : state)
        peak = run_diff_alone(p);
    state.counters["peak_rss_MiB"] = peak / 1024.0;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The engine's own share: the same comparison built from the left file's
// text and the diff program's output held in memory, so that neither the
// program nor the pipe is timed.
void BM_ParseAndLayout(benchmark::State &state)
{
    const ql_pair_t &p = pair_for(state);
    std::string left = read_all(p.left_path);
    std::string out = diff_output(p);
    diff_opts_t opts{};
    for (auto _ : state)
        diff_build_from_text(the_file, left, out, &opts);
    state.counters["diffs"] = g_file.n_diffs;
    state.counters["output_MiB"] = static_cast<double>(out.size()) / 1048576.0;
    state.SetItemsProcessed(state.iterations() * state.range(0));
    diff_free_file();
}

// Runs this program again to make one comparison of the pair; returns its
// peak resident size in KiB (-1 if it failed).
long one_comparison_peak(const ql_pair_t &p)
{
    const char *argv[] = {"/proc/self/exe", ONE_COMPARISON, p.left_path.c_str(), p.right_path.c_str(), nullptr};
    std::string out;
    long peak = 0;
    int status = run_reading(argv, &out, &peak);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::strtol(out.c_str(), nullptr, 10) : -1;
}

// Bytes the record holds, counted from its arrays and texts.
double held_bytes(const diff_file_t *f, double *right_texts)
{
    double held = f->n_bytes + sizeof(int32_t) * (f->n_newlines + 1.0) + f->n_diffs_alloc * sizeof(diff_t);
    *right_texts = 0;
    for (int32_t i = 0; i < f->n_diffs; i++) {
        const diff_t *d = &f->diffs[i];
        held += d->n_changes_alloc * sizeof(char *) + d->n_deletes_alloc * sizeof(int32_t);
        for (int32_t k = 0; k < d->n_changes; k++)
            *right_texts += std::strlen(d->changes[k]) + 1;
    }
    return held + *right_texts;
}

void BM_DiffFile(benchmark::State &state)
{
    const ql_pair_t &p = pair_for(state);
    diff_opts_t opts{};
    for (auto _ : state)
        diff_file(p.left_path.c_str(), p.right_path.c_str(), the_file, &opts);

    // Peak memory of one comparison, in a fresh process of this program,
    // beside the diff program's own peak on the same pair.
    long peak = one_comparison_peak(p);
    long diff_peak = run_diff_alone(p);
    double right_texts = 0;
    double held = held_bytes(the_file, &right_texts);
    double budget = static_cast<double>(std::filesystem::file_size(p.left_path)) + right_texts
                  + 16.0 * (g_file.n_effective_lines - 1);
    state.counters["diffs"] = g_file.n_diffs;
    state.counters["held_MiB"] = held / 1048576.0;
    state.counters["budget_MiB"] = budget / 1048576.0;
    state.counters["held/budget"] = held / budget;
    state.counters["peak_rss_MiB"] = peak / 1024.0;
    state.counters["peak/diff_peak"] = static_cast<double>(peak) / static_cast<double>(diff_peak);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same comparison with big pairs compared in one run, not cut into
// pieces compared at once (the pairs of 4 MiB and more are cut by default).
void BM_DiffFileNotCut(benchmark::State &state)
{
    const ql_pair_t &p = pair_for(state);
    diff_opts_t opts{};
    diff_set_split(0, INT64_MAX);
    for (auto _ : state)
        diff_file(p.left_path.c_str(), p.right_path.c_str(), the_file, &opts);
    diff_set_split(0, -1);
    state.counters["diffs"] = g_file.n_diffs;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Find from the first row to the last of a comparison of range(0) lines, for
// a text no row holds, so every row is read: with case (1), without (0),
// and without case for a text beyond ASCII (2).
void BM_FindTopToBottom(benchmark::State &state)
{
    const ql_pair_t &p = pair_of(state.range(0), QL_PAIR_SPARSE);
    diff_opts_t opts{};
    diff_file(p.left_path.c_str(), p.right_path.c_str(), the_file, &opts);
    const bool match_case = state.range(1) == 1;
    const char *needle = state.range(1) == 2 ? "no row holds \xc3\x89t\xc3\xa9" : "no row holds this";
    for (auto _ : state) {
        int32_t row = diff_find_row(the_file, needle, DIFF_FIND_BOTH, match_case, 1,
                                    the_file->n_effective_lines - 1, 1);
        benchmark::DoNotOptimize(row);
    }
    state.counters["rows"] = the_file->n_effective_lines - 1;
    state.SetItemsProcessed(state.iterations() * (the_file->n_effective_lines - 1));
}

// Case-insensitive find of a 1 000-character text over 100 lines of
// 1 000 000 characters that nearly hold it everywhere (its first 999
// characters at every place): each line read as the draw pass and the
// find bar read a row's text.
void BM_FindLongNeedleInLongLines(benchmark::State &state)
{
    const std::string line(1000000, 'a');
    const std::string needle = std::string(999, 'A') + "b";
    for (auto _ : state) {
        int32_t hits = 0;
        for (int i = 0; i < 100; i++)
            hits += diff_find_in_text(line.data(), int32_t(line.size()), 0, needle, false) >= 0;
        benchmark::DoNotOptimize(hits);
    }
    state.SetBytesProcessed(state.iterations() * 100 * int64_t(line.size()));
}

} // namespace

int main(int argc, char **argv)
{
    ql_prefs_set_defaults();
    if (argc == 4 && std::strcmp(argv[1], ONE_COMPARISON) == 0) {
        diff_opts_t opts{};
        diff_file(argv[2], argv[3], the_file, &opts);
        std::printf("%ld\n", vm_hwm_kib(getpid()));
        return g_file.outcome == DIFF_OUTCOME_OK ? 0 : 1;
    }
    std::string tmpl = (std::filesystem::temp_directory_path() / "ql-engine-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr)
        return 2;
    g_dir = tmpl;
    // Each size's two runs side by side; the child's time is real time only.
    const struct {
        int64_t lines;
        ql_pair_kind_t kind;
    } pairs[] = {{10000, QL_PAIR_SPARSE}, {100000, QL_PAIR_SPARSE}, {1000000, QL_PAIR_SPARSE},
                 {2000000, QL_PAIR_DENSE}};
    for (const auto &pr : pairs) {
        double min_time = pr.lines >= 1000000 ? 4.0 : 0.5;
        using Fn = void (*)(benchmark::State &);
        for (auto [name, fn] : {std::pair<const char *, Fn>{"BM_DiffAlone", BM_DiffAlone},
                                std::pair<const char *, Fn>{"BM_DiffFile", BM_DiffFile},
                                std::pair<const char *, Fn>{"BM_DiffFileNotCut", BM_DiffFileNotCut},
                                std::pair<const char *, Fn>{"BM_ParseAndLayout", BM_ParseAndLayout}})
            benchmark::RegisterBenchmark(name, fn)
                ->Args({pr.lines, pr.kind})
                ->ArgNames({"lines", "dense"})
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(min_time);
    }
    for (int64_t lines : {1000000, 10000000})
        for (int64_t match_case : {1, 0, 2})
            benchmark::RegisterBenchmark("BM_FindTopToBottom", BM_FindTopToBottom)
                ->Args({lines, match_case})->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FindLongNeedleInLongLines", BM_FindLongNeedleInLongLines)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
    return 0;
}
