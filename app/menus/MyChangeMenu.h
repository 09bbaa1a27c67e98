// The change pop-up menu: a plain list of items (title, tag, enabled,
// target and action) and the pop-up that shows them. A comparison may have
// hundreds of thousands of differences, so the items are plain records in
// a deque (appending and removing the first item take constant time) and
// the pop-up is a list view over them, which costs only the rows on screen.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>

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
    // An item whose title is made only when it is shown: maker(arg), of
    // `length` characters. A menu of a million items then costs no million
    // strings.
    using TitleMaker = QString (*)(intptr_t arg);
    MyChangeMenuItem &initWithTitleMaker(TitleMaker maker, intptr_t arg, int length, Action newAction);

    QString title() const { return maker_ ? maker_(makerArg_) : texts_ ? texts_->title : QString(); }
    int titleLength() const { return maker_ ? makerLength_ : texts_ ? static_cast<int>(texts_->title.size()) : 0; }
    QString keyEquivalent() const { return texts_ ? texts_->keyEquivalent : QString(); }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    MyDiffMenuController *target() const { return target_; }
    void setTarget(MyDiffMenuController *target) { target_ = target; }
    Action action() const { return action_; }
    void setAction(Action newAction) { action_ = newAction; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool flag) { enabled_ = flag; }

private:
    // Kept apart, and only when there are any: most items of a long menu
    // have a made title and no key.
    struct Texts {
        QString title;
        QString keyEquivalent;
    };
    std::unique_ptr<Texts> texts_;
    TitleMaker maker_ = nullptr;
    intptr_t makerArg_ = 0;
    MyDiffMenuController *target_ = nullptr;
    Action action_ = nullptr;
    int makerLength_ = 0;
    int tag_ = 0;
    bool enabled_ = true;
};

class MyChangeMenu : public QFrame {
    Q_OBJECT
public:
    explicit MyChangeMenu(QWidget *parent = nullptr);
    ~MyChangeMenu() override;

    int numberOfItems() const { return static_cast<int>(items_.size()) + made_count_; }
    // Removes the item at that index; an index out of range changes nothing.
    void removeItemAtIndex(int index);
    void removeAllItems();
    void addItem(MyChangeMenuItem item);
    // In place of the items: count items, each made by make(index, item)
    // only when it is asked for (shown, chosen or looked at), so that a menu
    // of a million differences costs nothing until it is used. Any other
    // change of the items makes them all first.
    using ItemMaker = std::function<void(int index, MyChangeMenuItem *item)>;
    void setMadeItems(int count, ItemMaker make);
    // The item at that index, or null. Valid until the item is removed.
    MyChangeMenuItem *itemAtIndex(int index);

    // Sends the item's action to its target, with the item as sender; a
    // disabled item, or one without target or action, does nothing.
    void performActionForItemAtIndex(int index);

    // Shows the pop-up under the widget (the tool bar's button), at most
    // kVisibleRows rows tall; it scrolls for more. It opens with the item at
    // that index current and in view.
    void popUp(QWidget *below, int current = 0);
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

    // Made items become plain ones.
    void makeAll();
    int titleLengthAt(int index);

    friend class MyChangeMenuModel;
    std::deque<MyChangeMenuItem> items_;
    // Made items (items_ is empty then): how many, how, and those made.
    int made_count_ = 0;
    ItemMaker make_;
    std::unordered_map<int, MyChangeMenuItem> made_;
    // While true the list view sees no rows; popUp shows the items again.
    bool stale_ = false;
    // The item with the longest title, or -1 when to be found again.
    int longest_ = -1;
    std::unique_ptr<MyChangeMenuModel> model_;
    QListView *list_ = nullptr;
    // The widget the pop-up was shown under: a press on it only closes the
    // pop-up, so the same click does not open it again.
    QPointer<QWidget> below_;
};
