// Speed of a whole comparison against the diff program alone on the same
// deterministic pairs (10 000, 100 000 and 1 000 000 lines), and the memory
// a comparison holds against its budget: the left file's size, the right
// texts and 16 bytes per row.
#include "diff.h"
#include "diff_rows.h"
#include "pair_gen.h"
#include "ql_prefs.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

std::string g_dir;

const ql_pair_t &pair_for(int64_t n)
{
    static std::map<int64_t, ql_pair_t> pairs;
    auto it = pairs.find(n);
    if (it == pairs.end())
        it = pairs.emplace(n, ql_pair_gen_write(g_dir, n)).first;
    return it->second;
}

// /usr/bin/diff -N on the pair, its output read through a pipe and dropped.
void run_diff_alone(const ql_pair_t &p)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        std::abort();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
    const char *argv[] = {"/usr/bin/diff", "-N", "--", p.left_path.c_str(), p.right_path.c_str(), nullptr};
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
    }
    close(fds[0]);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

void BM_DiffAlone(benchmark::State &state)
{
    const ql_pair_t &p = pair_for(state.range(0));
    for (auto _ : state)
        run_diff_alone(p);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

long proc_status_kb(const char *key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0)
            return std::strtol(line.c_str() + n + 1, nullptr, 10);
    return -1;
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
    const ql_pair_t &p = pair_for(state.range(0));
    diff_opts_t opts{};
    for (auto _ : state)
        diff_file(p.left_path.c_str(), p.right_path.c_str(), the_file, &opts);

    // Peak memory of one more comparison, from a released record: the
    // process's peak resident size is reset first (Linux clear_refs 5).
    diff_free_file();
    long rss_before = proc_status_kb("VmRSS:");
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    diff_file(p.left_path.c_str(), p.right_path.c_str(), the_file, &opts);
    long hwm = proc_status_kb("VmHWM:");
    double right_texts = 0;
    double held = held_bytes(the_file, &right_texts);
    double budget = static_cast<double>(std::filesystem::file_size(p.left_path)) + right_texts
                  + 16.0 * (g_file.n_effective_lines - 1);
    state.counters["diffs"] = g_file.n_diffs;
    state.counters["held_MiB"] = held / 1048576.0;
    state.counters["budget_MiB"] = budget / 1048576.0;
    state.counters["held/budget"] = held / budget;
    state.counters["peak_rss_MiB"] = (hwm - rss_before) / 1024.0;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Find from the first row to the last of a 1 000 000-line comparison, for
// a text no row holds, so every row is read: with case (1), without (0),
// and without case for a text beyond ASCII (2).
void BM_FindTopToBottom(benchmark::State &state)
{
    const ql_pair_t &p = pair_for(state.range(0));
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

} // namespace

int main(int argc, char **argv)
{
    ql_prefs_set_defaults();
    std::string tmpl = (std::filesystem::temp_directory_path() / "ql-engine-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr)
        return 2;
    g_dir = tmpl;
    // Each size's two runs side by side; the child's time is real time only.
    for (int64_t n : {10000, 100000, 1000000}) {
        double min_time = n >= 1000000 ? 4.0 : 0.5;
        benchmark::RegisterBenchmark("BM_DiffAlone", BM_DiffAlone)
            ->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(min_time);
        benchmark::RegisterBenchmark("BM_DiffFile", BM_DiffFile)
            ->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(min_time);
    }
    for (int64_t match_case : {1, 0, 2})
        benchmark::RegisterBenchmark("BM_FindTopToBottom", BM_FindTopToBottom)
            ->Args({1000000, match_case})->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
    return 0;
}
