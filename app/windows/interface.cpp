// The one place that builds the application's interface. Order:
//   1. the file-choosing window, its fields, buttons and messages;
//   2. the diff window: content area (lower pane, diff view, vertical
//      scroller), File and Compare menus, tool bar with the change menu;
//   3. the preferences panel;
//   4. the controllers, then their outlets, then the actions of every
//      control and item;
//   5. (ql_interface_awake) awakeFromNib to the preferences controller,
//      then to the file-choosing controller.
#include "interface.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "MyChangeMenu.h"
#include "MyColorWell.h"
#include "MyDiffMenuController.h"
#include "MyDiffVertScroller.h"
#include "MyEditMenuController.h"
#include "MyFolderWindow.h"
#include "MyHorzCompareView.h"
#include "MyPathComboBox.h"
#include "MyPickFilesResponder.h"
#include "MyPrefsController.h"
#include "MyQuickDrawView.h"
#include "MyReviewController.h"
#include "content_area.h"
#include "folder_interface.h"
#include "reading_menus.h"
#include "window_fit.h"

// A unique_ptr needs the complete type wherever it may delete its object, and a constructor may
// have to delete members already made. The headers of the owned classes are included above.
ql_interface::ql_interface() = default;

ql_interface::~ql_interface()
{
    // Controllers first: no signal of a closing window reaches a controller
    // whose outlets are gone. The folder window's scan is stopped first.
    folderWindow.reset();
    reviewController.reset();
    editMenuController.reset();
    // Its rowsChanged hook holds plain pointers to the diff view and to the change menu's
    // controller, so it goes before both of them.
    prefsController.reset();
    // It holds a plain pointer to the change menu's controller, which is therefore freed after it.
    pickFilesResponder.reset();
    compareMenuController.reset();
    diffMenuController.reset();
    // A window deletes its child widgets with it, so the interface's plain pointers to fields,
    // boxes and buttons are dead once their window is reset. Only the unique_ptr members own
    // anything; the widgets belong to their Qt parents and must not be deleted separately.
    prefsPanel.reset();
    diffWindow.reset();
    pickWindow.reset();
}

namespace {

using C = MyCompareMenuController;

// One row of the Compare menu. The action is a pointer to a controller method and also the item's
// identity: connect_menus attaches it to the menu item, and compareItem later finds the item by
// comparing that pointer. Two rows with the same action would make compareItem answer the first
// only.
struct CompareItem {
    const char *title;
    C::Action action;
    // Up to two shortcuts. An empty sequence means none and is dropped when the item is made, so
    // Reload gets both F5 and Ctrl+R while Ignore Case gets no key at all.
    QKeySequence keys[2];
    bool separatorBefore;
};

// The Compare menu, in order. The two file-choosing items also stand in
// the File menu.
const CompareItem kCompareItems[] = {
    {"Next Change", &C::nextChange, {QKeySequence(Qt::ALT | Qt::Key_Down), {}}, false},
    {"Previous Change", &C::prevChange, {QKeySequence(Qt::ALT | Qt::Key_Up), {}}, false},
    {"Next Line", &C::nextLine, {QKeySequence(Qt::Key_Down), {}}, false},
    {"Previous Line", &C::prevLine, {QKeySequence(Qt::Key_Up), {}}, false},
    {"Reload", &C::reloadDiff, {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}, true},
    {"Reverse Files", &C::reverseFiles, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), {}}, false},
    {"Ignore Case", &C::ignoreCase, {}, true},
    {"Ignore All White Space", &C::ignoreAllWhitespace, {}, false},
    {"Ignore Changes in White Space", &C::ignoreWhitespaceChanges, {}, false},
    {"Ignore Blank Lines", &C::ignoreBlankLines, {}, false},
    {"Ignore Line Endings", &C::ignoreLineEndings, {}, false},
    {"Choose Left File\u2026", &C::chooseNewLeft, {QKeySequence(Qt::CTRL | Qt::Key_O), {}}, true},
    {"Choose Right File\u2026", &C::chooseNewRight, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), {}}, false},
};

