/*
 * Scans two folders on a worker thread and lets the user walk through the result. startScan has a
 * fresh tree filled in the background; scanArrived, on the window's thread, joins the worker,
 * gives the tree to the model and shows the outcome, while a timer shows the counters in between.
 * shown_ and the model share one tree, so entry numbers serve both, but only until the next scan,
 * which is why reload remembers paths. Activating a file or stepping to a difference ends in
 * openEntry, which hands two paths, their labels and the options to openPair.
 */
#include "MyFolderWindow.h"
#include "MyCancelKeys.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "MyFolderModel.h"
#include "compare_title.h"
#include "plain_text.h"
#include "ql_prefs.h"

namespace {

QString amount_text(int64_t bytes)
{
    // 1536 bytes read "1.5 KB"; from 1048576 on the unit changes, starting at "1.0 MB".
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(static_cast<double>(bytes) / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(static_cast<double>(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

// The entry at a relative path of the tree, FOLDER_NO_ENTRY when none.
uint32_t find_entry(const folder_tree_t &t, const std::string &rel)
{
    // Goes down one path component at a time from the root: for "src/main.c" it looks for src
    // among the children of entry 0, then for main.c among those of src. An empty path gives 0,
    // the root itself.
    uint32_t e = 0;
    size_t pos = 0;
    while (pos < rel.size()) {
        size_t slash = rel.find('/', pos);
        std::string_view part = std::string_view(rel).substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        const folder_entry_t &ent = t.entries[e];
        uint32_t found = FOLDER_NO_ENTRY;
        for (uint32_t c = 0; c < ent.n_children; c++) {
            if (folder_name(&t, ent.first_child + c) == part) {
                found = ent.first_child + c;
                break;
            }
        }
        if (found == FOLDER_NO_ENTRY)
            return FOLDER_NO_ENTRY;
        e = found;
        if (slash == std::string::npos)
            break;
        pos = slash + 1;
    }
    return e;
}

// Only regular files are handed to the comparison; any other side (a
// folder, a link to one, a FIFO, nothing) is compared as empty.
bool openable(const folder_side_t &s)
{
    return s.kind == FOLDER_KIND_FILE || s.kind == FOLDER_KIND_ERROR;
}

// Reads as an empty file, so a file present on one side only can still be compared as a pair.
constexpr const char *kEmptySide = "/dev/null";

} // namespace

MyFolderWindow::MyFolderWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quillon"));
    // The window works on its own copy of these options. The Compare menu changes opts_ alone and
    // leaves the preferences as they are.
    opts_.ignore_case = ql_prefs_get_ignore_case();
    opts_.ignore_all_space = ql_prefs_get_ignore_all_whitespace();
    opts_.ignore_space_changes = ql_prefs_get_ignore_whitespace_changes();
    opts_.ignore_blank_lines = ql_prefs_get_ignore_blank_lines();

    auto *area = new QWidget(this);
    auto *outer = new QVBoxLayout(area);
    outer->setContentsMargins(4, 4, 4, 4);
    auto *bar = new QHBoxLayout();
    filter_ = new QLineEdit(area);
    filter_->setPlaceholderText(QStringLiteral("Filter by name"));
    filter_->setClearButtonEnabled(true);
    showIdentical_ = new QCheckBox(QStringLiteral("Show identical"), area);
    showIdentical_->setChecked(ql_prefs_get_show_identical() != 0);
    progress_ = new QLabel(area);
    // Paths are shown here, and a label left to choose for itself could take markup-like
    // characters in a name for rich text.
    progress_->setTextFormat(Qt::PlainText);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), area);
    cancel_->hide();
    bar->addWidget(filter_, 1);
    bar->addWidget(showIdentical_);
    bar->addWidget(progress_);
    bar->addWidget(cancel_);
    outer->addLayout(bar);

    model_ = new MyFolderModel(this);
    // The model has to start in step with the check box, because showIdenticalChanged does nothing
    // when the model already agrees with the preference.
    model_->setShowIdentical(showIdentical_->isChecked());
    view_ = new QTreeView(area);
    view_->setModel(model_);
    // Lets the view measure one row and assume the rest, which matters for trees with many
    // entries.
    view_->setUniformRowHeights(true);
    view_->setAllColumnsShowFocus(true);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setTextElideMode(Qt::ElideMiddle);
    view_->header()->setStretchLastSection(false);
    view_->header()->setSectionResizeMode(MyFolderModel::Name, QHeaderView::Stretch);
    // Sizes and times fit whole; the name takes what is left.
    const QFontMetrics fm = view_->fontMetrics();
    const int time_width = fm.horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 16;
    // size_text puts a kind's name in this column for sides that are neither file nor folder, so
    // the width is the larger of ten digits and such a name.
    const int size_width = std::max(fm.horizontalAdvance(QStringLiteral("0000000000")),
                                    fm.horizontalAdvance(QString::fromUtf8(folder_kind_text(FOLDER_KIND_CHAR)))) + 16;
    view_->setColumnWidth(MyFolderModel::State, fm.horizontalAdvance(QStringLiteral("kinds differ: file / folder")) + 16);
    view_->setColumnWidth(MyFolderModel::LeftSize, size_width);
    view_->setColumnWidth(MyFolderModel::RightSize, size_width);
    view_->setColumnWidth(MyFolderModel::LeftTime, time_width);
    view_->setColumnWidth(MyFolderModel::RightTime, time_width);
    outer->addWidget(view_, 1);
    setCentralWidget(area);
    resize(1000, 600);

    connect(filter_, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Filtering resets the model and with it the current index and the open folders. The entry
        // number survives because the tree stays the same, so the selection can be put back
        // afterwards.
        const uint32_t sel = model_->entryOf(view_->currentIndex());
        model_->setFilter(text);
        if (!text.isEmpty())
            view_->expandAll();
        selectEntry(sel);
    });
    // clicked comes only from the user. toggled would also fire for the setChecked call in
    // showIdenticalChanged.
    connect(showIdentical_, &QCheckBox::clicked, this, [this](bool on) {
        ql_prefs_set_show_identical(on ? 1 : 0);
        showIdenticalChanged();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] { cancelScan(); });
    new MyCancelKeys(cancel_);
    connect(view_, &QTreeView::activated, this, [this](const QModelIndex &index) {
        const uint32_t e = model_->entryOf(index);
        if (e == FOLDER_NO_ENTRY)
            return;
        // The view keeps expansion for column 0, while the activated cell may lie in another
        // column; indexOf supplies column 0.
        if (folder_is_dir(&model_->tree()->entries[e]))
            view_->setExpanded(model_->indexOf(e), !view_->isExpanded(model_->indexOf(e)));
        else
            openEntry(e);
    });

