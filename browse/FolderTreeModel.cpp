/*
 * Serves the catalogue's folder records to Qt views without copying them: each index carries its
 * FileRecord pointer, the single top-level row is the root record, and a node's rows are its
 * folder children. Those lists are built by folderChildren the first time a node is asked for and
 * cached per record until setRoot resets everything. Depth is counted by walking parents, and no
 * rows are built below kMaxDepth. Opened nodes are kept in a set, and that set decides which icon
 * data returns.
 */
#include "FolderTreeModel.h"

#include "CodePage.h"
#include "FileRecord.h"

#include <algorithm>

namespace quarvin {

FolderTreeModel::FolderTreeModel(QObject *parent) : QAbstractItemModel(parent) {}

void FolderTreeModel::setRoot(FileRecord *root)
{
    // The reset makes views drop indices whose internal pointers refer to records of the old tree;
    // the cache and the opened set are keyed by those pointers too.
    beginResetModel();
    root_ = root;
    rootText_.clear();
    folderChildren_.clear();
    opened_.clear();
    endResetModel();
}

void FolderTreeModel::setRootText(const QString &text)
{
    rootText_ = text;
    // With no root there is no row 0, so index(0, 0) would be invalid.
    if (root_)
        emit dataChanged(index(0, 0), index(0, 0), {Qt::DisplayRole});
}

namespace {
// `normal`, showing `selected` instead while the node is selected.
QIcon withSelectedImage(const QIcon &normal, const QIcon &selected)
{
    QIcon icon;
    // Both images are added at 16, 24 and 32 pixels, so the selected variant exists at each of
    // these sizes.
    for (const int size : {16, 24, 32}) {
        icon.addPixmap(normal.pixmap(size), QIcon::Normal);
        icon.addPixmap(selected.pixmap(size), QIcon::Selected);
    }
    return icon;
}
}  // namespace

void FolderTreeModel::setIcons(const QIcon &drive, const QIcon &folder, const QIcon &openFolder)
{
    drive_ = drive;
    folder_ = folder;
    driveOpened_ = withSelectedImage(drive, openFolder);
    folderOpened_ = withSelectedImage(folder, openFolder);
}

void FolderTreeModel::setOpenedImage(const FileRecord *node)
{
    // A node is marked at most once; repeats emit nothing.
    if (!node || opened_.contains(node))
        return;
    opened_.insert(node);
    // A record with no node, such as a file record or a folder too deep, has no valid index, so
    // only the set changes.
    const QModelIndex i = indexOf(node);
    if (i.isValid())
        emit dataChanged(i, i, {Qt::DecorationRole});
}

QString FolderTreeModel::nodeText(const FileRecord *node) const
{
    if (!node)
        return {};
    return node == root_ ? rootText_ : decodeCatalogueText(node->name());
}

const std::vector<FileRecord *> &FolderTreeModel::folderChildren(const FileRecord *record) const
{
    // The list is built once per record and kept until setRoot clears the cache.
    auto it = folderChildren_.find(record);
    if (it != folderChildren_.end())
        return *it;
    // Example: a folder at depth 1999 lists its folders at depth 2000, the deepest nodes; a folder
    // at depth 2000 gets an empty list, matching hasNode's limit.
    std::vector<FileRecord *> kids;
    // Entries below a file record have no nodes (only the root gets one
    // whatever its kind); nor do folders deeper than kMaxDepth.
    if ((record == root_ || record->isFolder()) && depthOf(record) < kMaxDepth)
        for (FileRecord *c : record->children())
            if (c->isFolder())
                kids.push_back(c);
    // insert returns an iterator to the stored vector, so the reference handed out points into the
    // cache.
    return *folderChildren_.insert(record, std::move(kids));
}

int FolderTreeModel::depthOf(const FileRecord *record) const
{
    // Each step up to root_ adds one, so the root is 0 and its children are 1. The loop stops once
    // depth passes kMaxDepth, so a long chain costs at most kMaxDepth + 1 steps.
    int depth = 0;
    for (const FileRecord *r = record; r && r != root_ && depth <= kMaxDepth; r = r->parent())
        ++depth;
    return depth;
}

bool FolderTreeModel::hasNode(const FileRecord *record) const
{
    return record && root_ && (record == root_ || (record->isFolder() && depthOf(record) <= kMaxDepth));
}

FileRecord *FolderTreeModel::recordAt(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<FileRecord *>(index.internalPointer()) : nullptr;
}

QModelIndex FolderTreeModel::indexOf(const FileRecord *record) const
{
    if (!record || !root_)
        return {};
    if (record == root_)
        return createIndex(0, 0, const_cast<FileRecord *>(record));
    const FileRecord *p = record->parent();
    if (!p)
        return {};
    // The row is the record's position among its parent's folder children. It is found by a linear
    // search, which also builds the parent's list if it is not cached yet.
    const auto &siblings = folderChildren(p);
    const auto it = std::find(siblings.begin(), siblings.end(), record);
    if (it == siblings.end())
        return {};
    return createIndex(int(it - siblings.begin()), 0, const_cast<FileRecord *>(record));
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0 || !root_)
        return {};
    // The invisible top level holds exactly one row, the root.
    if (!parent.isValid())
        return row == 0 ? createIndex(0, 0, root_) : QModelIndex();
    const auto &kids = folderChildren(recordAt(parent));
    return size_t(row) < kids.size() ? createIndex(row, 0, kids[size_t(row)]) : QModelIndex();
}

QModelIndex FolderTreeModel::parent(const QModelIndex &child) const
{
    const FileRecord *r = recordAt(child);
    if (!r || r == root_)
        return {};
    return indexOf(r->parent());
}

int FolderTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!root_ || parent.column() > 0)
        return 0;
    // An invalid parent is the top level, which holds only the root row.
    if (!parent.isValid())
        return 1;
    return int(folderChildren(recordAt(parent)).size());
}

int FolderTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool FolderTreeModel::hasChildren(const QModelIndex &parent) const
{
    // Counting rows builds the node's folder-children list, so the expand button shows only when a
    // child really has a node.
    return rowCount(parent) > 0;
}

QVariant FolderTreeModel::data(const QModelIndex &index, int role) const
{
    const FileRecord *r = recordAt(index);
    if (!r)
        return {};
    const bool top = r == root_;
    if (role == Qt::DisplayRole)
        return nodeText(r);
    // At depth kMaxDepth the node's folders get no nodes. If it has any, the tooltip carries the
    // depth note; otherwise there is no tooltip.
    if (role == Qt::ToolTipRole && depthOf(r) == kMaxDepth) {
        for (const FileRecord *c : r->children())
            if (c->isFolder())
                return depthNote_;
        return {};
    }
    if (role == Qt::DecorationRole) {
        if (opened_.contains(r))
            return top ? driveOpened_ : folderOpened_;
        return top ? drive_ : folder_;
    }
    return {};
}

}  // namespace quarvin