// Lays the window out on a grid of three columns: label, field, button. Each side takes two rows,
// the second for the message under the field, so the sides start at rows 0 and 2 and the Compare
// button stands in row 4. A third side would have to move that button.
void build_pick_window(ql_interface &ui)
{
    ui.pickWindow = std::make_unique<QMainWindow>();
    QMainWindow *w = ui.pickWindow.get();
    w->setWindowTitle(QStringLiteral("Quillon"));
    auto *area = new QWidget(w);
    auto *grid = new QGridLayout(area);

    // Makes one side's widgets and hands them back through the pointers it is given, which are the
    // interface's own members. The widgets have the central area as their parent, so the window
    // frees them.
    const auto side = [&](int row, const char *label, MyPathComboBox **field, QLabel **stats,
                          QPushButton **choose) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), area), row, 0);
        *field = new MyPathComboBox(area);
        // Its width never follows the names in it or in its list, so the
        // window fits the screen whatever their length.
        (*field)->setMinimumContentsLength(48);
        (*field)->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        grid->addWidget(*field, row, 1);
        *choose = new QPushButton(QStringLiteral("Choose\u2026"), area);
        grid->addWidget(*choose, row, 2);
        *stats = new QLabel(area);
        (*stats)->setTextFormat(Qt::PlainText);
        (*stats)->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // A long name wraps (anywhere, a path has no spaces) instead of
        // widening the window.
        (*stats)->setWordWrap(true);
        (*stats)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Placed in the row below the field and spanning columns 1 and 2, so the message may run
        // on under the Choose button. For the right side, row 2, this is row 3.
        grid->addWidget(*stats, row + 1, 1, 1, 2);
    };
    side(0, "Left file:", &ui.leftFileName, &ui.leftFileStats, &ui.leftChooseButton);
    side(2, "Right file:", &ui.rightFileName, &ui.rightFileStats, &ui.rightChooseButton);
    ui.compareButton = new QPushButton(QStringLiteral("Compare"), area);
    ui.compareButton->setDefault(true);
    ui.compareButton->setAutoDefault(true); // Return compares when it has the focus
    grid->addWidget(ui.compareButton, 4, 2);
    // Only the field's column takes the extra width when the window grows; the labels and buttons
    // keep theirs.
    grid->setColumnStretch(1, 1);
    w->setCentralWidget(area);
}

// Builds the frame of the diff window. The File and Compare menus are left empty here:
// connect_menus fills them once the controllers exist, since each Compare item is tied to a
// controller method.
void build_diff_window(ql_interface &ui)
{
    ui.diffWindow = std::make_unique<QMainWindow>();
    QMainWindow *w = ui.diffWindow.get();
    w->setWindowTitle(QStringLiteral("Quillon"));

    // The content area; the diff view lays out its children itself.
    ui.contentArea = new QWidget(w);
    ui.contentArea->setMinimumSize(200, 120);
    // The pieces are only created and noted here; ql_content_area_connect joins them to one
    // another later, from connect_outlets.
    const ql_content_area area = ql_content_area_create(ui.contentArea);
    ui.diffView = area.diffView;
    ui.horzView = area.horzView;
    ui.vertScroller = area.vertScroller;
    w->setCentralWidget(ui.contentArea);

    ui.fileMenu = w->menuBar()->addMenu(QStringLiteral("&File"));
    ui.compareMenu = w->menuBar()->addMenu(QStringLiteral("&Compare"));

    ui.changeMenu = new MyChangeMenu(w);
    QToolBar *bar = w->addToolBar(QStringLiteral("Changes"));
    bar->setMovable(false);
    ui.changeButton = new QToolButton(bar);
    ui.changeButton->setText(QStringLiteral("Changes"));
    ui.changeButton->setArrowType(Qt::DownArrow);
    ui.changeButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // It opens at the selected difference, which its controller knows.
    ql_interface *pui = &ui;
    // The menu's controller does not exist yet: ql_interface_build makes it after all the windows.
    // The lambda therefore keeps the interface's address and reads the controller at the click;
    // copying the controller pointer here would keep a null. It also means that the interface
    // object must stay at one address for as long as the button lives.
    QObject::connect(ui.changeButton, &QToolButton::clicked, ui.changeMenu,
                     [pui] { pui->diffMenuController->popUp(pui->changeButton); });
    bar->addWidget(ui.changeButton);
}

