// libFuzzer target for the draw pass: the comparison record is built from
// the input as for fuzz_engine, then the real diff view draws it into an
// offscreen image at the top, in the middle and at the end, scrolled to
// either side, with a few rows selected, and the selected-line pane draws
// the texts it was handed. Any abort or sanitizer report is a finding.
//
// Input: see fuzz_input.h.

#include "MyDiffHorzScroller.h"
#include "MyDiffVertScroller.h"
#include "MyHorzCompareView.h"
#include "MyQuickDrawView.h"
#include "content_area.h"
#include "diff.h"
#include "fuzz_input.h"
#include "ql_prefs.h"
#include "qd_surface.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace {

struct Window {
    std::unique_ptr<QWidget> content = std::make_unique<QWidget>();
    ql_content_area area;
    QImage view_image, pane_image;

    Window()
    {
        // Small, so most comparisons reach past the bottom of the view.
        content->resize(420, 220);
        area = ql_content_area_create(content.get());
        ql_content_area_connect(area);
        area.diffView->tweakFrame();
        view_image = QImage(area.diffView->size(), QImage::Format_RGB32);
        pane_image = QImage(area.horzView->size(), QImage::Format_RGB32);
    }

    void pass(float value, float horz, int32_t selected)
    {
        MyQuickDrawView *v = area.diffView;
        area.vertScroller->setFloatValue(value);
        v->leftHorzScroller()->setFloatValue(horz);
        v->rightHorzScroller()->setFloatValue(horz);
        v->m_view().selected_line = selected;
        {
            QPainter painter(&view_image);
            QdPort port(painter);
            v->drawRect();
        }
        QPainter painter(&pane_image);
        QdPort port(painter);
        area.horzView->drawRect(pane_image.width(), pane_image.height());
    }
};

// The application and the window live until the process ends: Qt's own
// exit handlers run before any of ours could destroy them, and an
// application destroyed after them crashes.
QApplication *g_app;
Window *g_window;
std::string g_store_dir;

void remove_store() { std::filesystem::remove_all(g_store_dir); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A private store: the line-number setting below is saved like any other.
    std::string tmpl = (std::filesystem::temp_directory_path() / "qlview-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        std::abort();
    g_store_dir = tmpl;
    std::atexit(remove_store);
    setenv("XDG_CONFIG_HOME", tmpl.c_str(), 1);
    setenv("HOME", tmpl.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The application keeps its arguments for its whole life: its own ones,
    // not the fuzzer's.
    static int qt_argc = 1;
    static char name[] = "fuzz_draw";
    static char *qt_argv[] = {name, nullptr};
    g_app = new QApplication(qt_argc, qt_argv);
    ql_prefs_set_defaults();
    ql_prefs_set_show_linenos(1); // the gutter's numbers are drawn too
    g_window = new Window;
    // Fonts and glyph caches are made on the first drawing, not in an input.
    const diff_opts_t opts{};
    diff_build_from_text(the_file, "a\tb\xc3\xa9\n", "1c1\n< a\n---\n> b\n", &opts);
    g_window->pass(0.0f, 0.0f, 2);
    diff_free_file();
    g_window->area.diffView->comparisonReplaced();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!ql_fuzz_build(data, size))
        return -1; // not kept in the corpus
    g_window->area.diffView->comparisonReplaced();

    const int32_t n = g_file.n_effective_lines;
    struct Pass {
        float value, horz;
        int32_t selected;
    } passes[] = {
        {0.0f, 0.0f, -1}, {0.5f, 0.0f, -1}, {1.0f, 0.0f, -1}, {0.0f, 1.0f, 2},
        {0.5f, 1.0f, n / 2}, {1.0f, 0.5f, n - 1}, {0.0f, 0.0f, 1}, {1.0f, 1.0f, n},
    };
    for (const Pass &p : passes)
        g_window->pass(p.value, p.horz, p.selected);
    {
        QImage map(g_window->area.vertScroller->size(), QImage::Format_RGB32);
        QPainter painter(&map);
        g_window->area.vertScroller->drawRect(painter); // the change map
    }

    diff_free_file();
    g_window->area.diffView->comparisonReplaced();
    return 0;
}
