// The folder window's listing: the entries of a scanned tree as rows of a
// tree view, narrowed by the "Show identical" toggle and the filter text,
// painted in the comparison colours.
#pragma once

#include <QAbstractItemModel>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "folder.h"

class MyFolderModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { Name, State, LeftSize, LeftTime, RightSize, RightTime, NColumns };

    using QAbstractItemModel::QAbstractItemModel;

    // Shows this tree (null: nothing).
    void setTree(std::shared_ptr<const folder_tree_t> tree);
    const folder_tree_t *tree() const { return tree_.get(); }
    // Identical entries listed or not; the filter keeps the entries whose
    // name holds the text (any case), and the folders leading to them.
    void setShowIdentical(bool on);
    void setFilter(const QString &text);
    bool showIdentical() const { return showIdentical_; }

    // The entry of an index, FOLDER_NO_ENTRY for none; the index of an
    // entry (invalid when it is not listed).
    uint32_t entryOf(const QModelIndex &index) const;
    QModelIndex indexOf(uint32_t entry, int column = 0) const;
    bool listed(uint32_t entry) const;
    // The entries in listing order (folders first, depth first), listed
    // ones only, collapsed folders included.
    std::vector<uint32_t> listingOrder() const;
    // The name column's text of an entry: the name, or "old → new" for a rename.
    QString nameText(uint32_t entry) const;
    QString stateText(uint32_t entry) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;

private:
    void rebuild();
    bool hidden(uint32_t e) const;

    std::shared_ptr<const folder_tree_t> tree_;
    bool showIdentical_ = true;
    QString filter_;
    // Per entry: its listed children, and its row among its parent's.
    std::vector<std::vector<uint32_t>> children_;
    std::vector<int> row_;
};
