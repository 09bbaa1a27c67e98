// Runs the commands of the Compare menu and tells which items are enabled and checked. An item
// carries its command as an index into a fixed table; when it is triggered, it is validated first
// and the command is then called through that index. Option switches change one field in a copy of
// the current options and start the comparison again, jumps go to the diff view, and choosing a
// new file goes to the responder.
#define QL_ASSERT_SOURCE "MyCompareMenuController"
#include "MyCompareMenuController.h"

#include <QAction>
#include <QWidget>
#include <string>

#include "MyPathComboBox.h"
#include "MyPickFilesResponder.h"
#include "MyQuickDrawView.h"
#include "diff.h"
#include "ql_assert.h"

namespace {

using Action = MyCompareMenuController::Action;

// Every command an item can carry; an item keeps the index into this table.
const Action kActions[] = {
    &MyCompareMenuController::chooseNewLeft,
    &MyCompareMenuController::chooseNewRight,
    &MyCompareMenuController::ignoreCase,
    &MyCompareMenuController::ignoreAllWhitespace,
    &MyCompareMenuController::ignoreWhitespaceChanges,
    &MyCompareMenuController::ignoreBlankLines,
    &MyCompareMenuController::ignoreLineEndings,
    &MyCompareMenuController::reverseFiles,
    &MyCompareMenuController::reloadDiff,
    &MyCompareMenuController::nextLine,
    &MyCompareMenuController::nextChange,
    &MyCompareMenuController::prevLine,
    &MyCompareMenuController::prevChange,
};

// The dynamic property that setItemAction writes and itemAction reads.
constexpr const char *kActionProperty = "qlCompareAction";

enum { OPT_CASE, OPT_ALL_SPACE, OPT_SPACE_CHANGES, OPT_BLANK_LINES, OPT_LINE_ENDINGS };

// Returns a reference into o, so the caller changes the option in place.
int32_t &option_field(diff_opts_t &o, int32_t which)
{
    switch (which) {
    case OPT_CASE:
        return o.ignore_case;
    case OPT_ALL_SPACE:
        return o.ignore_all_space;
    case OPT_SPACE_CHANGES:
        return o.ignore_space_changes;
    case OPT_LINE_ENDINGS:
        return o.ignore_line_endings;
    // Takes OPT_BLANK_LINES and any other value, so that there is a field to refer to in each
    // case.
    default:
        return o.ignore_blank_lines;
    }
}

} // namespace

// To be called once for an item: each call adds a connection, and a second one would run the
// command twice for one click, which for a switch means on and off again.
void MyCompareMenuController::setItemAction(QAction *item, Action action)
{
    // A command missing from the table leaves the property unset; itemAction then gives null for a
    // new item, and triggering it does nothing.
    for (size_t i = 0; i < std::size(kActions); i++) {
        if (kActions[i] == action) {
            item->setProperty(kActionProperty, static_cast<int>(i));
            break;
        }
    }
    connect(item, &QAction::triggered, this, [this, item] {
        // A command whose item is disabled never runs, whatever reached it.
        if (!validateMenuItem(item))
            return;
        if (Action a = itemAction(item))
            (this->*a)(item);
    });
}

MyCompareMenuController::Action MyCompareMenuController::itemAction(const QAction *item)
{
    bool ok = false;
    const int i = item->property(kActionProperty).toInt(&ok);
    // An item without the property reads as 0, the index of chooseNewLeft, so ok is what tells the
    // two apart. The negative test comes before the cast, which would turn -1 into a huge number.
    if (!ok || i < 0 || static_cast<size_t>(i) >= std::size(kActions))
        return nullptr;
    return kActions[i];
}