    timer_ = new QTimer(this);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, [this] { showProgress(); });

    // Menus.
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction *close = file->addAction(QStringLiteral("Close"));
    close->setShortcut(QKeySequence::Close);
    connect(close, &QAction::triggered, this, &QWidget::close);
    QAction *quit = file->addAction(QStringLiteral("Quit"));
    quit->setShortcut(QKeySequence::Quit);
    // Queued, so the menu action has returned before the application is told to quit.
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    compareMenu_ = menuBar()->addMenu(QStringLiteral("&Compare"));
    nextItem_ = compareMenu_->addAction(QStringLiteral("Next File"));
    nextItem_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_PageDown));
    connect(nextItem_, &QAction::triggered, this, [this] { nextFile(); });
    prevItem_ = compareMenu_->addAction(QStringLiteral("Previous File"));
    prevItem_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_PageUp));
    connect(prevItem_, &QAction::triggered, this, [this] { previousFile(); });
    compareMenu_->addSeparator();
    reloadItem_ = compareMenu_->addAction(QStringLiteral("Reload"));
    reloadItem_->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)});
    connect(reloadItem_, &QAction::triggered, this, [this] { reload(); });
    compareMenu_->addSeparator();
    // Pairs a menu title with a pointer to a member of folder_opts_t, so one loop and one
    // toggleOption serve the four flags.
    struct Option {
        const char *title;
        int32_t folder_opts_t::*field;
    };
    const Option options[4] = {
        {"Ignore Case", &folder_opts_t::ignore_case},
        {"Ignore All White Space", &folder_opts_t::ignore_all_space},
        {"Ignore Changes in White Space", &folder_opts_t::ignore_space_changes},
        {"Ignore Blank Lines", &folder_opts_t::ignore_blank_lines},
    };
    for (int i = 0; i < 4; i++) {
        QAction *item = compareMenu_->addAction(QString::fromUtf8(options[i].title));
        item->setCheckable(true);
        item->setChecked(opts_.*(options[i].field) != 0);
        // A copy for the lambda to capture, as the options array is gone once the constructor
        // returns.
        auto field = options[i].field;
        connect(item, &QAction::triggered, this, [this, field] { toggleOption(field); });
        optionItems_[i] = item;
    }
}

