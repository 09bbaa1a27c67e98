// One draw pass of the diff view, offscreen into an image, at the top, in
// the middle and at the end of a comparison of 1 000 000 rows: the pass
// must cost about the same wherever the view is scrolled. The walk that
// counts every row from the first is measured beside it for reference.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <benchmark/benchmark.h>

#include "MyDiffVertScroller.h"
#include "MyHorzCompareView.h"
#include "MyQuickDrawView.h"
#include "content_area.h"
#include "diff.h"
#include "pair_gen.h"
#include "ql_prefs.h"
#include "qd_surface.h"

namespace {

struct Window {
    std::unique_ptr<QWidget> content = std::make_unique<QWidget>();
    MyQuickDrawView *view;
    MyDiffVertScroller *vert;
    QImage image;

    Window() {
        content->resize(1200, 900);
        const ql_content_area area = ql_content_area_create(content.get());
        ql_content_area_connect(area);
        view = area.diffView;
        vert = area.vertScroller;
        view->tweakFrame();
        image = QImage(view->size(), QImage::Format_RGB32);
    }

    void pass() {
        QPainter painter(&image);
        QdPort port(painter);
        view->drawRect();
    }
};

Window *g_window;

void draw_at(benchmark::State &state, float value, bool full_walk) {
    Window &w = *g_window;
    w.view->setWalkFromFirstVisible(!full_walk);
    w.vert->setFloatValue(value);
    w.view->m_view().selected_line = -1;
    w.pass(); // knobs and caches settle
    for (auto _ : state)
        w.pass();
    state.counters["rows"] = double(g_file.n_effective_lines - 1);
    state.counters["top_row"] = double(w.view->m_view().effective_start);
}

} // namespace

BENCHMARK_CAPTURE(draw_at, top, 0.0f, false)->Name("BM_DrawPass/top")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw_at, middle, 0.5f, false)->Name("BM_DrawPass/middle")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw_at, end, 1.0f, false)->Name("BM_DrawPass/end")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw_at, top, 0.0f, true)->Name("BM_FullWalkPass/top")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw_at, middle, 0.5f, true)->Name("BM_FullWalkPass/middle")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw_at, end, 1.0f, true)->Name("BM_FullWalkPass/end")->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ql_prefs_set_defaults(); // the defaults, without reading or writing the user's store

    std::string dir = (std::filesystem::temp_directory_path() / "qlview-draw-bench").string();
    ql_pair_t pair = ql_pair_gen_write(dir, 1000000);
    diff_opts_t opts{};
    diff_file(pair.left_path.c_str(), pair.right_path.c_str(), &g_file, &opts);
    if (g_file.n_effective_lines < 1000000) {
        std::fprintf(stderr, "draw_bench: the comparison has only %d rows\n",
                     g_file.n_effective_lines - 1);
        return 1;
    }
    Window window;
    g_window = &window;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
