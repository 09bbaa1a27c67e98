// The change menu of a comparison with 1 000 000 differences (every other
// row changed): rebuilding it after a comparison (goal: at most 0.2 s) and
// opening its pop-up at the selected difference, which must cost about the
// same as at the first.
#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>
#include <QListView>
#include <QWidget>
#include <benchmark/benchmark.h>

#include "MyChangeMenu.h"
#include "MyDiffMenuController.h"
#include "MyQuickDrawView.h"
#include "diff.h"

namespace {

constexpr int kDiffs = 1000000;

struct Menu {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    MyQuickDrawView *view = new MyQuickDrawView(window.get());
    MyChangeMenu *menu = new MyChangeMenu(window.get());
    MyDiffMenuController controller;

    Menu()
    {
        controller.menuData = menu;
        controller.diffView = view;
        window->resize(800, 600);
    }
};

Menu *g_menu;

// Left lines 0..2n-1; every even line changed into one right line.
void build_record()
{
    std::string left, out;
    left.reserve(size_t(kDiffs) * 8);
    out.reserve(size_t(kDiffs) * 32);
    for (int i = 0; i < kDiffs; i++) {
        left += "a\nsame\n";
        const std::string n = std::to_string(2 * i + 1);
        out += n + "c" + n + "\n< a\n---\n> b\n";
    }
    diff_opts_t opts{};
    diff_build_from_text(&g_file, left, out, &opts);
}

void BM_ChangeMenuBuild(benchmark::State &state)
{
    for (auto _ : state)
        g_menu->controller.menuInit();
    state.counters["items"] = double(g_menu->menu->numberOfItems());
}

void open_at(benchmark::State &state, double where)
{
    Menu &m = *g_menu;
    m.controller.menuInit();
    const int32_t row = g_file.diffs[int(where * (kDiffs - 1))].effective_line_start;
    m.view->scrollToLine(row);
    for (auto _ : state) {
        m.controller.popUp(m.window.get());
        QCoreApplication::processEvents();
        m.menu->hide();
    }
    state.counters["current"] = double(m.menu->listView()->currentIndex().row());
}

} // namespace

BENCHMARK(BM_ChangeMenuBuild)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(open_at, first, 0.0)->Name("BM_ChangeMenuOpen/first")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(open_at, last, 1.0)->Name("BM_ChangeMenuOpen/last")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    build_record();
    Menu menu;
    g_menu = &menu;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_menu = nullptr;
    return 0;
}
