// Helpers of the view tests: a private preference store, a comparison
// built from text, the window's content area around a real diff view, and
// pictures of what it draws.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QImage>
#include <QWidget>

#include "MyDiffHorzScroller.h"
#include "MyDiffVertScroller.h"
#include "MyHorzCompareView.h"
#include "MyQuickDrawView.h"
#include "diff.h"
#include "font_util.h"

namespace qlview_test {

// Scroller width the tests lay out with (the style is set to it).
constexpr int k_scroller_width = 15;

// Sets the comparison on display from the left file's text and the diff
// program's normal output.
void load(const std::string &left, const std::string &diff_output);
// Clears the comparison on display.
void unload();
// Restores every preference to its default.
void reset_prefs();
// n left lines stem0, stem1, ...: n + 1 rows, n_effective_lines n + 2.
std::string lines(int n, const std::string &stem = "line ");

// The window's content area: lower pane, diff view and vertical scroller.
struct ContentArea {
    explicit ContentArea(int width = 800, int height = 600);
    std::unique_ptr<QWidget> content;
    MyQuickDrawView *view;
    MyDiffVertScroller *vert;
    MyHorzCompareView *pane;

    // One draw pass of the view (without its child scrollers), and of the pane.
    QImage drawView();
    QImage drawPane();
};

// A white picture of what draw paints in black, with the views' text font at
// size 10 set.
QImage text_picture(int width, int height, const std::function<void()> &draw);

// The colour of a pixel as 0xRRGGBB.
uint32_t rgb_at(const QImage &img, int x, int y);
// Whether any pixel of the area has a colour other than bg.
bool has_ink(const QImage &img, const QRect &area, uint32_t bg);

} // namespace qlview_test
