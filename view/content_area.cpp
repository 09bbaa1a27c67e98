/*
 * Builds the three widgets under one parent and then wires them to each other; creation has to
 * come first, because connecting dereferences all three pointers, which the struct merely borrows
 * from the parent widget.
 */
#include "content_area.h"

#include "MyDiffVertScroller.h"
#include "MyHorzCompareView.h"
#include "MyQuickDrawView.h"

ql_content_area ql_content_area_create(QWidget *content)
{
    ql_content_area area;
    area.diffView = new MyQuickDrawView(content);
    area.horzView = new MyHorzCompareView(content);
    area.vertScroller = new MyDiffVertScroller(content);
    return area;
}

void ql_content_area_connect(const ql_content_area &area)
{
    area.diffView->setHorzView(area.horzView);
    area.diffView->setVertScroller(area.vertScroller);
    area.vertScroller->installEventFilter(area.diffView); // its wheel scrolls by rows
    area.vertScroller->setDiffView(area.diffView);
    area.horzView->setDiffView(area.diffView);
}
