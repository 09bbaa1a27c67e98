// Target of the Edit and View menus: copying the selected row or the text
// chosen in the lower pane, the find bar, going to a line, scrolling both
// panes together, and the text size.
#pragma once

#include <QObject>
#include <QString>

class QAction;
class QCheckBox;
class QLineEdit;
class QWidget;
class MyFindBar;
class MyGoToLineDialog;
class MyHorzCompareView;
class MyPrefsController;
class MyQuickDrawView;

class MyEditMenuController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Outlets.
    MyQuickDrawView *diffView = nullptr;
    MyHorzCompareView *horzView = nullptr;
    MyFindBar *findBar = nullptr;
    MyGoToLineDialog *goToLineDialog = nullptr;
    QAction *scrollTogetherItem = nullptr;
    QCheckBox *scrollTogetherBox = nullptr; // in the preferences panel
    QLineEdit *fontSizeField = nullptr;     // in the preferences panel
    MyPrefsController *prefsController = nullptr;

    void copy(QObject *sender);
    void find(QObject *sender);
    void findNext(QObject *sender);
    void findPrevious(QObject *sender);
    void goToLine(QObject *sender);
    void toggleScrollTogether(QObject *sender);
    void zoomIn(QObject *sender);
    void zoomOut(QObject *sender);
    void zoomReset(QObject *sender);
    // The text size by whole steps, within its range.
    void zoomBy(int steps);

    // What Copy puts on the clipboard now: the text chosen in the lower
    // pane, else the selected row's left and right text as two lines;
    // empty when there is neither.
    QString copyText() const;
    // The menu item and the panel's box show the stored setting.
    void showScrollTogether();

private:
    void setFontSize(int32_t size);
    void lineChosen();
};

// Bytes of a file's text as characters: UTF-8 where it is valid, any other
// byte as its Latin-1 character (as the view draws them).
QString ql_text_from_bytes(const char *bytes, size_t length);
