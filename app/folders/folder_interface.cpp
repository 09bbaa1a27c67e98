/*
 * Creates the folder window and ties it to the rest of the interface with callbacks and signals,
 * set up in one pass. Control runs both ways: the file-choosing responder hands two folders to the
 * window, and the window hands a pair of files back to the responder, which compares them. The
 * responder, the Compare menu and the preferences panel must exist before the call, since it uses
 * them at once.
 */
#include "folder_interface.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QVBoxLayout>

#include "MyFolderModel.h"
#include "MyFolderWindow.h"
#include "MyPathComboBox.h"
#include "MyPickFilesResponder.h"
#include "diff.h"
#include "interface.h"
#include "ql_prefs.h"

void ql_folders_build(ql_interface &ui)
{
    // The interface owns the window; the callbacks below hold plain pointers, so the window and
    // the responder must each live as long as the other can still call it.
    ui.folderWindow = std::make_unique<MyFolderWindow>();
    MyFolderWindow *fw = ui.folderWindow.get();
    MyPickFilesResponder *pf = ui.pickFilesResponder.get();

    // Two folders from the command line or the file-choosing window.
    pf->compareFolders = [fw](const std::string &left, const std::string &right, const char *leftLabel,
                              const char *rightLabel) {
        fw->compareFolders(left, right, leftLabel, rightLabel);
        // On a window already on screen show() changes nothing, so a second comparison needs the
        // raise and the activation to come to the front.
        fw->show();
        fw->raise();
        fw->activateWindow();
    };

    // A pair opens in the one comparison window, as the command line
    // "qlview -L a/REL -L b/REL LEFT RIGHT" would open it, with the folder
    // window's options.
    fw->openPair = [pf](const std::string &left, const std::string &right, const std::string &leftLabel,
                        const std::string &rightLabel, const folder_opts_t &o) {
        // compareFiles takes labels but no paths, so both fields must be filled before it is
        // called.
        pf->leftFileName->setPath(left);
        pf->rightFileName->setPath(right);
        pf->compareFiles(nullptr, leftLabel.c_str(), rightLabel.c_str());
        const diff_opts_t &started = pf->comparisonOptions();
        const diff_opts_t wanted{o.ignore_case, o.ignore_all_space, o.ignore_space_changes, o.ignore_blank_lines};
        // Any nonzero value counts as on, so 1 against 2 is no difference and starts no second
        // run.
        const auto on = [](int32_t v) { return v != 0; };
        if (on(started.ignore_case) != on(wanted.ignore_case) ||
            on(started.ignore_all_space) != on(wanted.ignore_all_space) ||
            on(started.ignore_space_changes) != on(wanted.ignore_space_changes) ||
            on(started.ignore_blank_lines) != on(wanted.ignore_blank_lines))
            pf->compareAgain(wanted, false);
    };

    // The comparison window steps through the files of the folder window.
    ui.compareMenu->addSeparator();
    ui.nextFileItem = ui.compareMenu->addAction(QStringLiteral("Next File"));
    ui.nextFileItem->setShortcut(QKeySequence(Qt::ALT | Qt::Key_PageDown));
    ui.previousFileItem = ui.compareMenu->addAction(QStringLiteral("Previous File"));
    ui.previousFileItem->setShortcut(QKeySequence(Qt::ALT | Qt::Key_PageUp));
    QObject::connect(ui.nextFileItem, &QAction::triggered, fw, [fw] { fw->nextFile(); });
    QObject::connect(ui.previousFileItem, &QAction::triggered, fw, [fw] { fw->previousFile(); });
    // Runs again after each scan, long after this function has returned, so it holds copies of the
    // item pointers and not the reference to ui.
    const auto validate = [fw, next = ui.nextFileItem, prev = ui.previousFileItem] {
        const bool on = fw->model()->tree() != nullptr;
        next->setEnabled(on);
        prev->setEnabled(on);
    };
    // Sets the state at the start: without a tree in the model there are no files to step through,
    // and both items are disabled.
    validate();
    QObject::connect(fw, &MyFolderWindow::scanFinished, fw, validate);

    // Its setting in the preferences panel.
    auto *group = new QGroupBox(QStringLiteral("Folders"), ui.prefsPanel.get());
    auto *layout = new QVBoxLayout(group);
    ui.showIdenticalBox = new QCheckBox(QStringLiteral("Show identical files and folders"), group);
    ui.showIdenticalBox->setChecked(ql_prefs_get_show_identical() != 0);
    layout->addWidget(ui.showIdenticalBox);
    if (auto *outer = qobject_cast<QVBoxLayout *>(ui.prefsPanel->layout()))
        outer->addWidget(group);
    QCheckBox *box = ui.showIdenticalBox;
    QObject::connect(box, &QCheckBox::clicked, fw, [fw](bool on) {
        ql_prefs_set_show_identical(on ? 1 : 0);
        fw->showIdenticalChanged();
    });
    // The two boxes mirror each other without a loop, because clicked comes from the user's click
    // and not from setChecked.
    QObject::connect(fw->showIdenticalBox(), &QCheckBox::clicked, box, [box](bool on) { box->setChecked(on); });
}
