// The interface description: creates the windows, the menus and one
// instance of each controller, connects their outlets and actions, and
// wakes the controllers, all before the event loop runs.
#pragma once

#include <memory>

#include "MyCompareMenuController.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QPushButton;
class QToolButton;
class QWidget;
class MyChangeMenu;
class MyColorWell;
class MyDiffMenuController;
class MyEditMenuController;
class MyFindBar;
class MyFolderWindow;
class MyGoToLineDialog;
class MyDiffVertScroller;
class MyHorzCompareView;
class MyPathComboBox;
class MyPickFilesResponder;
class MyPrefsController;
class MyQuickDrawView;
class MyReviewController;

struct ql_interface {
    ql_interface();
    ~ql_interface();

    // The file-choosing window, "Quillon".
    std::unique_ptr<QMainWindow> pickWindow;
    MyPathComboBox *leftFileName = nullptr;
    MyPathComboBox *rightFileName = nullptr;
    QLabel *leftFileStats = nullptr;
    QLabel *rightFileStats = nullptr;
    QPushButton *leftChooseButton = nullptr;
    QPushButton *rightChooseButton = nullptr;
    QPushButton *compareButton = nullptr;

    // The diff window: menus, the tool bar with the change menu, and the
    // content area that the diff view lays out.
    std::unique_ptr<QMainWindow> diffWindow;
    QWidget *contentArea = nullptr;
    MyQuickDrawView *diffView = nullptr;
    MyDiffVertScroller *vertScroller = nullptr;
    MyHorzCompareView *horzView = nullptr;
    QMenu *fileMenu = nullptr;
    QMenu *compareMenu = nullptr;
    MyChangeMenu *changeMenu = nullptr;
    QToolButton *changeButton = nullptr;
    QAction *preferencesItem = nullptr;
    QAction *closeItem = nullptr;
    QAction *quitItem = nullptr;

    // The preferences panel (not modal).
    std::unique_ptr<QWidget> prefsPanel;
    QLineEdit *fontSizeField = nullptr;
    QLineEdit *tabWidthField = nullptr;
    QCheckBox *showLineNosBox = nullptr;
    QCheckBox *ignoreCaseBox = nullptr;
    QCheckBox *ignoreWhitespaceChangesBox = nullptr;
    QCheckBox *ignoreAllWhitespaceBox = nullptr;
    QCheckBox *ignoreBlankLinesBox = nullptr;
    QCheckBox *ignoreLineEndingsBox = nullptr;
    QCheckBox *splitBigPairsBox = nullptr;
    QLineEdit *encodingField = nullptr;
    QLabel *encodingMessage = nullptr;
    QCheckBox *highlightIntralineBox = nullptr;
    QCheckBox *alignSimilarLinesBox = nullptr;
    MyColorWell *colorAddWell = nullptr;
    MyColorWell *colorDelWell = nullptr;
    MyColorWell *colorChangeWell = nullptr;
    MyColorWell *colorBackgroundWell = nullptr;

    // Reading and moving: the Edit and View menus, the find bar, the
    // go-to-line dialog, and their places in the preferences panel.
    QMenu *editMenu = nullptr;
    QMenu *viewMenu = nullptr;
    MyFindBar *findBar = nullptr;
    MyGoToLineDialog *goToLineDialog = nullptr;
    QAction *copyItem = nullptr;
    QAction *findItem = nullptr;
    QAction *findNextItem = nullptr;
    QAction *findPreviousItem = nullptr;
    QAction *goToLineItem = nullptr;
    QAction *scrollTogetherItem = nullptr;
    QAction *zoomInItem = nullptr;
    QAction *zoomOutItem = nullptr;
    QAction *zoomResetItem = nullptr;
    QCheckBox *scrollTogetherBox = nullptr;
    QLabel *fontSizeMessage = nullptr;
    QLabel *tabWidthMessage = nullptr;

    // The folder window (two folders compared), its steps from the diff
    // window's Compare menu, and its setting in the preferences panel.
    std::unique_ptr<MyFolderWindow> folderWindow;
    QAction *nextFileItem = nullptr;
    QAction *previousFileItem = nullptr;
    QCheckBox *showIdenticalBox = nullptr;

    // Reviewing: the patch, the report, printing, line numbers from the
    // View menu, watching the files.
    QAction *savePatchItem = nullptr;
    QAction *exportReportItem = nullptr;
    QAction *printItem = nullptr;
    QAction *showLineNumbersItem = nullptr;
    QCheckBox *reloadOnChangeBox = nullptr;

    // The controllers; released before the windows they serve.
    std::unique_ptr<MyReviewController> reviewController;
    std::unique_ptr<MyEditMenuController> editMenuController;
    std::unique_ptr<MyDiffMenuController> diffMenuController;
    std::unique_ptr<MyCompareMenuController> compareMenuController;
    std::unique_ptr<MyPickFilesResponder> pickFilesResponder;
    std::unique_ptr<MyPrefsController> prefsController;

    // The item of the Compare menu with that action, or null.
    QAction *compareItem(MyCompareMenuController::Action action) const;
    // Asks the target of every Compare-menu item whether it is enabled.
    void validateMenus();
    // Whether the diff window has been shown (a comparison ran).
    bool comparisonShown() const;
    // Whether the folder window has been shown (two folders compared).
    bool folderComparisonShown() const;
};

// Creates and connects everything; no controller has been woken yet.
std::unique_ptr<ql_interface> ql_interface_build();
// Wakes the controllers, in this order: the preferences panel's (its
// controls), then the file-choosing controller, which may run the
// comparison of the command-line files at once. Without command-line files
// the file-choosing window is shown.
void ql_interface_awake(ql_interface &ui);
// Both.
std::unique_ptr<ql_interface> ql_interface_load();
