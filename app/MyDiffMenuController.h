// The change pop-up menu of the comparison window: one item per difference,
// in list order; choosing one selects that difference's first row.
#pragma once

#include <QObject>

class QAction;
class QMenu;
class MyQuickDrawView;

class MyDiffMenuController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Outlets.
    QMenu *menuData = nullptr;
    MyQuickDrawView *diffView = nullptr;

    // Rebuilds the menu from the comparison on display.
    void menuInit();
    // Action of every difference item: the row named by the item's tag.
    void menuSelect(QAction *sender);

    // An item's tag: the first row of its difference.
    static int tag(const QAction *item);
    static void setTag(QAction *item, int tag);
};
