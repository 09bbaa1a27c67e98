#define QL_ASSERT_SOURCE "MyDiffMenuController"
#include "MyDiffMenuController.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <utility>

#include "MyChangeMenu.h"
#include "MyQuickDrawView.h"
#include "diff.h"
#include "plain_text.h"
#include "ql_assert.h"

namespace {

// "%d: %s %d line%s": the first left line, the type, the count of lines,
// for the difference at that index of the comparison on display (the menu
// is rebuilt with every comparison). Only numbers and the type's name, so
// it needs no escaping.
struct ChangeTitle {
    char text[128];
    int length = 0;

    explicit ChangeTitle(const diff_t &d)
    {
        const int32_t n = d.type == DIFF_ADDED ? d.f2_n_lines : d.f1_n_lines;
        char *const end = text + sizeof text - 1; // cut at 127 characters
        char *p = std::to_chars(text, end, d.f1_line_start + 1).ptr;
        const auto put = [&p, end](std::string_view s) {
            const size_t k = std::min(s.size(), static_cast<size_t>(end - p));
            std::memcpy(p, s.data(), k);
            p += k;
        };
        put(": ");
        put(diff_type_to_string(d.type));
        put(" ");
        p = std::to_chars(p, end, n).ptr;
        put(n == 1 ? " line" : " lines");
        length = static_cast<int>(p - text);
    }
};

int decimal_digits(int64_t v)
{
    int k = v < 0 ? 2 : 1;
    for (v = v < 0 ? -v : v; v >= 10; v /= 10)
        k++;
    return k;
}

// Its length, without making it: a million titles are never all shown.
int change_title_length(const diff_t &d)
{
    const int32_t n = d.type == DIFF_ADDED ? d.f2_n_lines : d.f1_n_lines;
    const int k = decimal_digits(int64_t(d.f1_line_start) + 1) + 2 + int(std::strlen(diff_type_to_string(d.type))) + 1 +
                  decimal_digits(n) + (n == 1 ? 5 : 6);
    return std::min(k, 127);
}

QString change_title(intptr_t index)
{
    if (index < 0 || index >= g_file.n_diffs)
        return QString();
    const ChangeTitle t(g_file.diffs[index]);
    return QString::fromLatin1(t.text, t.length);
}

} // namespace

void MyDiffMenuController::menuInit()
{
    MyChangeMenu *menu = menuData;
    QL_ASSERT(menu != NULL);

    menu->removeAllItems();

    // The pop-up shows titles literally, so they are plain text with no
    // mnemonic to escape.
    if (g_file.n_diffs == 0) {
        MyChangeMenuItem item;
        item.initWithTitle(ql_plain_text("(no changes)"), nullptr, QString());
        item.setEnabled(false);
        menu->addItem(std::move(item));
        return;
    }

    // One item per difference, made when it is asked for: a comparison of
    // a million differences is shown without a million items first.
    menu->setMadeItems(g_file.n_diffs, [this](int i, MyChangeMenuItem *item) {
        if (i >= g_file.n_diffs) { // the comparison went without a new menu
            item->initWithTitle(QString(), nullptr, QString());
            item->setEnabled(false);
            return;
        }
        const diff_t &d = g_file.diffs[i];
        item->initWithTitleMaker(change_title, i, change_title_length(d), nullptr);
        item->setTag(d.effective_line_start);
        item->setTarget(this);
        item->setAction(&MyDiffMenuController::menuSelect);
    });
}

void MyDiffMenuController::menuSelect(MyChangeMenuItem *sender)
{
    diffView->scrollToLine(sender->tag());
}

int MyDiffMenuController::selectedItemIndex() const
{
    // The items are the differences in order, their first rows ascending.
    const int32_t row = diffView ? diffView->selectedLine() : -1;
    if (row < 1 || g_file.n_diffs == 0 || menuData->numberOfItems() != g_file.n_diffs)
        return 0;
    int32_t lo = 0, hi = g_file.n_diffs;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (g_file.diffs[mid].effective_line_start <= row)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo > 0 ? lo - 1 : 0;
}

void MyDiffMenuController::popUp(QWidget *below)
{
    menuData->popUp(below, selectedItemIndex());
}
