/*
 * Builds the Edit and View menus, the find bar and the go-to-line dialog, and wires them to one
 * MyEditMenuController. The windows, the Compare menu, both views and the preferences controller
 * must exist already, since their pointers are copied into the controller or used as places to
 * insert. Commands pass through add_item, which hands the triggered item to the controller's
 * method as its sender. The stored scroll setting is shown once everything is connected, and again
 * whenever the View menu opens.
 */
#include "reading_menus.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

#include "MyEditMenuController.h"
#include "MyFindBar.h"
#include "MyGoToLineDialog.h"
#include "MyPathComboBox.h"
#include "MyPickFilesResponder.h"
#include "MyPrefsController.h"
#include "MyQuickDrawView.h"
#include "interface.h"

namespace {

using E = MyEditMenuController;

// Ctrl with a key of the number pad.
QKeySequence keypad(Qt::Key key)
{
    // Qt reports number pad keys with a modifier of their own, so a shortcut on the main
    // keyboard's plus key does not by itself stand for the pad's.
    return QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, key));
}

QAction *add_item(QMenu *menu, const char *title, QList<QKeySequence> keys, E *target,
                  void (E::*action)(QObject *))
{
    QAction *item = menu->addAction(QString::fromUtf8(title));
    item->setShortcuts(keys);
    // The target is also the connection's context, so the connection ends with the controller. The
    // item goes along as sender because toggleScrollTogether reads its check mark.
    QObject::connect(item, &QAction::triggered, target, [target, item, action] { (target->*action)(item); });
    return item;
}

} // namespace

QWidget *ql_field_with_message(QWidget *field, QLabel **message)
{
    // The row takes the field's parent before the field is moved into the row; afterwards that
    // parent could no longer be read from the field. Placing the returned row is left to the
    // caller.
    auto *row = new QWidget(field->parentWidget());
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    field->setParent(row);
    layout->addWidget(field);
    *message = new QLabel(row);
    (*message)->setTextFormat(Qt::PlainText);
    // The stretch of 1 gives spare width to the message, so the field does not grow with the row.
    layout->addWidget(*message, 1);
    return row;
}

void ql_reading_menus_build(ql_interface &ui)
{
    QMainWindow *w = ui.diffWindow.get();
    ui.editMenuController = std::make_unique<MyEditMenuController>();
    E *ec = ui.editMenuController.get();

    // The find bar, in a row of its own under the tool bar.
    ui.findBar = new MyFindBar(w);
    ui.findBar->diffView = ui.diffView;
    // The break has to come before the bar is added, because it starts a new row for the tool bars
    // that follow it.
    w->addToolBarBreak(Qt::TopToolBarArea);
    w->addToolBar(Qt::TopToolBarArea, ui.findBar);
    ui.findBar->hide();
    ui.goToLineDialog = new MyGoToLineDialog(w);

    ec->diffView = ui.diffView;
    ec->horzView = ui.horzView;
    ec->findBar = ui.findBar;
    ec->goToLineDialog = ui.goToLineDialog;
    ec->scrollTogetherBox = ui.scrollTogetherBox;
    ec->fontSizeField = ui.fontSizeField;
    ec->prefsController = ui.prefsController.get();
    ui.prefsController->fontSizeMessage = ui.fontSizeMessage;
    ui.prefsController->tabWidthMessage = ui.tabWidthMessage;

    // Edit and View, between File and Compare.
    QMenuBar *bar = w->menuBar();
    ui.editMenu = new QMenu(QStringLiteral("&Edit"), w);
    ui.viewMenu = new QMenu(QStringLiteral("&View"), w);
    // Both menus go directly before Compare, so the one inserted second, View, ends up between
    // Edit and Compare.
    bar->insertMenu(ui.compareMenu->menuAction(), ui.editMenu);
    bar->insertMenu(ui.compareMenu->menuAction(), ui.viewMenu);

    ui.copyItem = add_item(ui.editMenu, "Copy", {QKeySequence::Copy}, ec, &E::copy);
    ui.editMenu->addSeparator();
    ui.findItem = add_item(ui.editMenu, "Find\u2026", {QKeySequence::Find}, ec, &E::find);
    ui.findNextItem = add_item(ui.editMenu, "Find Next", {QKeySequence(Qt::Key_F3)}, ec, &E::findNext);
    ui.findPreviousItem =
        add_item(ui.editMenu, "Find Previous", {QKeySequence(Qt::SHIFT | Qt::Key_F3)}, ec, &E::findPrevious);
    ui.editMenu->addSeparator();
    ui.goToLineItem =
        add_item(ui.editMenu, "Go to Line\u2026", {QKeySequence(Qt::CTRL | Qt::Key_L)}, ec, &E::goToLine);

    ui.scrollTogetherItem =
        add_item(ui.viewMenu, "Scroll Both Panes Together", {}, ec, &E::toggleScrollTogether);
    ui.scrollTogetherItem->setCheckable(true);
    ec->scrollTogetherItem = ui.scrollTogetherItem;
    ui.viewMenu->addSeparator();
    // Plus shares a key with the equals sign on many keyboards, so Ctrl with the equals key
    // enlarges too, without Shift.
    ui.zoomInItem = add_item(ui.viewMenu, "Larger Text",
                             {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal),
                              keypad(Qt::Key_Plus)},
                             ec, &E::zoomIn);
    ui.zoomOutItem = add_item(ui.viewMenu, "Smaller Text",
                              {QKeySequence(Qt::CTRL | Qt::Key_Minus),
                               keypad(Qt::Key_Minus)},
                              ec, &E::zoomOut);
    ui.zoomResetItem = add_item(ui.viewMenu, "Actual Size",
                                {QKeySequence(Qt::CTRL | Qt::Key_0),
                                 keypad(Qt::Key_0)},
                                ec, &E::zoomReset);
    QObject::connect(ui.viewMenu, &QMenu::aboutToShow, ec, [ec] { ec->showScrollTogether(); });
    // A click sends this signal and setChecked does not, so showScrollTogether can set the box
    // without starting another toggle.
    QObject::connect(ui.scrollTogetherBox, &QCheckBox::clicked, ec,
                     [ec, box = ui.scrollTogetherBox] { ec->toggleScrollTogether(box); });
    QObject::connect(ui.diffView, &MyQuickDrawView::zoomRequested, ec, [ec](int steps) { ec->zoomBy(steps); });
    ec->showScrollTogether();

    // The keys move the view from the start.
    ui.diffView->setFocus(Qt::OtherFocusReason);

    // Escape and the Close key close the preferences panel.
    QWidget *panel = ui.prefsPanel.get();
    // Each shortcut belongs to the panel and by default works while the panel's window is active,
    // so Escape in the diff window does not close it.
    for (const QKeySequence &k : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        QObject::connect(new QShortcut(k, panel), &QShortcut::activated, panel, &QWidget::close);

    // Return in a path field compares once both are filled.
    MyPickFilesResponder *pf = ui.pickFilesResponder.get();
    for (MyPathComboBox *box : {ui.leftFileName, ui.rightFileName})
        QObject::connect(box->lineEdit(), &QLineEdit::returnPressed, pf,
                         [pf, box] { pf->pathFieldReturn(box); });
}