void build_prefs_panel(ql_interface &ui)
{
    // Without a parent and with Qt::Window it is a window of its own, freed by prefsPanel and not
    // by either of the other windows.
    ui.prefsPanel = std::make_unique<QWidget>(nullptr, Qt::Window);
    QWidget *p = ui.prefsPanel.get();
    p->setWindowTitle(QStringLiteral("Quillon Preferences"));
    auto *outer = new QVBoxLayout(p);

    auto *display = new QGroupBox(QStringLiteral("Display"), p);
    auto *form = new QFormLayout(display);
    ui.fontSizeField = new QLineEdit(display);
    ui.tabWidthField = new QLineEdit(display);
    ui.showLineNosBox = new QCheckBox(QStringLiteral("Show line numbers"), display);
    // Two results come back from the call: the widget to put in the form, which carries the field,
    // and, through the second argument, the place for the field's message.
    form->addRow(QStringLiteral("Font size:"), ql_field_with_message(ui.fontSizeField, &ui.fontSizeMessage));
    form->addRow(QStringLiteral("Tab width:"), ql_field_with_message(ui.tabWidthField, &ui.tabWidthMessage));
    form->addRow(QString(), ui.showLineNosBox);
    ui.highlightIntralineBox = new QCheckBox(QStringLiteral("Highlight changes within lines"), display);
    form->addRow(QString(), ui.highlightIntralineBox);
    ui.alignSimilarLinesBox = new QCheckBox(QStringLiteral("Align similar lines in changes"), display);
    form->addRow(QString(), ui.alignSimilarLinesBox);
    ui.scrollTogetherBox = new QCheckBox(QStringLiteral("Scroll both panes together"), display);
    form->addRow(QString(), ui.scrollTogetherBox);
    outer->addWidget(display);

    auto *colours = new QGroupBox(QStringLiteral("Colours"), p);
    auto *cform = new QFormLayout(colours);
    ui.colorAddWell = new MyColorWell(colours);
    ui.colorDelWell = new MyColorWell(colours);
    ui.colorChangeWell = new MyColorWell(colours);
    ui.colorBackgroundWell = new MyColorWell(colours);
    cform->addRow(QStringLiteral("Added lines:"), ui.colorAddWell);
    cform->addRow(QStringLiteral("Removed lines:"), ui.colorDelWell);
    cform->addRow(QStringLiteral("Changed lines:"), ui.colorChangeWell);
    cform->addRow(QStringLiteral("Background:"), ui.colorBackgroundWell);
    outer->addWidget(colours);

    auto *options = new QGroupBox(QStringLiteral("New comparisons"), p);
    auto *oform = new QVBoxLayout(options);
    ui.ignoreCaseBox = new QCheckBox(QStringLiteral("Ignore case"), options);
    ui.ignoreAllWhitespaceBox = new QCheckBox(QStringLiteral("Ignore all white space"), options);
    ui.ignoreWhitespaceChangesBox = new QCheckBox(QStringLiteral("Ignore changes in white space"), options);
    ui.ignoreBlankLinesBox = new QCheckBox(QStringLiteral("Ignore blank lines"), options);
    oform->addWidget(ui.ignoreCaseBox);
    oform->addWidget(ui.ignoreAllWhitespaceBox);
    oform->addWidget(ui.ignoreWhitespaceChangesBox);
    oform->addWidget(ui.ignoreBlankLinesBox);
    ui.ignoreLineEndingsBox = new QCheckBox(QStringLiteral("Ignore line endings"), options);
    oform->addWidget(ui.ignoreLineEndingsBox);
    ui.splitBigPairsBox = new QCheckBox(QStringLiteral("Compare big files in pieces on all processors"), options);
    ui.splitBigPairsBox->setToolTip(QStringLiteral("Files of 4 MiB or more together are cut at lines found once in "
                                                   "each and the pieces compared at once (not with an ignore option)"));
    oform->addWidget(ui.splitBigPairsBox);
    // The encoding of files that are not UTF-8, in place of the detected one.
    auto *eform = new QFormLayout();
    ui.encodingField = new QLineEdit(options);
    // Seen only while the field is empty, so it tells what an empty field means and is not itself
    // a value that the field's text would return.
    ui.encodingField->setPlaceholderText(QStringLiteral("detected"));
    eform->addRow(QStringLiteral("Encoding of files not in UTF-8:"),
                  ql_field_with_message(ui.encodingField, &ui.encodingMessage));
    oform->addLayout(eform);
    outer->addWidget(options);
}

