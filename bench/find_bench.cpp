// Find and Go to Line on a comparison of 10 000 000 lines (about 1 % of
// them changed), each through what the window does for it, with the paint
// that shows the result:
// - Find of a text no row holds, from the top: the find bar's Next (the
//   search from the rows in view to the end and on from the top, "Not
//   found") and one paint of the content area (the view at its size with
//   the text marked in the rows it shows, the selected-line pane and the
//   vertical scroller with its change map). Goal: at most 0.1 s.
// - Go to Line of the left line 90 % down, from the top: the dialog opened
//   (it counts both files' lines), the line chosen, OK (the row lookup and
//   the scroll to it) and one paint. Goal: at most 0.05 s.
// Each is also given without its paint, and the paint alone at the same
// place, to show where the time goes. The comparison is made once per run.
// Report medians: run with --benchmark_repetitions (5 by default here).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QWidget>
#include <benchmark/benchmark.h>

#include "MyDiffVertScroller.h"
#include "MyEditMenuController.h"
#include "MyFindBar.h"
#include "MyGoToLineDialog.h"
#include "MyQuickDrawView.h"
#include "content_area.h"
#include "diff.h"
#include "diff_rows.h"
#include "pair_gen.h"
#include "ql_prefs.h"

namespace {

constexpr int64_t k_lines = 10000000;

// The comparison window's content area with its find bar, Go to Line
// dialog and the controller of the Edit menu, as the interface connects them.
struct Window {
    std::unique_ptr<QWidget> content = std::make_unique<QWidget>();
    ql_content_area area;
    std::unique_ptr<MyFindBar> findBar = std::make_unique<MyFindBar>();
    MyGoToLineDialog *dialog;
    MyEditMenuController edit;
    QImage image;

    Window() {
        content->resize(1200, 900);
        area = ql_content_area_create(content.get());
        ql_content_area_connect(area);
        dialog = new MyGoToLineDialog(content.get());
        findBar->diffView = area.diffView;
        edit.diffView = area.diffView;
        edit.horzView = area.horzView;
        edit.findBar = findBar.get();
        edit.goToLineDialog = dialog;
        content->show();
        area.diffView->tweakFrame();
        image = QImage(content->size(), QImage::Format_RGB32);
    }

    // One paint of the content area: the view, then the pane and the
    // scroller, each through its own paint event.
    void paint() { content->render(&image); }

    // At the top, nothing selected, nothing in the find bar.
    void toTop() {
        area.vertScroller->setFloatValue(0.0f);
        area.diffView->m_view().selected_line = -1;
        if (findBar->isVisible())
            findBar->closeBar();
        findBar->field()->clear();
        paint();
    }
};

Window *g_window;

// Find of a text no row holds, from the top; with_paint: and the paint
// that follows.
void find_no_match(benchmark::State &state, bool match_case, bool with_paint) {
    Window &w = *g_window;
    w.toTop();
    w.edit.find(nullptr); // Ctrl+F: the bar opens
    w.findBar->matchCase()->setChecked(match_case);
    w.findBar->field()->setText(QStringLiteral("no row holds this"));
    w.paint(); // the rows in view with the text looked for in them
    int32_t row = 0;
    for (auto _ : state) {
        row = w.findBar->findNext(); // Return in the field, or Find Next
        if (with_paint)
            w.paint();
    }
    if (row != -1 || w.findBar->status()->text() != QStringLiteral("Not found"))
        state.SkipWithError("the text was found");
    state.counters["rows"] = double(g_file.n_effective_lines - 1);
    state.counters["top_row"] = double(w.area.diffView->m_view().effective_start);
    w.toTop();
}

// Go to Line of the left line 90 % down, from the top each time; with_paint:
// and the paint that follows. paint_alone: only that paint, the view
// already there.
void go_to_line(benchmark::State &state, bool with_paint, bool paint_alone) {
    Window &w = *g_window;
    const int32_t line = int32_t(k_lines * 9 / 10); // from 1
    const int32_t row = diff_row_for_line(&g_file, DIFF_FIND_LEFT, line - 1);
    for (auto _ : state) {
        state.PauseTiming();
        w.toTop();
        intraline_cache_clear(w.area.diffView->intralineCache()); // rows never drawn before
        if (paint_alone) {
            w.area.diffView->scrollToLine(row);
            w.paint();
            intraline_cache_clear(w.area.diffView->intralineCache());
        }
        state.ResumeTiming();
        if (!paint_alone) {
            w.edit.goToLine(nullptr); // the dialog opens with both files' line counts
            w.dialog->sideBox()->setCurrentIndex(0);
            w.dialog->lineBox()->setValue(line);
            w.dialog->accept(); // OK
        }
        if (with_paint || paint_alone)
            w.paint();
    }
    w.paint(); // the top row the view shows now, also after the cases without a paint
    const view_state_t &v = w.area.diffView->m_view();
    if (v.selected_line != row || row < v.effective_start || row >= v.effective_start + v.num_lines)
        state.SkipWithError("the line's row is not selected in view");
    state.counters["row"] = double(row);
    state.counters["top_row"] = double(v.effective_start);
    w.toTop();
}

} // namespace

BENCHMARK_CAPTURE(find_no_match, case_paint, true, true)
    ->Name("BM_FindNoMatchAndPaint/match_case")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(find_no_match, nocase_paint, false, true)
    ->Name("BM_FindNoMatchAndPaint/any_case")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(find_no_match, case_alone, true, false)
    ->Name("BM_FindNoMatchAndPaint/match_case/find_alone")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(find_no_match, nocase_alone, false, false)
    ->Name("BM_FindNoMatchAndPaint/any_case/find_alone")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(go_to_line, paint, true, false)
    ->Name("BM_GoToLineAndPaint/left_90pc")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(go_to_line, alone, false, false)
    ->Name("BM_GoToLineAndPaint/left_90pc/go_alone")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(go_to_line, paint_alone, false, true)
    ->Name("BM_GoToLineAndPaint/left_90pc/paint_alone")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A setting switched here is stored: in a folder of the run's own, never
    // the user's store.
    std::string config = (std::filesystem::temp_directory_path() / "qlview-find-bench-config-XXXXXX").string();
    if (!mkdtemp(config.data()))
        return 2;
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    QApplication app(argc, argv);
    ql_prefs_set_defaults();

    // The pair is kept between runs (written again only when it differs).
    const std::string dir = (std::filesystem::temp_directory_path() / "qlview-find-bench").string();
    const ql_pair_t pair = ql_pair_gen_write(dir, k_lines);
    diff_opts_t opts{};
    diff_file(pair.left_path.c_str(), pair.right_path.c_str(), &g_file, &opts);
    if (g_file.outcome != DIFF_OUTCOME_OK || g_file.n_newlines != k_lines) {
        std::fprintf(stderr, "find_bench: the comparison of %s and %s failed\n", pair.left_path.c_str(),
                     pair.right_path.c_str());
        return 1;
    }
    Window window;
    g_window = &window;
    window.area.diffView->comparisonReplaced();
    window.paint();

    // Medians of five runs unless asked otherwise.
    std::vector<char *> args(argv, argv + argc);
    std::string reps = "--benchmark_repetitions=5";
    bool asked = false;
    for (int i = 1; i < argc; ++i)
        asked = asked || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    if (!asked)
        args.push_back(reps.data());
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(config);
    return 0;
}
