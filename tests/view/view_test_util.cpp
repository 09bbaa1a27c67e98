/*
 * Turns text into pictures that the view tests can check pixel by pixel. A comparison goes into
 * the global g_file, ContentArea puts real widgets in a parent of a chosen size, and its draw
 * methods render them to images for the pixel helpers to read. g_file and the preferences are
 * shared by the whole process, so a test has to clear what it set. main prepares the environment,
 * application, style and preferences, in that order, before the tests run.
 */
#include "view_test_util.h"

#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <gtest/gtest.h>

#include "content_area.h"
#include "font_util.h"
#include "ql_prefs.h"
#include "qd_surface.h"

namespace qlview_test {

void load(const std::string &left, const std::string &diff_output) {
    diff_opts_t opts{};
    diff_build_from_text(&g_file, left, diff_output, &opts);
}

std::string lines(int n, const std::string &stem) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += stem + std::to_string(i) + "\n";
    return s;
}

void unload() {
    // Without the magic in g_file there is nothing to free, so a test may call this before any
    // load.
    if (g_file.magic == QL_FILE_MAGIC)
        diff_free_file();
}

// Tests compare pixels with these colours, such as 0x92ceee for changed rows.
void reset_prefs() {
    ql_prefs_set_tab_width(4);
    ql_prefs_set_show_linenos(0);
    ql_prefs_set_font_size(10);
    ql_prefs_set_color_add(0xb3ffb2);
    ql_prefs_set_color_del(0xffd8d5);
    ql_prefs_set_color_change(0x92ceee);
    ql_prefs_set_color_background(0xbdc9d0);
    ql_prefs_set_highlight_intraline(1);
    ql_prefs_set_align_similar_lines(0);
}

ContentArea::ContentArea(int width, int height) : content(std::make_unique<QWidget>()) {
    content->resize(width, height);
    const ql_content_area area = ql_content_area_create(content.get());
    ql_content_area_connect(area);
    view = area.diffView;
    pane = area.horzView;
    vert = area.vertScroller;
    view->tweakFrame();
}

QImage ContentArea::drawView() {
    // Through the view's own paint event; the scrollers are left out.
    QImage img(view->size(), QImage::Format_RGB32);
    img.fill(Qt::black);
    // Empty flags drop the default DrawChildren, which would paint the scrollers too.
    view->render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
    return img;
}

QImage ContentArea::drawPane() {
    QImage img(pane->size(), QImage::Format_RGB32);
    img.fill(Qt::black);
    pane->render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
    return img;
}

QImage text_picture(int width, int height, const std::function<void()> &draw) {
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::white);
    paint_with_text_font(img, 10, [&] {
        ForeColor(blackColor);
        draw();
    });
    return img;
}

uint32_t rgb_at(const QImage &img, int x, int y) { return img.pixel(x, y) & 0xffffff; }

bool has_ink(const QImage &img, const QRect &area, uint32_t bg) {
    // QRect's bottom and right are inclusive, hence <=; an empty area gives false.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (rgb_at(img, x, y) != bg)
                return true;
    return false;
}

} // namespace qlview_test

namespace {

class FixedScrollerStyle : public QProxyStyle {
public:
    FixedScrollerStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}
    int pixelMetric(PixelMetric m, const QStyleOption *o, const QWidget *w) const override {
        // Keeps the layout the same everywhere: 800 wide less 15 leaves the view 785.
        if (m == PM_ScrollBarExtent)
            return qlview_test::k_scroller_width;
        return QProxyStyle::pixelMetric(m, o, w);
    }
};

} // namespace

int main(int argc, char **argv) {
    // A private preference store for this run.
    std::string tmpl = (std::filesystem::temp_directory_path() / "qlview-view-XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl then names the real directory.
    if (!mkdtemp(tmpl.data()))
        return 2;
    // Has to come before ql_prefs_init, or the user's own preferences could be used.
    setenv("XDG_CONFIG_HOME", tmpl.c_str(), 1);
    setenv("HOME", tmpl.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0); // headless, also when tests are listed
    QApplication app(argc, argv);
    QApplication::setStyle(new FixedScrollerStyle); // the application owns the style
    ql_prefs_init();
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    std::filesystem::remove_all(tmpl);
    return rc;
}