MyFolderWindow::~MyFolderWindow()
{
    // The worker writes into running_ and posts to this window, so it must end before either goes;
    // destroying a joinable std::thread would also terminate the program. Cancelling first keeps
    // the wait short.
    if (running_) {
        folder_cancel(&running_->progress);
        running_->thread.join();
    }
}

void MyFolderWindow::compareFolders(const std::string &left, const std::string &right, const char *leftLabel,
                                    const char *rightLabel)
{
    left_ = left;
    right_ = right;
    // A label that only repeats its path (the command line's own when no
    // -L was given) names nothing: the files are then a/REL and b/REL.
    leftLabel_ = leftLabel && left != leftLabel ? leftLabel : "";
    rightLabel_ = rightLabel && right != rightLabel ? rightLabel : "";
    // A new pair has nothing to restore, so scanArrived will open the changed folders on its own.
    // The number in opened_ belongs to the earlier tree and is dropped too.
    keepState_ = false;
    opened_ = FOLDER_NO_ENTRY;
    startScan();
}

void MyFolderWindow::reload()
{
    // What to keep: the open folders and the selection, by path.
    if (shown_ && !scanning()) {
        // Passed over while a scan runs, so a second reload in quick succession keeps the state
        // that the first one noted.
        keepOpen_.clear();
        for (uint32_t e : model_->listingOrder()) {
            if (folder_is_dir(&shown_->entries[e]) && view_->isExpanded(model_->indexOf(e)))
                keepOpen_.push_back(folder_rel_path(shown_.get(), e));
        }
        const uint32_t sel = model_->entryOf(view_->currentIndex());
        // The empty string records that nothing was selected.
        keepSelected_ = sel == FOLDER_NO_ENTRY ? std::string() : folder_rel_path(shown_.get(), sel);
        keepState_ = true;
    }
    startScan();
}

void MyFolderWindow::startScan()
{
    // Only one scan runs at a time. The old one is stopped and its partial tree thrown away; a
    // call it has already posted may still be waiting and is sorted out by the generation number.
    if (running_) {
        folder_cancel(&running_->progress);
        running_->thread.join();
        running_.reset();
    }
    if (alert_) {
        alert_->close();
        alert_ = nullptr;
    }
    running_ = std::make_unique<Running>();
    running_->tree = std::make_shared<folder_tree_t>();
    Running *r = running_.get();
    // The worker gets copies because compareFolders and toggleOption change the members before
    // startScan has stopped a scan still running.
    const std::string l = left_, rt = right_;
    const folder_opts_t o = opts_;
    // Tells a late notice from the current one. If scan 4 posts its call and a reload starts scan
    // 5 before that call is handled, generation_ is 5 by then and the call does nothing; otherwise
    // it would join scan 5 and block the window until that ended.
    const uint64_t gen = ++generation_;
    r->thread = std::thread([this, r, l, rt, o, gen] {
        folder_scan(r->tree.get(), l.c_str(), rt.c_str(), &o, &r->progress);
        // Widgets belong to the window's thread, so the worker only queues a call there. Its
        // writes to the tree are finished by this point.
        QMetaObject::invokeMethod(this, [this, gen] {
            if (running_ && generation_ == gen)
                scanArrived();
        }, Qt::QueuedConnection);
    });
    setTitle("(scanning\u2026)");
    cancel_->show();
    // Replaces the old text at once instead of after the timer's first 100 ms.
    showProgress();
    timer_->start();
}

void MyFolderWindow::cancelScan()
{
    if (!running_)
        return;
    folder_cancel(&running_->progress);
    // The walk stops at its next entry; the partial listing is shown, what
    // was not decided marked as not compared.
    running_->thread.join();
    // Called directly, so the listing is in place on return. The worker's queued call then finds
    // running_ empty, or a newer generation, and does nothing.
    scanArrived();
}

void MyFolderWindow::waitForScan()
{
    if (!running_)
        return;
    // Blocks the calling thread until the scan has run to its end, without needing the event loop
    // to deliver the result.
    running_->thread.join();
    scanArrived();
}

void MyFolderWindow::showProgress()
{
    if (!running_)
        return;
    // Relaxed order is enough for figures that are only displayed; the tree itself is not read
    // until the thread has been joined.
    const int64_t seen = running_->progress.entries_seen.load(std::memory_order_relaxed);
    const int64_t bytes = running_->progress.bytes_compared.load(std::memory_order_relaxed);
    progress_->setText(QStringLiteral("Scanning\u2026 %1 entries seen, %2 compared")
                           .arg(seen)
                           .arg(amount_text(bytes)));
}

