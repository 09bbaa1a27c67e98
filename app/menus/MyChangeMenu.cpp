/*
 * Keeps the items of a pop-up menu and shows them through a list model. The items have two forms:
 * plain records in a deque, or a count with a maker function and a map of those made so far;
 * adding or removing a single item turns the second form into the first. Changes to the list go
 * through willChange, which hides the pop-up and makes the model report no rows until popUp brings
 * them back. A click or Enter ends in choose, which hides the pop-up and sends the item's action
 * to its target.
 */
#include "MyChangeMenu.h"

#include <QAbstractListModel>
#include <QGuiApplication>
#include <QListView>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "MyDiffMenuController.h"

MyChangeMenuItem &MyChangeMenuItem::initWithTitleMaker(TitleMaker maker, intptr_t arg, int length,
                                                       Action newAction)
{
    // Must come before the maker is set, since it clears the maker along with any texts left from
    // an earlier use of the item. Tag, target and the enabled flag stay as they were.
    initWithTitle(QString(), newAction, QString());
    maker_ = maker;
    makerArg_ = arg;
    makerLength_ = length;
    return *this;
}

MyChangeMenuItem &MyChangeMenuItem::initWithTitle(QString title, Action newAction, QString keyEquivalent)
{
    maker_ = nullptr;
    texts_.reset();
    if (!title.isEmpty() || !keyEquivalent.isEmpty())
        texts_ = std::make_unique<Texts>(Texts{std::move(title), std::move(keyEquivalent)});
    action_ = newAction;
    return *this;
}

// The menu's items as rows: the titles, greyed where disabled.
class MyChangeMenuModel : public QAbstractListModel {
public:
    explicit MyChangeMenuModel(MyChangeMenu &menu) : menu_(menu) {}

    int rowCount(const QModelIndex &parent) const override
    {
        // Rows have no children, so a valid parent gives 0. While stale the count is 0 too, and
        // item_at then refuses any index the view still holds.
        return parent.isValid() || menu_.stale_ ? 0 : menu_.numberOfItems();
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const MyChangeMenuItem *item = item_at(index);
        if (item && role == Qt::DisplayRole)
            return item->title();
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        const MyChangeMenuItem *item = item_at(index);
        if (item && item->isEnabled())
            return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
        return Qt::ItemNeverHasChildren;
    }

    void setStale(bool stale)
    {
        // The flag changes inside a model reset, so the view drops its old indexes and asks for
        // the row count again.
        beginResetModel();
        menu_.stale_ = stale;
        endResetModel();
    }

private:
    const MyChangeMenuItem *item_at(const QModelIndex &index) const
    {
        if (!index.isValid() || index.row() >= rowCount(QModelIndex()))
            return nullptr;
        // With a maker this makes the item on the first request and keeps it, so the title and the
        // flags of a row come from the same record.
        return menu_.itemAtIndex(index.row());
    }

    MyChangeMenu &menu_;
};

MyChangeMenu::MyChangeMenu(QWidget *parent)
    : QFrame(parent, Qt::Popup), model_(std::make_unique<MyChangeMenuModel>(*this))
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    list_ = new QListView(this);
    list_->setFrameShape(QFrame::NoFrame);
    // Every row has the same height, so the view never measures the rows
    // it does not show.
    list_->setUniformItemSizes(true);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setTextElideMode(Qt::ElideRight);
    // Without tracking, the view would report the row under the pointer only while a button is
    // held down.
    list_->setMouseTracking(true);
    list_->setModel(model_.get());
    layout->addWidget(list_);

    // As in a menu, the row under the pointer is the current one.
    connect(list_, &QAbstractItemView::entered, this, [this](const QModelIndex &index) {
        if (index.flags() & Qt::ItemIsEnabled)
            list_->setCurrentIndex(index);
    });
    // A click or Enter chooses; whichever comes first closes the pop-up,
    // so a click that also activates chooses once.
    connect(list_, &QAbstractItemView::clicked, this, &MyChangeMenu::choose);
    connect(list_, &QAbstractItemView::activated, this, &MyChangeMenu::choose);
}