// Hands each controller plain pointers to the widgets and to the other controllers it works with.
// Nothing here passes ownership. All windows and all four controllers must exist by now, because
// the pointers are copied at once and a null one would stay null.
void connect_outlets(ql_interface &ui)
{
    ql_content_area_connect({ui.diffView, ui.horzView, ui.vertScroller});

    MyDiffMenuController &dm = *ui.diffMenuController;
    dm.menuData = ui.changeMenu;
    dm.diffView = ui.diffView;

    MyPickFilesResponder &pf = *ui.pickFilesResponder;
    pf.leftFileStats = ui.leftFileStats;
    pf.rightFileStats = ui.rightFileStats;
    pf.leftFileName = ui.leftFileName;
    pf.rightFileName = ui.rightFileName;
    pf.diffWindow = ui.diffWindow.get();
    pf.diffView = ui.diffView;
    pf.changeMenu = ui.changeMenu;
    pf.changeMenuController = ui.diffMenuController.get();

    MyCompareMenuController &cm = *ui.compareMenuController;
    cm.diffView = ui.diffView;
    cm.horzView = ui.horzView;
    cm.pickFilesResponder = ui.pickFilesResponder.get();

    MyPrefsController &pc = *ui.prefsController;
    pc.fontSize = ui.fontSizeField;
    pc.showLineNos = ui.showLineNosBox;
    pc.tabWidth = ui.tabWidthField;
    pc.ignoreCase = ui.ignoreCaseBox;
    pc.ignoreWhitespaceChanges = ui.ignoreWhitespaceChangesBox;
    pc.ignoreAllWhitespace = ui.ignoreAllWhitespaceBox;
    pc.ignoreBlankLines = ui.ignoreBlankLinesBox;
    pc.ignoreLineEndings = ui.ignoreLineEndingsBox;
    pc.splitBigPairs = ui.splitBigPairsBox;
    pc.encoding = ui.encodingField;
    pc.encodingMessage = ui.encodingMessage;
    pc.colorAdd = ui.colorAddWell;
    pc.colorDel = ui.colorDelWell;
    pc.colorChange = ui.colorChangeWell;
    pc.colorBackground = ui.colorBackgroundWell;
    pc.highlightIntraline = ui.highlightIntralineBox;
    pc.alignSimilarLines = ui.alignSimilarLinesBox;
    // The view and the menu's controller are captured by value, unlike the lambda on the Changes
    // button, which can wait for its controller. The view gets its own top row back, to be kept
    // within the rows there are now, before the menu is set up again.
    pc.rowsChanged = [view = ui.diffView, menu = ui.diffMenuController.get()] {
        view->keepWithinRows(view->topRow());
        menu->menuInit();
    };
    // Everything the settings show in: the view, the lower pane, the scrollers.
    pc.diffWindow = ui.contentArea;
}

