// Fills the change menu from g_file and turns a chosen item into a scroll of the diff view.
// menuInit stores each difference's effective_line_start as its item's tag, and menuSelect reads
// it back from the sender. The tags are copies, so after g_file's differences change, menuInit has
// to run again before an item is chosen.
#define QL_ASSERT_SOURCE "MyDiffMenuController"
#include "MyDiffMenuController.h"

#include <cstdio>
#include <utility>

#include "MyChangeMenu.h"
#include "MyQuickDrawView.h"
#include "diff.h"
#include "plain_text.h"
#include "ql_assert.h"

void MyDiffMenuController::menuInit()
{
    MyChangeMenu *menu = menuData;
    QL_ASSERT(menu != NULL);

    for (int i = menu->numberOfItems(); i > 0; i--)
        menu->removeItemAtIndex(0);

    // The pop-up shows titles literally, so they are plain text with no
    // mnemonic to escape.
    if (g_file.n_diffs == 0) {
        MyChangeMenuItem item;
        item.initWithTitle(ql_plain_text("(no changes)"), nullptr, QString());
        item.setEnabled(false);
        menu->addItem(std::move(item));
        return;
    }

    for (int32_t i = 0; i < g_file.n_diffs; i++) {
        const diff_t &d = g_file.diffs[i];
        const int32_t n = d.type == DIFF_ADDED ? d.f2_n_lines : d.f1_n_lines;
        char title[128];
        // The number shown is the left file's line, counted from 1, even for an added block, whose
        // line count comes from the right file: f1_line_start 9 and f2_n_lines 1 give "10:" and "1
        // line".
        std::snprintf(title, sizeof title, "%d: %s %d line%s", d.f1_line_start + 1,
                      diff_type_to_string(d.type), n, n == 1 ? "" : "s");
        MyChangeMenuItem item;
        item.initWithTitle(ql_plain_text(title), nullptr, QString());
        item.setTag(d.effective_line_start);
        item.setTarget(this);
        item.setAction(&MyDiffMenuController::menuSelect);
        menu->addItem(std::move(item));
    }
}

void MyDiffMenuController::menuSelect(MyChangeMenuItem *sender)
{
    diffView->scrollToLine(sender->tag());
}