MyChangeMenu::~MyChangeMenu()
{
    // The list is a child widget and is destroyed by the base class, after the member model_ is
    // gone, so it has to let go of the model here.
    list_->setModel(nullptr);
}

void MyChangeMenu::willChange()
{
    if (isVisible())
        hide();
    // A run of a thousand addItem calls resets the model once, as the flag stays set until the
    // next popUp.
    if (!stale_)
        model_->setStale(true);
}

void MyChangeMenu::removeItemAtIndex(int index)
{
    if (index < 0 || index >= numberOfItems())
        return;
    willChange();
    // Made items are found by their index, which a removal would shift, so they all become plain
    // items first.
    makeAll();
    if (index == 0)
        items_.pop_front();
    else
        items_.erase(items_.begin() + index);
    // The longest item may be the one removed, or may have moved down by one, so the next popUp
    // looks for it again.
    longest_ = -1;
}

void MyChangeMenu::removeAllItems()
{
    willChange();
    items_.clear();
    made_.clear();
    made_count_ = 0;
    make_ = nullptr;
    longest_ = -1;
}

void MyChangeMenu::setMadeItems(int count, ItemMaker make)
{
    // Leaves items_ empty, which the other methods rely on while made_count_ is above zero.
    removeAllItems();
    made_count_ = std::max(count, 0);
    make_ = std::move(make);
}

void MyChangeMenu::makeAll()
{
    if (made_count_ == 0)
        return;
    for (int i = 0; i < made_count_; i++) {
        // Items made earlier are moved and not made anew, so changes to them are kept. With a
        // count of 3 and only item 1 made, make_ runs for 0 and 2.
        auto it = made_.find(i);
        if (it != made_.end()) {
            items_.push_back(std::move(it->second));
        } else {
            items_.emplace_back();
            make_(i, &items_.back());
        }
    }
    made_.clear();
    // numberOfItems adds this count to the size of the deque, so it must drop to zero once the
    // items are in there, or each would count twice.
    made_count_ = 0;
    make_ = nullptr;
}

int MyChangeMenu::titleLengthAt(int index)
{
    if (made_count_ == 0)
        return items_[size_t(index)].titleLength();
    auto it = made_.find(index);
    if (it != made_.end())
        return it->second.titleLength();
    // A throwaway item: measuring every title for popUp must not fill the map with a record for
    // each row.
    MyChangeMenuItem item;
    make_(index, &item);
    return item.titleLength();
}

void MyChangeMenu::addItem(MyChangeMenuItem item)
{
    willChange();
    makeAll();
    // Worked out before the item is moved away. With lengths 5 and 9, adding 7 keeps longest_ at 1
    // and adding 12 makes it 2. If longest_ is -1 while there are items, it stays -1 and popUp
    // searches them all.
    const bool longer = items_.empty() || (longest_ >= 0 && item.titleLength() > items_[size_t(longest_)].titleLength());
    items_.push_back(std::move(item));
    if (longer)
        longest_ = numberOfItems() - 1;
}

MyChangeMenuItem *MyChangeMenu::itemAtIndex(int index)
{
    if (index < 0 || index >= numberOfItems())
        return nullptr;
    if (made_count_ == 0)
        return &items_[static_cast<size_t>(index)];
    auto it = made_.find(index);
    if (it == made_.end()) {
        it = made_.emplace(index, MyChangeMenuItem()).first;
        make_(index, &it->second);
    }
    // Later insertions into an unordered_map do not move its elements, so this pointer stays good
    // while other items are made.
    return &it->second;
}

void MyChangeMenu::performActionForItemAtIndex(int index)
{
    MyChangeMenuItem *item = itemAtIndex(index);
    if (!item || !item->isEnabled() || !item->target() || !item->action())
        return;
    (item->target()->*item->action())(item);
}