// Both fields share one responder: each callback and signal passes the field or button it came
// from, so the responder can tell left from right. The fields hold no list of their own here but
// ask the responder for the number of items and for each text.
void connect_pick_window(ql_interface &ui)
{
    MyPickFilesResponder *pf = ui.pickFilesResponder.get();
    for (MyPathComboBox *box : {ui.leftFileName, ui.rightFileName}) {
        box->numberOfItems = [pf](MyPathComboBox *b) { return pf->numberOfItemsInComboBox(b); };
        box->objectValueForItemAtIndex = [pf](MyPathComboBox *b, int32_t i) {
            return pf->comboBoxObjectValueForItemAtIndex(b, i);
        };
    }
    // The responder is the context object of these connections, so Qt drops them when it is
    // destroyed. The destructor does that before it frees the windows, and a field that signals
    // while its window closes no longer reaches it.
    QObject::connect(ui.leftFileName, &MyPathComboBox::textEntered, pf,
                     [pf, box = ui.leftFileName] { pf->leftFileTextEntry(box); });
    QObject::connect(ui.rightFileName, &MyPathComboBox::textEntered, pf,
                     [pf, box = ui.rightFileName] { pf->rightFileTextEntry(box); });
    // The message under a field follows its text as it is typed or completed.
    QObject::connect(ui.leftFileName, &QComboBox::editTextChanged, pf,
                     [pf, box = ui.leftFileName] { pf->leftFileTextEntry(box); });
    // This signal comes with each change of the text, so the entry method also sees half-typed
    // paths, and may see the same text again when it is entered. It must stay cheap and harmless
    // to repeat.
    QObject::connect(ui.rightFileName, &QComboBox::editTextChanged, pf,
                     [pf, box = ui.rightFileName] { pf->rightFileTextEntry(box); });
    QObject::connect(ui.leftChooseButton, &QPushButton::clicked, pf,
                     [pf, b = ui.leftChooseButton] { pf->leftFileSelect(b); });
    QObject::connect(ui.rightChooseButton, &QPushButton::clicked, pf,
                     [pf, b = ui.rightChooseButton] { pf->rightFileSelect(b); });
    QObject::connect(ui.compareButton, &QPushButton::clicked, pf,
                     [pf, b = ui.compareButton] { pf->buttonCompareFiles(b); });
}

