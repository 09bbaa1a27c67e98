// The change pop-up menu: a plain list of items (title, tag, enabled,
// target and action) and the pop-up that shows them. A comparison may have
// hundreds of thousands of differences, so the items are plain records in
// a deque (appending and removing the first item take constant time) and
// the pop-up is a list view over them, which costs only the rows on screen.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>
#include <deque>
#include <memory>

class QListView;
class QModelIndex;
class MyDiffMenuController;
class MyChangeMenuModel;

class MyChangeMenuItem {
public:
    // What choosing an item sends to its target, with the item as sender.
    using Action = void (MyDiffMenuController::*)(MyChangeMenuItem *sender);

    // A new item is enabled, with tag 0 and no target.
    MyChangeMenuItem &initWithTitle(QString title, Action newAction, QString keyEquivalent);

    const QString &title() const { return title_; }
    const QString &keyEquivalent() const { return keyEquivalent_; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    MyDiffMenuController *target() const { return target_; }
    void setTarget(MyDiffMenuController *target) { target_ = target; }
    Action action() const { return action_; }
    void setAction(Action newAction) { action_ = newAction; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool flag) { enabled_ = flag; }

private:
    QString title_;
    QString keyEquivalent_;
    int tag_ = 0;
    bool enabled_ = true;
    MyDiffMenuController *target_ = nullptr;
    Action action_ = nullptr;
};

class MyChangeMenu : public QFrame {
    Q_OBJECT
public:
    explicit MyChangeMenu(QWidget *parent = nullptr);
    ~MyChangeMenu() override;

    int numberOfItems() const { return static_cast<int>(items_.size()); }
    // Removes the item at that index; an index out of range changes nothing.
    void removeItemAtIndex(int index);
    void addItem(MyChangeMenuItem item);
    // The item at that index, or null. Valid until the item is removed.
    MyChangeMenuItem *itemAtIndex(int index);

    // Sends the item's action to its target, with the item as sender; a
    // disabled item, or one without target or action, does nothing.
    void performActionForItemAtIndex(int index);

    // Shows the pop-up under the widget (the tool bar's button), at most
    // kVisibleRows rows tall; it scrolls for more.
    void popUp(QWidget *below);
    static constexpr int kVisibleRows = 25;

    QListView *listView() const { return list_; }

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    // Before any change of the items: the pop-up closes, and the list view
    // is told once that the rows are gone, until the next popUp.
    void willChange();
    // The row the user clicked or entered, while the pop-up is shown.
    void choose(const QModelIndex &index);

    friend class MyChangeMenuModel;
    std::deque<MyChangeMenuItem> items_;
    // While true the list view sees no rows; popUp shows the items again.
    bool stale_ = false;
    std::unique_ptr<MyChangeMenuModel> model_;
    QListView *list_ = nullptr;
    // The widget the pop-up was shown under: a press on it only closes the
    // pop-up, so the same click does not open it again.
    QPointer<QWidget> below_;
};
