// Target of the Compare menu: moves the selection through the changes and
// rows, re-runs the comparison on display (reloaded, reversed, or with one
// option switched; the file-choosing controller runs it and shows the
// outcome as for any comparison) and hands the choice of a new file to it. Decides which items are enabled and which options are checked.
#pragma once

#include <QObject>

class QAction;
class QWidget;
class MyQuickDrawView;
class MyPickFilesResponder;

class MyCompareMenuController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // An item's action: one of the commands below.
    using Action = void (MyCompareMenuController::*)(QObject *sender);

    // Outlets.
    MyQuickDrawView *diffView = nullptr;
    QWidget *horzView = nullptr;
    MyPickFilesResponder *pickFilesResponder = nullptr;

    void chooseNewLeft(QObject *sender);
    void chooseNewRight(QObject *sender);
    void ignoreCase(QObject *sender);
    void ignoreAllWhitespace(QObject *sender);
    void ignoreWhitespaceChanges(QObject *sender);
    void ignoreBlankLines(QObject *sender);
    void ignoreLineEndings(QObject *sender);
    void reverseFiles(QObject *sender);
    void reloadDiff(QObject *sender);
    void nextLine(QObject *sender);
    void nextChange(QObject *sender);
    void prevLine(QObject *sender);
    void prevChange(QObject *sender);

    // Whether the item is enabled; sets the option items' check marks.
    bool validateMenuItem(QAction *item);

    // Makes this controller the item's target with the given action.
    void setItemAction(QAction *item, Action action);
    // The action set with setItemAction, or null.
    static Action itemAction(const QAction *item);

signals:
    // The comparison on display was run again.
    void comparisonChanged();

private:
    void toggleOption(int32_t which);
    void showSidesInFields();
    void rerun(bool reversed);
};
