/*
 * Presents a folder_tree_t to Qt's views, one row for each entry that the toggle and the filter
 * let through. setTree, setShowIdentical and setFilter wrap a model reset around rebuild, which
 * fills children_ and row_; index, parent, rowCount and listingOrder answer from those tables. An
 * index carries its entry number as internal id, so data gets from a cell to its entry directly.
 * Entry 0 is the root and has no row: the invalid index stands for it. Indexes do not outlive a
 * reset, while entry numbers stay good as long as the tree is the same.
 */
#include "MyFolderModel.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QLocale>

#include "plain_text.h"
#include "ql_prefs.h"

namespace {

QColor packed(int32_t c)
{
    // The colour is packed as 0xRRGGBB: 0x102030 gives red 16, green 32 and blue 48. Bits above
    // the lowest 24 are dropped.
    return QColor((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff);
}

QString size_text(const folder_side_t &s)
{
    // Only a file shows a number. A folder or an absent side stays blank, and the remaining kinds
    // show their name in place of a size.
    switch (s.kind) {
    case FOLDER_KIND_NONE: return QString();
    case FOLDER_KIND_FILE: return QString::number(s.size);
    case FOLDER_KIND_DIR: return QString();
    default: return QString::fromUtf8(folder_kind_text(s.kind));
    }
}

QString time_text(const folder_side_t &s)
{
    if (s.kind == FOLDER_KIND_NONE || s.kind == FOLDER_KIND_ERROR)
        return QString();
    // mtime counts seconds since the epoch and is shown in local time.
    return QDateTime::fromSecsSinceEpoch(s.mtime).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

void MyFolderModel::setTree(std::shared_ptr<const folder_tree_t> tree)
{
    // The swap and the rebuild both lie inside the reset, so no view can ask for rows while the
    // tables still describe the previous tree.
    beginResetModel();
    tree_ = std::move(tree);
    rebuild();
    endResetModel();
}

void MyFolderModel::setShowIdentical(bool on)
{
    // An unchanged value returns early because a reset costs the view its selection and its
    // expanded folders.
    if (on == showIdentical_)
        return;
    beginResetModel();
    showIdentical_ = on;
    rebuild();
    endResetModel();
}

void MyFolderModel::setFilter(const QString &text)
{
    if (text == filter_)
        return;
    beginResetModel();
    filter_ = text;
    rebuild();
    endResetModel();
}

bool MyFolderModel::hidden(uint32_t e) const
{
    // Judges by state alone and needs a tree; the filter text is applied separately in rebuild.
    const folder_entry_t &ent = tree_->entries[e];
    if (ent.state == FOLDER_RENAME_TARGET)
        return true; // shown with its left half
    return !showIdentical_ && ent.state == FOLDER_SAME;
}

void MyFolderModel::rebuild()
{
    // Emptied before the null test, so that without a tree the range checks elsewhere find no
    // entry at all.
    children_.clear();
    row_.clear();
    if (!tree_)
        return;
    const auto &entries = tree_->entries;
    const size_t n = entries.size();
    children_.assign(n, {});
    // -1 means not listed, which is what listed() tests. The root keeps it for good.
    row_.assign(n, -1);
    // Which entries the filter keeps: their name holds the text, or
    // something under them does (children come after their parent).
    std::vector<uint8_t> keep(n, 0);
    const bool filtering = !filter_.isEmpty();
    // Going backwards means a folder's children have already marked it in keep when its turn
    // comes. The condition leaves out the root: with 3 entries the loop visits 2, then 1.
    for (size_t k = n; k-- > 1;) {
        const folder_entry_t &ent = entries[k];
        if (hidden(static_cast<uint32_t>(k)))
            continue;
        bool own = !filtering ||
                   ql_plain_text(folder_name(tree_.get(), static_cast<uint32_t>(k))).contains(filter_, Qt::CaseInsensitive);
        if (own || keep[k])
            keep[k] = 1;
        else
            continue;
        // Passes the mark up one level at a time. With the filter "main", main.c marks its folder
        // src, which is then kept although its own name does not match. The reverse does not hold:
        // a matching folder does not bring in children that fail the filter.
        if (ent.parent != FOLDER_NO_ENTRY)
            keep[ent.parent] = 1;
    }
    for (uint32_t e = 0; e < n; e++) {
        const folder_entry_t &ent = entries[e];
        for (uint32_t c = 0; c < ent.n_children; c++) {
            // The children of an entry have consecutive numbers from first_child on. Rows close up
            // over the dropped ones: of children 5, 6 and 7 with 6 dropped, 5 gets row 0 and 7
            // gets row 1.
            uint32_t k = ent.first_child + c;
            if (!keep[k])
                continue;
            row_[k] = static_cast<int>(children_[e].size());
            children_[e].push_back(k);
        }
    }
}

uint32_t MyFolderModel::entryOf(const QModelIndex &index) const
{
    if (!index.isValid() || !tree_)
        return FOLDER_NO_ENTRY;
    // The column plays no part, so each cell of a row leads to the same entry.
    return static_cast<uint32_t>(index.internalId());
}

bool MyFolderModel::listed(uint32_t e) const
{
    return tree_ && e < row_.size() && row_[e] >= 0;
}

QModelIndex MyFolderModel::indexOf(uint32_t e, int column) const
{
    if (!listed(e))
        return {};
    return createIndex(row_[e], column, static_cast<quintptr>(e));
}

std::vector<uint32_t> MyFolderModel::listingOrder() const
{
    std::vector<uint32_t> out;
    if (!tree_)
        return out;
    // Each stack element is an entry and the position of its next child to visit. The walk starts
    // inside entry 0 without putting it out, so the root is not in the result.
    std::vector<std::pair<uint32_t, size_t>> stack{{0, 0}};
    while (!stack.empty()) {
        auto &[e, i] = stack.back();
        if (i >= children_[e].size()) {
            stack.pop_back();
            continue;
        }
        // The child is read and the position advanced before the push below, which may move the
        // stack's storage and leave e and i dangling.
        uint32_t k = children_[e][i++];
        out.push_back(k);
        stack.push_back({k, 0});
    }
    return out;
}

QModelIndex MyFolderModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!tree_ || row < 0 || column < 0 || column >= NColumns)
        return {};
    // An invalid parent means the top level, whose rows are the root's children.
    uint32_t p = parent.isValid() ? entryOf(parent) : 0;
    if (p >= children_.size() || static_cast<size_t>(row) >= children_[p].size())
        return {};
    return createIndex(row, column, static_cast<quintptr>(children_[p][static_cast<size_t>(row)]));
}

QModelIndex MyFolderModel::parent(const QModelIndex &child) const
{
    uint32_t e = entryOf(child);
    if (e == FOLDER_NO_ENTRY || e == 0)
        return {};
    uint32_t p = tree_->entries[e].parent;
    // A child of the root is a top-level row, so its parent is the invalid index and not an index
    // for entry 0.
    if (p == 0 || p == FOLDER_NO_ENTRY)
        return {};
    return indexOf(p);
}

int MyFolderModel::rowCount(const QModelIndex &parent) const
{
    // By Qt's convention only cells of column 0 have children.
    if (!tree_ || (parent.isValid() && parent.column() != 0))
        return 0;
    uint32_t p = parent.isValid() ? entryOf(parent) : 0;
    return p < children_.size() ? static_cast<int>(children_[p].size()) : 0;
}

bool MyFolderModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

int MyFolderModel::columnCount(const QModelIndex &) const
{
    return NColumns;
}

QString MyFolderModel::nameText(uint32_t e) const
{
    const folder_entry_t &ent = tree_->entries[e];
    QString name = ql_plain_text(folder_name(tree_.get(), e));
    if (ent.state == FOLDER_RENAMED && ent.rename_peer != FOLDER_NO_ENTRY) {
        // A file a.c renamed to b.c beside it reads "a.c → b.c"; moved into lib it reads "a.c →
        // lib/b.c".
        const folder_entry_t &peer = tree_->entries[ent.rename_peer];
        // Within the same folder the new name alone; else where it went.
        std::string to = peer.parent == ent.parent ? std::string(folder_name(tree_.get(), ent.rename_peer))
                                                   : folder_rel_path(tree_.get(), ent.rename_peer);
        name += QStringLiteral(" \u2192 ") + ql_plain_text(to);
    }
    return name;
}

QString MyFolderModel::stateText(uint32_t e) const
{
    const folder_entry_t &ent = tree_->entries[e];
    QString s = QString::fromUtf8(folder_state_text(ent.state));
    if (ent.state == FOLDER_SAME && ent.same_by_options)
        s = QStringLiteral("identical when ignoring");
    if (ent.state == FOLDER_KINDS_DIFFER)
        s += QStringLiteral(": %1 / %2").arg(QString::fromUtf8(folder_kind_text(ent.left.kind)),
                                             QString::fromUtf8(folder_kind_text(ent.right.kind)));
    if (ent.left.err || ent.right.err) {
        // A non-zero err is a failure. When both sides have one, the text ends in the form "(left:
        // X; right: Y)".
        QStringList why;
        if (ent.left.err)
            why << QStringLiteral("left: ") + ql_plain_text(folder_err_text(ent.left.err));
        if (ent.right.err)
            why << QStringLiteral("right: ") + ql_plain_text(folder_err_text(ent.right.err));
        s += QStringLiteral(" (") + why.join(QStringLiteral("; ")) + QStringLiteral(")");
    }
    // A changed folder also tells its n_under, as in "(3)"; zero adds nothing.
    if (folder_is_dir(&ent) && ent.state == FOLDER_CHANGED && ent.n_under)
        s += QStringLiteral(" (%1)").arg(ent.n_under);
    return s;
}

QVariant MyFolderModel::data(const QModelIndex &index, int role) const
{
    uint32_t e = entryOf(index);
    if (e == FOLDER_NO_ENTRY || e >= tree_->entries.size())
        return {};
    const folder_entry_t &ent = tree_->entries[e];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case Name: return nameText(e);
        case State: return stateText(e);
        case LeftSize: return size_text(ent.left);
        case LeftTime: return time_text(ent.left);
        case RightSize:
            // The row of a rename is its left half, and the other half has no row of its own, so
            // the right size and time come from the peer.
            if (ent.state == FOLDER_RENAMED && ent.rename_peer != FOLDER_NO_ENTRY)
                return size_text(tree_->entries[ent.rename_peer].right);
            return size_text(ent.right);
        case RightTime:
            if (ent.state == FOLDER_RENAMED && ent.rename_peer != FOLDER_NO_ENTRY)
                return time_text(tree_->entries[ent.rename_peer].right);
            return time_text(ent.right);
        default: return {};
        }
    }
    if (role == Qt::TextAlignmentRole && (index.column() == LeftSize || index.column() == RightSize))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::BackgroundRole) {
        // The colours are read from the preferences at each request, so a changed colour shows at
        // the next repaint without a reset. States not named here keep the view's own background.
        switch (ent.state) {
        case FOLDER_REMOVED: return QBrush(packed(ql_prefs_get_color_del()));
        case FOLDER_ADDED: return QBrush(packed(ql_prefs_get_color_add()));
        case FOLDER_CHANGED:
        case FOLDER_RENAMED:
        case FOLDER_KINDS_DIFFER:
        case FOLDER_ERROR:
        case FOLDER_PENDING: return QBrush(packed(ql_prefs_get_color_change()));
        default: return {};
        }
    }
    if (role == Qt::ForegroundRole && (ent.state == FOLDER_ERROR || ent.state == FOLDER_PENDING))
        return QBrush(QColor(0x80, 0, 0));
    if (role == Qt::ToolTipRole && index.column() == Name) {
        QString tip = ql_plain_text(folder_rel_path(tree_.get(), e));
        if (ent.state == FOLDER_RENAMED && ent.rename_peer != FOLDER_NO_ENTRY)
            tip += QStringLiteral(" \u2192 ") + ql_plain_text(folder_rel_path(tree_.get(), ent.rename_peer));
        return tip;
    }
    return {};
}

QVariant MyFolderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Name: return QStringLiteral("Name");
    case State: return QStringLiteral("State");
    case LeftSize: return QStringLiteral("Left size");
    case LeftTime: return QStringLiteral("Left modified");
    case RightSize: return QStringLiteral("Right size");
    case RightTime: return QStringLiteral("Right modified");
    default: return {};
    }
}
