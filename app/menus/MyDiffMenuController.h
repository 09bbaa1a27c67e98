// The change pop-up menu of the comparison window: one item per difference,
// in list order; choosing one selects that difference's first row.
#pragma once

#include <QObject>

class MyChangeMenu;
class MyChangeMenuItem;
class MyQuickDrawView;
class QWidget;

class MyDiffMenuController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Outlets.
    MyChangeMenu *menuData = nullptr;
    MyQuickDrawView *diffView = nullptr;

    // Rebuilds the menu from the comparison on display.
    void menuInit();
    // Opens the pop-up under the widget at the selected difference: the last
    // one whose first row is not below the diff view's selected row (the
    // first when there is none).
    void popUp(QWidget *below);
    // The index of that item.
    int selectedItemIndex() const;
    // Action of every difference item: the row named by the item's tag
    // (the first row of its difference).
    void menuSelect(MyChangeMenuItem *sender);
};
