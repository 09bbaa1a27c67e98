// One draw pass of the diff view, offscreen into an image, at the top, in
// the middle and at the end of a comparison of 1 000 000 rows: the pass
// must cost about the same wherever the view is scrolled. The walk that
// counts every row from the first is measured beside it for reference.
// added_top draws an empty left file against 1 000 000 right lines at the
// top, one difference taller than the view by far: it must cost no more
// than 1.5 times the pass at the top of the ordinary pair.
// Then changed rows compared within: every visible row a changed row of 200
// characters with highlighting on and off (on: at most twice off), the first
// paint of a changed block of 10 000 lines in its middle (within 50 ms) and
// of a changed line of 5 MiB at the top.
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

// The comparisons: the generated pair, an empty left file against the
// pair's left file (every line added), and two built from text for the
// changes within lines. Loaded when first needed.
enum Pair { Generated, Added, ChangedRows, HugeLine, TallBlock };
std::string g_paths[2][2];
int g_loaded = -1;

// n lines of 200 characters, words numbered from seed.
std::string lines_of_200(int n, int seed) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        std::string line;
        for (int w = 0; line.size() < 200; ++w)
            line += "word" + std::to_string((seed + i * 31 + w * 7) % 1000) + " ";
        line.resize(200);
        s += line + "\n";
    }
    return s;
}

// The right line of a left one: three of its words changed.
std::string edited(std::string line) {
    for (size_t at : {size_t(20), size_t(95), size_t(170)})
        line.replace(at, 4, "WORD");
    return line;
}

// 4000 changed lines in blocks of four: every row a changed pair.
void build_changed_rows() {
    const std::string left = lines_of_200(4000, 1);
    std::string out;
    size_t at = 0;
    for (int b = 0; b < 1000; ++b) {
        const int first = 4 * b + 1;
        out += std::to_string(first) + "," + std::to_string(first + 3) + "c" + std::to_string(first) + "," +
               std::to_string(first + 3) + "\n";
        std::string rights;
        for (int k = 0; k < 4; ++k) {
            const size_t nl = left.find('\n', at);
            const std::string line = left.substr(at, nl - at);
            at = nl + 1;
            out += "< " + line + "\n";
            rights += "> " + edited(line) + "\n";
        }
        out += "---\n" + rights;
    }
    diff_opts_t opts{};
    diff_build_from_text(&g_file, left, out, &opts);
}

// One changed block of 10 000 lines of 200 characters, three words of
// each changed.
void build_tall_block() {
    const std::string left = lines_of_200(10000, 3);
    std::string out = "1,10000c1,10000\n", rights;
    for (size_t at = 0; at < left.size();) {
        const size_t nl = left.find('\n', at);
        const std::string line = left.substr(at, nl - at);
        at = nl + 1;
        out += "< " + line + "\n";
        rights += "> " + edited(line) + "\n";
    }
    diff_opts_t opts{};
    diff_build_from_text(&g_file, left, out + "---\n" + rights, &opts);
}

// A 5 MiB line changed in its middle, then a short line.
void build_huge_line() {
    std::string huge(5u << 20, 'x');
    for (size_t i = 0; i < huge.size(); i += 64)
        huge[i] = ' ';
    std::string other = huge;
    other[huge.size() / 2] = 'Y';
    diff_opts_t opts{};
    diff_build_from_text(&g_file, huge + "\nshort\n", "1c1\n< " + huge + "\n---\n> " + other + "\n", &opts);
}

bool load(Pair pair) {
    if (g_loaded == pair)
        return true;
    diff_opts_t opts{};
    if (pair == ChangedRows)
        build_changed_rows();
    else if (pair == HugeLine)
        build_huge_line();
    else if (pair == TallBlock)
        build_tall_block();
    else
        diff_file(g_paths[pair][0].c_str(), g_paths[pair][1].c_str(), &g_file, &opts);
    g_window->view->comparisonReplaced();
    g_loaded = pair;
    return pair == ChangedRows || pair == HugeLine || pair == TallBlock ||
           g_file.n_effective_lines >= 1000000;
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

namespace {

// Every visible row a changed pair of 200 characters, at the top. With
// `cold` the rows are compared again in every pass (nothing kept).
void draw_changed_rows(benchmark::State &state, bool highlight, bool cold) {
    load(ChangedRows);
    Window &w = *g_window;
    w.view->setWalkFromFirstVisible(true);
    ql_prefs_set_defaults();
    if (!highlight)
        ql_prefs_set_highlight_intraline(0);
    w.vert->setFloatValue(0.0f);
    w.view->m_view().selected_line = -1;
    w.pass();
    for (auto _ : state) {
        if (cold)
            intraline_cache_clear(w.view->intralineCache());
        w.pass();
    }
    ql_prefs_set_defaults();
    state.counters["rows_drawn"] = double(w.view->m_view().num_lines);
}

// The first paint of a comparison whose first row pairs two 5 MiB lines:
// nothing measured or compared before it.
void first_paint_huge_line(benchmark::State &state) {
    load(HugeLine);
    Window &w = *g_window;
    w.view->setWalkFromFirstVisible(true);
    ql_prefs_set_defaults();
    w.vert->setFloatValue(0.0f);
    w.view->m_view().selected_line = 2; // the lower pane's texts too
    for (auto _ : state) {
        state.PauseTiming();
        intraline_cache_clear(w.view->intralineCache());
        g_file.longest_left = g_file.longest_right = 0;
        state.ResumeTiming();
        w.pass();
    }
    w.view->m_view().selected_line = -1;
}

// The first paint of a changed block of 10 000 lines scrolled to its
// middle: nothing of it compared before.
void first_paint_tall_block(benchmark::State &state) {
    load(TallBlock);
    Window &w = *g_window;
    w.view->setWalkFromFirstVisible(true);
    ql_prefs_set_defaults();
    w.vert->setFloatValue(0.5f);
    w.view->m_view().selected_line = -1;
    for (auto _ : state) {
        state.PauseTiming();
        intraline_cache_clear(w.view->intralineCache());
        state.ResumeTiming();
        w.pass();
    }
    state.counters["top_row"] = double(w.view->m_view().effective_start);
}

} // namespace

BENCHMARK_CAPTURE(draw_changed_rows, off, false, false)
    ->Name("BM_DrawPass/changed_rows_highlight_off")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw_changed_rows, on, true, false)
    ->Name("BM_DrawPass/changed_rows_highlight_on")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw_changed_rows, on_cold, true, true)
    ->Name("BM_DrawPass/changed_rows_highlight_on_uncached")->Unit(benchmark::kMicrosecond);
BENCHMARK(first_paint_tall_block)->Name("BM_FirstPaint/changed_block_10000_lines_middle")->Unit(benchmark::kMillisecond);
BENCHMARK(first_paint_huge_line)->Name("BM_FirstPaint/changed_5MiB_line_top")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A setting switched here is stored: in a folder of the run's own, never
    // the user's store.
    std::string config = (std::filesystem::temp_directory_path() / "qlview-draw-bench-config-XXXXXX").string();
    if (!mkdtemp(config.data()))
        return 2;
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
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
    std::filesystem::remove_all(config);
    return 0;
}
