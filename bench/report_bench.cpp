// Export Report of a 1 000 000-line comparison (goal: a few seconds), for a
// sparse pair (1% of the lines in small hunks) and a dense one (every other
// line changed, each pair matched within), written to a real file in the
// temporary folder as the window writes it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "diff.h"
#include "pair_gen.h"
#include "report_writer.h"

namespace {

void export_report(benchmark::State &state, ql_pair_kind_t kind)
{
    const char *tmp = std::getenv("TMPDIR");
    const std::string dir = std::string(tmp ? tmp : "/tmp") + "/ql_bench_pairs";
    const ql_pair_t pair = ql_pair_gen_write(dir, 1000000, 1, kind);
    diff_opts_t opts{};
    diff_file(pair.left_path.c_str(), pair.right_path.c_str(), &g_file, &opts);
    ql_report_info_t info;
    info.left_name = pair.left_path;
    info.right_name = pair.right_path;
    info.date = "now";
    info.color_add = 0xB3FFB2;
    info.color_del = 0xFFD8D5;
    info.color_change = 0x92CEEE;
    info.color_background = 0xBDC9D0;
    info.color_span = 0x5aa8d8;
    const std::string out = dir + "/report.html";
    int64_t bytes = 0;
    for (auto _ : state) {
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        bytes = 0;
        const ql_report_result_t r = ql_report_write(&g_file, info, [&](std::string_view s) {
            bytes += int64_t(s.size());
            return write(fd, s.data(), s.size()) == ssize_t(s.size());
        });
        close(fd);
        if (r != QL_REPORT_DONE)
            state.SkipWithError("the report was not written");
    }
    unlink(out.c_str());
    state.counters["rows"] = double(g_file.n_effective_lines - 1);
    state.counters["MB"] = double(bytes) / 1e6;
}

} // namespace

BENCHMARK_CAPTURE(export_report, sparse, QL_PAIR_SPARSE)->Name("BM_ExportReport/sparse_1M")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(export_report, dense, QL_PAIR_DENSE)->Name("BM_ExportReport/dense_1M")->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