void MyFolderWindow::scanArrived()
{
    if (!running_)
        return;
    // cancelScan and waitForScan have already joined the thread, and joining it a second time
    // would throw.
    if (running_->thread.joinable())
        running_->thread.join();
    timer_->stop();
    cancel_->hide();
    // Taken out before running_ is destroyed. From here on the window owns the finished tree and
    // no worker touches it.
    std::shared_ptr<folder_tree_t> tree = std::move(running_->tree);
    running_.reset();
    // The model keeps its own hold on the previous tree until setTree replaces it, so its indexes
    // stay backed until the reset.
    shown_ = tree;
    model_->setTree(shown_);
    opened_ = FOLDER_NO_ENTRY;

    if (keepState_) {
        for (const std::string &rel : keepOpen_) {
            // A remembered folder may have vanished from disk or be hidden now; it is then
            // skipped.
            const uint32_t e = find_entry(*shown_, rel);
            if (e != FOLDER_NO_ENTRY && model_->listed(e))
                view_->expand(model_->indexOf(e));
        }
        // The empty string is tested here because find_entry would answer it with the root.
        const uint32_t sel = keepSelected_.empty() ? FOLDER_NO_ENTRY : find_entry(*shown_, keepSelected_);
        selectEntry(sel);
        keepState_ = false;
    } else {
        // At first the folders holding changes stand open one level.
        for (int row = 0; row < model_->rowCount(); row++) {
            const QModelIndex i = model_->index(row, 0);
            const uint32_t e = model_->entryOf(i);
            // The count includes entries that are not listed. A folder with 199 children opens,
            // one with 200 stays closed.
            if (shown_->entries[e].state != FOLDER_SAME && shown_->entries[e].n_children < 200)
                view_->expand(i);
        }
    }
    // The reset has closed everything, so a filter still in force has to reveal its matches again.
    if (!filter_->text().isEmpty())
        view_->expandAll();

    const folder_tree_t &t = *shown_;
    std::string outcome;
    if (t.root_err_left || t.root_err_right) {
        // When both roots failed, only the left one is reported.
        const std::string &which = t.root_err_left ? left_ : right_;
        const std::string why = folder_err_text(t.root_err_left ? t.root_err_left : t.root_err_right);
        outcome = "(comparison failed)";
        progress_->setText(ql_plain_text(which + ": " + why));
        auto *box = new QMessageBox(this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setIcon(QMessageBox::Critical);
        box->setTextFormat(Qt::PlainText);
        box->setWindowTitle(QStringLiteral("Quillon"));
        box->setText(QStringLiteral("Unable to compare the folders"));
        box->setInformativeText(ql_plain_text(which + ": " + why));
        // The informative text has a label of its own, found by the object name Qt gives it; its
        // format is set only if that label turns up.
        if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
            label->setTextFormat(Qt::PlainText);
        box->addButton(QMessageBox::Ok);
        box->setWindowModality(Qt::WindowModal);
        alert_ = box;
        // open() returns at once, so the title is set and scanFinished sent while the alert is
        // still up.
        box->open();
    } else {
        outcome = "(" + folder_counts_text(&t.counts) + ")";
        // substr(1) drops the opening bracket: "(X)" becomes "(scan cancelled; X)".
        if (t.cancelled)
            outcome = "(scan cancelled; " + outcome.substr(1);
        progress_->setText(t.cancelled ? QStringLiteral("Scan cancelled") : QString());
    }
    setTitle(outcome);
    // Comes last, and after a failed scan too, so a listener finds the model, the selection and
    // the title already up to date.
    emit scanFinished();
}

void MyFolderWindow::setTitle(const std::string &outcome)
{
    // A label given by the caller stands in for the path in the title.
    const std::string &l = leftLabel_.empty() ? left_ : leftLabel_;
    const std::string &r = rightLabel_.empty() ? right_ : rightLabel_;
    title_ = ql_compare_title(l, r, outcome, 255);
    setWindowTitle(ql_title_text(title_));
}

void MyFolderWindow::showIdenticalChanged()
{
    // The value is taken from the preference, so it must be stored before this is called, as the
    // check box's handler does.
    const bool on = ql_prefs_get_show_identical() != 0;
    showIdentical_->setChecked(on);
    if (model_->showIdentical() == on)
        return;
    const uint32_t sel = model_->entryOf(view_->currentIndex());
    // Entry numbers are enough here, unlike in reload, because the same tree is shown again.
    // Before the first scan the listing is empty and shown_ is not touched.
    std::vector<uint32_t> open;
    for (uint32_t e : model_->listingOrder())
        if (folder_is_dir(&shown_->entries[e]) && view_->isExpanded(model_->indexOf(e)))
            open.push_back(e);
    model_->setShowIdentical(on);
    for (uint32_t e : open)
        if (model_->listed(e))
            view_->expand(model_->indexOf(e));
    selectEntry(sel);
}

void MyFolderWindow::toggleOption(int32_t folder_opts_t::*field)
{
    opts_.*field = opts_.*field ? 0 : 1;
    // The options take part in deciding which files count as the same, so the states have to be
    // worked out by a new scan.
    reload();
}

std::string MyFolderWindow::label(bool right, uint32_t e) const
{
    const std::string rel = folder_rel_path(shown_.get(), e);
    const std::string &given = right ? rightLabel_ : leftLabel_;
    // Without labels src/x.c becomes a/src/x.c on the left and b/src/x.c on the right; with the
    // label "old" it becomes old/src/x.c.
    return (given.empty() ? std::string(right ? "b" : "a") : given) + "/" + rel;
}

void MyFolderWindow::openEntry(uint32_t e)
{
    // Entry 0 is the root and has no file to open.
    if (!shown_ || e == FOLDER_NO_ENTRY || e == 0 || e >= shown_->entries.size())
        return;
    const folder_entry_t &ent = shown_->entries[e];
    if (folder_is_dir(&ent))
        return;
    // e gives the left file and re the right one. They differ only for a rename, where the right
    // file hangs on the peer entry.
    uint32_t re = e;
    if (ent.state == FOLDER_RENAMED && ent.rename_peer != FOLDER_NO_ENTRY)
        re = ent.rename_peer;
    const folder_entry_t &rent = shown_->entries[re];
    const std::string l = openable(ent.left) ? folder_side_path(shown_.get(), e, false) : kEmptySide;
    const std::string r = openable(rent.right) ? folder_side_path(shown_.get(), re, true) : kEmptySide;
    // Remembered so that step goes on from the file last opened, even if the user has since
    // selected another row.
    opened_ = e;
    if (openPair)
        openPair(l, r, label(false, e), label(true, re), opts_);
}

void MyFolderWindow::selectEntry(uint32_t e)
{
    if (e == FOLDER_NO_ENTRY || !model_->listed(e))
        return;
    // Opens the folders above the entry, nearest first, or the row would stay out of sight. The
    // climb ends at the root, which has no index.
    for (uint32_t a = shown_->entries[e].parent; a != 0 && a != FOLDER_NO_ENTRY; a = shown_->entries[a].parent)
        view_->expand(model_->indexOf(a));
    const QModelIndex i = model_->indexOf(e);
    view_->setCurrentIndex(i);
    view_->scrollTo(i);
}

void MyFolderWindow::step(int direction)
{
    if (!shown_)
        return;
    const std::vector<uint32_t> order = model_->listingOrder();
    // The opened file counts as the starting point only while it is listed; if the filter or the
    // toggle hides it, the current row takes over.
    uint32_t from = opened_ != FOLDER_NO_ENTRY && model_->listed(opened_) ? opened_ : model_->entryOf(view_->currentIndex());
    long pos = -1;
    if (from != FOLDER_NO_ENTRY) {
        auto it = std::find(order.begin(), order.end(), from);
        if (it != order.end())
            pos = it - order.begin();
    }
    const long n = static_cast<long>(order.size());
    // With no starting point the search begins at the near end: 0 going forward, n - 1 going back.
    // From position 4, direction -1 begins at 3. An empty listing never enters the loop.
    long k = pos < 0 ? (direction > 0 ? 0 : n - 1) : pos + direction;
    for (; k >= 0 && k < n; k += direction) {
        const folder_entry_t &ent = shown_->entries[order[static_cast<size_t>(k)]];
        // Folders and entries that are no difference are stepped over. Files inside collapsed
        // folders are found as well, since the order includes them and selectEntry opens the way.
        if (!folder_is_dir(&ent) && folder_is_difference(&ent)) {
            selectEntry(order[static_cast<size_t>(k)]);
            openEntry(order[static_cast<size_t>(k)]);
            return;
        }
    }
    // There is no wrapping round: past the last difference the selection and the opened file stay
    // as they were.
    QApplication::beep();
}

void MyFolderWindow::nextFile()
{
    step(1);
}

void MyFolderWindow::previousFile()
{
    step(-1);
}

void MyFolderWindow::expandEverything()
{
    view_->expandAll();
}