// Returns whether the item may run and, for the option items, sets the check mark on the way;
// enabling the item is left to the caller.
bool MyCompareMenuController::validateMenuItem(QAction *item)
{
    const Action action = itemAction(item);
    // The check marks show the options of the comparison on its way, if a
    // re-run is running, else those of the one on display: what the next
    // switch acts on.
    const diff_opts_t *o = pickFilesResponder ? &pickFilesResponder->comparisonOptions() : diff_get_opts(&g_file);
    QL_ASSERT(o != NULL);

    const auto check = [item](int32_t on) {
        // Qt has already flipped the mark of a checkable item when triggered arrives; this puts it
        // back to the option's value. setChecked does not emit triggered, so no command starts
        // from here.
        item->setChecked(on != 0);
        return true;
    };
    if (action == &MyCompareMenuController::ignoreCase)
        return check(o->ignore_case);
    if (action == &MyCompareMenuController::ignoreAllWhitespace)
        return check(o->ignore_all_space);
    if (action == &MyCompareMenuController::ignoreWhitespaceChanges)
        return check(o->ignore_space_changes);
    if (action == &MyCompareMenuController::ignoreBlankLines)
        return check(o->ignore_blank_lines);
    if (action == &MyCompareMenuController::ignoreLineEndings)
        return check(o->ignore_line_endings);
    if (action == &MyCompareMenuController::nextLine)
        return diffView->canJumpNextLine();
    if (action == &MyCompareMenuController::prevLine)
        return diffView->canJumpPrevLine();
    if (action == &MyCompareMenuController::nextChange)
        return diffView->canJumpNextChange();
    if (action == &MyCompareMenuController::prevChange)
        return diffView->canJumpPrevChange();
    // The remaining commands have no condition, and an item without a known command ends up here
    // too.
    return true;
}

void MyCompareMenuController::chooseNewLeft(QObject *)
{
    // Has to come before the selection, which replaces one side and leaves the other as the fields
    // hold it.
    showSidesInFields();
    pickFilesResponder->leftFileSelect(this);
}

void MyCompareMenuController::chooseNewRight(QObject *)
{
    showSidesInFields();
    pickFilesResponder->rightFileSelect(this);
}

void MyCompareMenuController::showSidesInFields()
{
    // The new file pairs with the other side as shown, also after the
    // files were exchanged (the fields still hold them as first compared).
    MyPickFilesResponder *pf = pickFilesResponder;
    // With no comparison shown there are no sides to copy, and the fields keep what they hold.
    if (!pf->leftFileName || !pf->rightFileName || pf->shownLeftPath().empty())
        return;
    pf->leftFileName->setPath(pf->shownLeftPath());
    pf->rightFileName->setPath(pf->shownRightPath());
    // Both paths are in place before either entry is handled, so neither is handled beside an old
    // path on the other side.
    pickFilesResponder->leftFileTextEntry(this);
    pickFilesResponder->rightFileTextEntry(this);
}

void MyCompareMenuController::ignoreCase(QObject *)
{
    toggleOption(OPT_CASE);
}

void MyCompareMenuController::ignoreAllWhitespace(QObject *)
{
    toggleOption(OPT_ALL_SPACE);
}

void MyCompareMenuController::ignoreWhitespaceChanges(QObject *)
{
    toggleOption(OPT_SPACE_CHANGES);
}

void MyCompareMenuController::ignoreBlankLines(QObject *)
{
    toggleOption(OPT_BLANK_LINES);
}

void MyCompareMenuController::ignoreLineEndings(QObject *)
{
    toggleOption(OPT_LINE_ENDINGS);
}

void MyCompareMenuController::reverseFiles(QObject *)
{
    rerun(true);
}

void MyCompareMenuController::reloadDiff(QObject *)
{
    rerun(false);
}

void MyCompareMenuController::nextLine(QObject *)
{
    // The jumps make no check of their own here: a triggered item gets this far only after
    // validateMenuItem found a line or change to jump to.
    diffView->jumpNextLine();
}

void MyCompareMenuController::nextChange(QObject *)
{
    diffView->jumpNextChange();
}

void MyCompareMenuController::prevLine(QObject *)
{
    diffView->jumpPrevLine();
}

void MyCompareMenuController::prevChange(QObject *)
{
    diffView->jumpPrevChange();
}

void MyCompareMenuController::toggleOption(int32_t which)
{
    // The options of the comparison on its way, if a re-run is still
    // running, so two switches in a row both count.
    diff_opts_t copy = pickFilesResponder->comparisonOptions();
    int32_t &field = option_field(copy, which);
    // Any nonzero value counts as on: 0 becomes 1, while 1 or 5 becomes 0.
    field = field == 0 ? 1 : 0;
    // The responder gets the changed copy, as its own options are read-only here; false keeps the
    // sides as they are.
    pickFilesResponder->compareAgain(copy, false);
    emit comparisonChanged();
}

void MyCompareMenuController::rerun(bool reversed)
{
    // Reversing and reloading differ only in this flag; the options go back unchanged.
    pickFilesResponder->compareAgain(pickFilesResponder->comparisonOptions(), reversed);
    emit comparisonChanged();
}
