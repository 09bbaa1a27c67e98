// The comparison window's content area: the diff view, the selected-line
// pane and the vertical scroller, children of one widget that the view lays
// out itself. The interface description, the tests and the benchmarks all
// build it here, so it is the same everywhere.
#pragma once

class QWidget;
class MyQuickDrawView;
class MyHorzCompareView;
class MyDiffVertScroller;

struct ql_content_area {
    MyQuickDrawView *diffView = nullptr;
    MyHorzCompareView *horzView = nullptr;
    MyDiffVertScroller *vertScroller = nullptr;
};

// Creates the three as children of content. The view comes first so that in
// every paint it draws before the pane, which shows the texts the view's draw
// hands over.
ql_content_area ql_content_area_create(QWidget *content);

// Connects their outlets to each other.
void ql_content_area_connect(const ql_content_area &area);
