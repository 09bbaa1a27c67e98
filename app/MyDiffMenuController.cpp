#define QL_ASSERT_SOURCE "MyDiffMenuController"
#include "MyDiffMenuController.h"

#include <QAction>
#include <QMenu>
#include <cstdio>

#include "MyQuickDrawView.h"
#include "diff.h"
#include "plain_text.h"
#include "ql_assert.h"

int MyDiffMenuController::tag(const QAction *item)
{
    return item->data().toInt();
}

void MyDiffMenuController::setTag(QAction *item, int value)
{
    item->setData(value);
}

void MyDiffMenuController::menuInit()
{
    QMenu *menu = menuData;
    QL_ASSERT(menu != NULL);

    // The items are the menu's own; removing one releases it.
    const QList<QAction *> old = menu->actions();
    for (QAction *item : old) {
        menu->removeAction(item);
        if (item->parent() == menu)
            delete item;
    }

    if (g_file.n_diffs == 0) {
        QAction *item = menu->addAction(ql_menu_text("(no changes)"));
        item->setEnabled(false);
        return;
    }

    for (int32_t i = 0; i < g_file.n_diffs; i++) {
        const diff_t &d = g_file.diffs[i];
        const int32_t n = d.type == DIFF_ADDED ? d.f2_n_lines : d.f1_n_lines;
        char title[128];
        std::snprintf(title, sizeof title, "%d: %s %d line%s", d.f1_line_start + 1,
                      diff_type_to_string(d.type), n, n == 1 ? "" : "s");
        auto *item = new QAction(ql_menu_text(title), menu);
        setTag(item, d.effective_line_start);
        connect(item, &QAction::triggered, this, [this, item] { menuSelect(item); });
        menu->addAction(item);
    }
}

void MyDiffMenuController::menuSelect(QAction *sender)
{
    diffView->scrollToLine(tag(sender));
}
