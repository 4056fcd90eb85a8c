// The folder tree: a lazy model whose nodes are the catalogue's folder records
// themselves (the root always has a node, whatever its kind). Nothing is
// built per node until a node is shown; a folder's node children are its
// folder children in their current order.
#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>

#include <vector>

namespace quarvin {

class FileRecord;

class FolderTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit FolderTreeModel(QObject *parent = nullptr);

    // Shows the tree below `root` (null: no tree). The root node's text is
    // set separately (the list file's name).
    void setRoot(FileRecord *root);
    void setRootText(const QString &text);
    void setIcons(const QIcon &drive, const QIcon &folder);
    FileRecord *root() const { return root_; }

    FileRecord *recordAt(const QModelIndex &index) const;
    QModelIndex indexOf(const FileRecord *record) const;
    // The node's image: 0 for the top-level node, 1 for the others.
    static int imageIndex(const QModelIndex &index) { return index.parent().isValid() ? 1 : 0; }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    const std::vector<FileRecord *> &folderChildren(const FileRecord *record) const;

    FileRecord *root_ = nullptr;
    QString rootText_;
    QIcon drive_, folder_;
    mutable QHash<const FileRecord *, std::vector<FileRecord *>> folderChildren_;
};

}  // namespace quarvin