// Makes the Compare items from the table, then the File menus of both windows, and last the links
// that keep the items' enabled state up to date. It needs the controllers, the preferences panel
// and the responder to be there already.
void connect_menus(ql_interface &ui)
{
    MyCompareMenuController *cm = ui.compareMenuController.get();
    QMainWindow *w = ui.diffWindow.get();
    QAction *chooseLeft = nullptr;
    QAction *chooseRight = nullptr;
    for (const CompareItem &c : kCompareItems) {
        if (c.separatorBefore)
            ui.compareMenu->addSeparator();
        auto *item = new QAction(QString::fromUtf8(c.title), w);
        QList<QKeySequence> keys;
        for (const QKeySequence &k : c.keys)
            if (!k.isEmpty())
                keys.append(k);
        item->setShortcuts(keys);
        // Exactly the five ignore options carry a check mark; the other commands act once and have
        // no state. A new option in the table must be added to this test too, or it will show no
        // mark.
        item->setCheckable(c.action == &C::ignoreCase || c.action == &C::ignoreAllWhitespace ||
                           c.action == &C::ignoreWhitespaceChanges || c.action == &C::ignoreBlankLines ||
                           c.action == &C::ignoreLineEndings);
        // The link is read back by itemAction, through which validateMenus and compareItem
        // recognise the item. An item added without it is passed over by validateMenus and keeps
        // its enabled state.
        cm->setItemAction(item, c.action);
        ui.compareMenu->addAction(item);
        if (c.action == &C::chooseNewLeft)
            chooseLeft = item;
        if (c.action == &C::chooseNewRight)
            chooseRight = item;
    }

    // The very same action objects stand in both menus, not copies. Disabling one therefore greys
    // it in both places, and its shortcut is registered once; two actions with the same key in one
    // window would be ambiguous to Qt, and neither would run. Both pointers are set by the loop,
    // so the table must keep its two file-choosing rows.
    ui.fileMenu->addAction(chooseLeft);
    ui.fileMenu->addAction(chooseRight);
    ui.fileMenu->addSeparator();
    ui.preferencesItem = ui.fileMenu->addAction(QStringLiteral("Preferences\u2026"));
    ui.preferencesItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    ui.fileMenu->addSeparator();
    ui.closeItem = ui.fileMenu->addAction(QStringLiteral("Close"));
    ui.closeItem->setShortcut(QKeySequence::Close);
    ui.quitItem = ui.fileMenu->addAction(QStringLiteral("Quit"));
    ui.quitItem->setShortcut(QKeySequence::Quit);

    QWidget *panel = ui.prefsPanel.get();
    const auto openPrefs = [panel] {
        panel->show();
        panel->raise();
        panel->activateWindow();
    };
    QObject::connect(ui.preferencesItem, &QAction::triggered, panel, openPrefs);
    QObject::connect(ui.closeItem, &QAction::triggered, w, &QWidget::close);
    // Queued, so the quit runs from the event loop after the menu has finished handling the click,
    // not in the middle of it.
    QObject::connect(ui.quitItem, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    // The file-choosing window has the same File menu commands it can use.
    QMenu *pickFile = ui.pickWindow->menuBar()->addMenu(QStringLiteral("&File"));
    QAction *prefs = pickFile->addAction(QStringLiteral("Preferences\u2026"));
    // The same keys are used in the diff window without a clash, because a shortcut's default
    // context is its own window: only the active window's action answers.
    prefs->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    QObject::connect(prefs, &QAction::triggered, panel, openPrefs);
    pickFile->addSeparator();
    QAction *close = pickFile->addAction(QStringLiteral("Close"));
    close->setShortcut(QKeySequence::Close);
    QObject::connect(close, &QAction::triggered, ui.pickWindow.get(), &QWidget::close);
    QAction *quit = pickFile->addAction(QStringLiteral("Quit"));
    quit->setShortcut(QKeySequence::Quit);
    QObject::connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    // Validation before a menu is shown, and whenever what it depends on
    // changes, so a disabled command's key does nothing.
    ql_interface *pui = &ui;
    const auto validate = [pui] { pui->validateMenus(); };
    // All five connections have the Compare controller as their context, since validateMenus calls
    // it: once it is destroyed, none of them fires. Checking at aboutToShow alone would not do, as
    // a shortcut works without its menu ever being opened.
    QObject::connect(ui.compareMenu, &QMenu::aboutToShow, cm, validate);
    QObject::connect(ui.fileMenu, &QMenu::aboutToShow, cm, validate);
    QObject::connect(cm, &MyCompareMenuController::comparisonChanged, cm, validate);
    QObject::connect(ui.pickFilesResponder.get(), &MyPickFilesResponder::comparisonChanged, cm, validate);
    QObject::connect(ui.diffView, &MyQuickDrawView::selectionChanged, cm, validate);
}

// Ties each control of the panel to a method of the preferences controller. The three helpers
// differ only in the signal they listen to; each passes the control itself as the sender. The
// inner lambdas copy the control and the method, because the helper's parameters are gone when the
// signal comes.
void connect_prefs_panel(ql_interface &ui)
{
    MyPrefsController *pc = ui.prefsController.get();
    using P = MyPrefsController;
    const auto onEdit = [pc](QLineEdit *field, void (P::*action)(QObject *)) {
        // This signal comes on Return or when the field loses the focus, not on each key. Typing
        // 12 as a font size therefore does not first apply a size of 1.
        QObject::connect(field, &QLineEdit::editingFinished, pc, [pc, field, action] { (pc->*action)(field); });
    };
    const auto onClick = [pc](QCheckBox *box, void (P::*action)(QObject *)) {
        // A box emits clicked when the user operates it but not when code calls setChecked, so
        // filling the panel from stored settings does not run the edit methods. The toggled signal
        // would come in both cases.
        QObject::connect(box, &QCheckBox::clicked, pc, [pc, box, action] { (pc->*action)(box); });
    };
    const auto onPick = [pc](MyColorWell *well, void (P::*action)(QObject *)) {
        QObject::connect(well, &MyColorWell::colorPicked, pc, [pc, well, action] { (pc->*action)(well); });
    };
    onEdit(ui.fontSizeField, &P::editFontSize);
    onEdit(ui.tabWidthField, &P::editTabWidth);
    onClick(ui.showLineNosBox, &P::toggleShowLineNos);
    onClick(ui.ignoreCaseBox, &P::editIgnoreCase);
    onClick(ui.ignoreAllWhitespaceBox, &P::editIgnoreAllWhitespace);
    onClick(ui.ignoreWhitespaceChangesBox, &P::editIgnoreWhitespaceChanges);
    onClick(ui.ignoreBlankLinesBox, &P::editIgnoreBlankLines);
    onClick(ui.ignoreLineEndingsBox, &P::editIgnoreLineEndings);
    onClick(ui.splitBigPairsBox, &P::toggleSplitBigPairs);
    onEdit(ui.encodingField, &P::editEncoding);
    onClick(ui.highlightIntralineBox, &P::toggleHighlightIntraline);
    onClick(ui.alignSimilarLinesBox, &P::toggleAlignSimilarLines);
    onPick(ui.colorAddWell, &P::editColorAdd);
    onPick(ui.colorDelWell, &P::editColorDel);
    onPick(ui.colorChangeWell, &P::editColorChange);
    onPick(ui.colorBackgroundWell, &P::editColorBackground);
}

} // namespace

