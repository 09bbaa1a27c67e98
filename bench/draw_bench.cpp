// One draw pass of the diff view, offscreen into an image, at the top, in
// the middle and at the end of a comparison of 1 000 000 rows: the pass
// must cost about the same wherever the view is scrolled. The walk that
// counts every row from the first is measured beside it for reference.
// added_top draws an empty left file against 1 000 000 right lines at the
// top, one difference taller than the view by far: it must cost no more
// than 1.5 times the pass at the top of the ordinary pair.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QWidget>
#include <benchmark/benchmark.h>

#include "MyDiffHorzScroller.h"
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

// The two comparisons: the generated pair, and an empty left file against
// the pair's left file (every line added). Loaded when first needed.
enum Pair { Generated, Added };
std::string g_paths[2][2];
int g_loaded = -1;

bool load(Pair pair) {
    if (g_loaded == pair)
        return true;
    diff_opts_t opts{};
    diff_file(g_paths[pair][0].c_str(), g_paths[pair][1].c_str(), &g_file, &opts);
    g_window->view->comparisonReplaced();
    g_loaded = pair;
    return g_file.n_effective_lines >= 1000000;
}

void draw_at(benchmark::State &state, float value, bool full_walk, Pair pair = Generated) {
    if (!load(pair)) {
        state.SkipWithError("the comparison has fewer than 1 000 000 rows");
        return;
    }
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

// One user action on the view and the draw pass that shows it, in the
// middle of the comparison; each pair of events goes there and back, so
// the view stays in the middle. Beside each, the same two places drawn
// without the events: the draw pass alone for those rows.
enum Action { WHEEL_NOTCH, PAGE_KEY, HOME_END_KEY, ARROW_KEY };

void send(Window &w, Action action, bool forth) {
    const QPointF at(200, 200);
    if (action == WHEEL_NOTCH) {
        QWheelEvent e(at, at, QPoint(), QPoint(0, forth ? -120 : 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.view, &e);
        return;
    }
    const int keys[][2] = {{Qt::Key_PageDown, Qt::Key_PageUp},
                           {Qt::Key_End, Qt::Key_Home},
                           {Qt::Key_Right, Qt::Key_Left}};
    QKeyEvent e(QEvent::KeyPress, keys[action - PAGE_KEY][forth ? 0 : 1], Qt::NoModifier);
    QApplication::sendEvent(w.view, &e);
}

void act_and_draw(benchmark::State &state, Action action, bool events) {
    Window &w = *g_window;
    w.view->setWalkFromFirstVisible(true);
    w.vert->setFloatValue(0.5f);
    w.view->leftHorzScroller()->setFloatValue(0.0f);
    w.view->rightHorzScroller()->setFloatValue(0.0f);
    w.view->m_view().selected_line = -1;
    w.pass();
    // The scroller values the two events lead to.
    float values[2][3];
    for (int i = 0; i < 2; ++i) {
        send(w, action, i == 0);
        w.pass();
        values[i][0] = w.vert->floatValue();
        values[i][1] = w.view->leftHorzScroller()->floatValue();
        values[i][2] = w.view->rightHorzScroller()->floatValue();
    }
    bool forth = true;
    for (auto _ : state) {
        if (events) {
            send(w, action, forth);
        } else {
            const float *v = values[forth ? 0 : 1];
            w.vert->setFloatValue(v[0]);
            w.view->leftHorzScroller()->setFloatValue(v[1]);
            w.view->rightHorzScroller()->setFloatValue(v[2]);
        }
        w.pass();
        forth = !forth;
    }
    state.counters["rows"] = double(g_file.n_effective_lines - 1);
}

} // namespace

BENCHMARK_CAPTURE(act_and_draw, wheel, WHEEL_NOTCH, true)->Name("BM_WheelNotchAndDraw")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(act_and_draw, wheel_alone, WHEEL_NOTCH, false)->Name("BM_WheelNotchAndDraw/draw_alone")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(act_and_draw, page, PAGE_KEY, true)->Name("BM_PageKeyAndDraw")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(act_and_draw, page_alone, PAGE_KEY, false)->Name("BM_PageKeyAndDraw/draw_alone")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(act_and_draw, home_end, HOME_END_KEY, true)->Name("BM_HomeEndKeyAndDraw")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(act_and_draw, home_end_alone, HOME_END_KEY, false)->Name("BM_HomeEndKeyAndDraw/draw_alone")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(act_and_draw, arrow, ARROW_KEY, true)->Name("BM_ArrowKeyAndDraw")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(act_and_draw, arrow_alone, ARROW_KEY, false)->Name("BM_ArrowKeyAndDraw/draw_alone")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw_at, top, 0.0f, false)->Name("BM_DrawPass/top")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw_at, middle, 0.5f, false)->Name("BM_DrawPass/middle")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw_at, end, 1.0f, false)->Name("BM_DrawPass/end")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw_at, top, 0.0f, true)->Name("BM_FullWalkPass/top")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw_at, middle, 0.5f, true)->Name("BM_FullWalkPass/middle")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw_at, end, 1.0f, true)->Name("BM_FullWalkPass/end")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw_at, added_top, 0.0f, false, Added)
    ->Name("BM_DrawPass/added_top")
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ql_prefs_set_defaults(); // the defaults, without reading or writing the user's store

    std::string dir = (std::filesystem::temp_directory_path() / "qlview-draw-bench").string();
    ql_pair_t pair = ql_pair_gen_write(dir, 1000000);
    const std::string empty = dir + "/empty.txt";
    if (FILE *f = std::fopen(empty.c_str(), "w")) {
        std::fclose(f);
    } else {
        std::fprintf(stderr, "draw_bench: cannot write %s\n", empty.c_str());
        return 1;
    }
    g_paths[Generated][0] = pair.left_path;
    g_paths[Generated][1] = pair.right_path;
    g_paths[Added][0] = empty;
    g_paths[Added][1] = pair.left_path;
    Window window;
    g_window = &window;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