void MyChangeMenu::choose(const QModelIndex &index)
{
    if (!isVisible() || !index.isValid() || !(index.flags() & Qt::ItemIsEnabled))
        return;
    hide();
    performActionForItemAtIndex(index.row());
}

void MyChangeMenu::mousePressEvent(QMouseEvent *event)
{
    // A press outside closes the pop-up (QWidget does that) and is then
    // passed on to what lies under it, except on the widget it came from.
    if (!rect().contains(event->position().toPoint())) {
        const bool onBelow = below_ && QRect(below_->mapToGlobal(QPoint(0, 0)), below_->size())
                                           .contains(event->globalPosition().toPoint());
        // Set before the base class closes the pop-up, and set on each press outside, so an
        // earlier press on the button does not suppress a later one elsewhere.
        setAttribute(Qt::WA_NoMouseReplay, onBelow);
    }
    QFrame::mousePressEvent(event);
}

void MyChangeMenu::popUp(QWidget *below, int current)
{
    below_ = below;
    // The rows must be back before the row height is asked for and the current index is made
    // below.
    if (stale_)
        model_->setStale(false);

    // Wide enough for the longest title; titles are short, so their length
    // in characters picks the one to measure.
    if (longest_ < 0) {
        // Starting below zero lets even an empty title be picked; among equal lengths the first
        // wins.
        int most = -1;
        for (int i = 0; i < numberOfItems(); i++) {
            const int length = titleLengthAt(i);
            if (length > most) {
                most = length;
                longest_ = i;
            }
        }
    }
    const MyChangeMenuItem *longest = longest_ >= 0 ? itemAtIndex(longest_) : nullptr;
    const QFontMetrics metrics = list_->fontMetrics();
    // An empty menu is still one row tall, and 300 items give 25 rows.
    const int rows = std::clamp(numberOfItems(), 1, kVisibleRows);
    const int rowHeight = numberOfItems() > 0 ? list_->sizeHintForRow(0) : metrics.height();
    int width = (longest ? metrics.horizontalAdvance(longest->title()) : 0) + 4 * metrics.averageCharWidth();
    if (numberOfItems() > kVisibleRows)
        width += list_->verticalScrollBar()->sizeHint().width();
    int height = rows * rowHeight;
    width += 2 * frameWidth();
    height += 2 * frameWidth();

    // Under the widget, kept on its screen: above it when there is no room
    // below.
    QPoint at = below ? below->mapToGlobal(QPoint(0, below->height())) : QPoint(0, 0);
    QScreen *screen = below ? below->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect avail = screen->availableGeometry();
        width = std::min(width, avail.width());
        height = std::min(height, avail.height());
        // QRect::bottom() is the last row inside, hence the + 1. On a screen from 0 to 999, a
        // button at 950 that is 30 tall and a pop-up of 300 would end at 1280, so the pop-up goes
        // to 650. If it does not fit above either, it rests on the bottom edge.
        if (below && at.y() + height > avail.bottom() + 1) {
            const int above = below->mapToGlobal(QPoint(0, 0)).y() - height;
            at.setY(above >= avail.top() ? above : avail.bottom() + 1 - height);
        }
        at.setX(std::clamp(at.x(), avail.left(), std::max(avail.left(), avail.right() + 1 - width)));
    }
    setGeometry(QRect(at, QSize(width, height)));

    // A current index out of range goes to the nearest item. In an empty menu row 0 does not
    // exist, and the index is invalid.
    const QModelIndex item = model_->index(std::clamp(current, 0, std::max(numberOfItems() - 1, 0)), 0);
    list_->setCurrentIndex(item);
    show();
    list_->scrollTo(item, QAbstractItemView::PositionAtCenter);
    list_->setFocus(Qt::PopupFocusReason);
}