// Searches the Compare menu itself, in menu order, and so also sees items added after
// connect_menus. The answer is null when no item carries the action, which a caller has to check.
QAction *ql_interface::compareItem(MyCompareMenuController::Action action) const
{
    for (QAction *item : compareMenu->actions())
        if (MyCompareMenuController::itemAction(item) == action)
            return item;
    return nullptr;
}

// Asks the controller about each item that has an action and leaves the others, such as
// separators, as they are. The two file-choosing items of the File menu are covered as well, being
// the same objects; Preferences, Close and Quit are not touched.
void ql_interface::validateMenus()
{
    for (QAction *item : compareMenu->actions())
        if (MyCompareMenuController::itemAction(item))
            item->setEnabled(compareMenuController->validateMenuItem(item));
}

// Rests on the window's state alone, not on any record of a comparison. Qt counts a minimised or
// covered window as visible, so the answer stays true for those and turns false once the window is
// closed.
bool ql_interface::comparisonShown() const
{
    return diffWindow->isVisible();
}

// The folder window may not exist, so the pointer is tested before the window is asked.
bool ql_interface::folderComparisonShown() const
{
    return folderWindow && folderWindow->isVisible();
}

// Builds everything without showing a window. The order matters: widgets first, as the outlets
// point at them; then all the controllers, as they point at one another; then the connections. The
// interface is on the heap because lambdas keep its address, which stays the same when the
// unique_ptr is moved to the caller.
std::unique_ptr<ql_interface> ql_interface_build()
{
    auto ui = std::make_unique<ql_interface>();
    build_pick_window(*ui);
    build_diff_window(*ui);
    build_prefs_panel(*ui);

    ui->diffMenuController = std::make_unique<MyDiffMenuController>();
    ui->compareMenuController = std::make_unique<MyCompareMenuController>();
    ui->pickFilesResponder = std::make_unique<MyPickFilesResponder>();
    ui->prefsController = std::make_unique<MyPrefsController>();

    connect_outlets(*ui);
    connect_pick_window(*ui);
    connect_menus(*ui);
    connect_prefs_panel(*ui);
    // These three add to an interface whose menus and outlets are already in place, so they come
    // after the connect steps.
    ql_reading_menus_build(*ui);
    ql_folders_build(*ui);
    ql_review_build(*ui);
    // Last, so that it covers every item added above and the commands start out in the right state
    // before any signal has come.
    ui->validateMenus();
    return ui;
}

void ql_interface_awake(ql_interface &ui)
{
    ui.prefsController->awakeFromNib();
    ui.pickFilesResponder->awakeFromNib();
    // Waking the controllers may already have opened a comparison. The file-choosing window is
    // shown only when neither a file nor a folder comparison is on display, so at most one kind of
    // window greets the user. Testing this before the two calls above would miss that.
    if (!ui.comparisonShown() && !ui.folderComparisonShown()) {
        ql_keep_window_on_screen(ui.pickWindow.get());
        ui.pickWindow->show();
    }
}

// The two steps in their required order: waking the controllers uses the outlets that building has
// set.
std::unique_ptr<ql_interface> ql_interface_load()
{
    auto ui = ql_interface_build();
    ql_interface_awake(*ui);
    return ui;
}
